# cmake -DOBJCOPY=... -DSTRIP=... -DBINARY=... -DDEBUG_FILE=... -P strip_binary.cmake
# Keeps BINARY's debug information in DEBUG_FILE, strips BINARY and links it
# to DEBUG_FILE by name and checksum.
foreach(var OBJCOPY STRIP BINARY DEBUG_FILE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "strip_binary.cmake: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${line}")
  endif()
endfunction()

get_filename_component(debug_dir "${DEBUG_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}")
file(SIZE "${BINARY}" size_before)
run(${OBJCOPY} --only-keep-debug "${BINARY}" "${DEBUG_FILE}")
# .comment and .note are what dh_strip removes too: compiler banners and
# notes nobody at run time reads.
run(${STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note "${BINARY}")
run(${OBJCOPY} "--add-gnu-debuglink=${DEBUG_FILE}" "${BINARY}")
file(SIZE "${BINARY}" size_after)
get_filename_component(name "${BINARY}" NAME)
message(STATUS "${name}: ${size_before} -> ${size_after} bytes (debug information in ${DEBUG_FILE})")
