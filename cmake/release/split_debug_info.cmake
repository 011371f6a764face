# Release binaries as users get them: stripped, their debug information kept
# in the build folder in a .debug file that a debugger finds through the
# binary's .gnu_debuglink.
#   zelkar_split_debug_info(OUT_COMMANDS BINARY DEBUG_FILE)
# appends to OUT_COMMANDS the COMMAND lines, for add_custom_target or
# add_custom_command, that split BINARY (a copy, never the one the tests run)
# in place.
function(zelkar_split_debug_info out_var binary debug_file)
  set(${out_var} ${${out_var}}
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
            "-DBINARY=${binary}" "-DDEBUG_FILE=${debug_file}"
            -P ${PROJECT_SOURCE_DIR}/cmake/release/strip_binary.cmake
    PARENT_SCOPE)
endfunction()
