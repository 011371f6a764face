# CPack runs this after installing into its staging folder: the programs and
# the library go into the package stripped, their debug information stays in
# the build folder (CPACK_ZELKAR_DEBUG_DIR), linked by .gnu_debuglink.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  get_filename_component(name "${file}" NAME)
  if(file MATCHES "/bin/[^/]+$" OR name MATCHES "^libzelkar\\.so")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CPACK_ZELKAR_OBJCOPY} -DSTRIP=${CPACK_ZELKAR_STRIP} "-DBINARY=${file}"
              "-DDEBUG_FILE=${CPACK_ZELKAR_DEBUG_DIR}/${name}.debug" -P ${CPACK_ZELKAR_STRIP_SCRIPT}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "could not strip ${file}")
    endif()
  endif()
endforeach()
