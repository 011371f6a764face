# The project's version in one configured header, zelkar_version.h, for the
# programs' --version and the Windows version resources; every target sees
# it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelkar_version.h.in ${PROJECT_BINARY_DIR}/generated/zelkar_version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)

# A VERSIONINFO resource for a Windows target:
#   zelkar_version_info(TARGET "Description" FILE_NAME VFT_APP|VFT_DLL)
function(zelkar_version_info target description file_name file_type)
  set(ZELKAR_RC_DESCRIPTION "${description}")
  set(ZELKAR_RC_FILE_NAME "${file_name}")
  set(ZELKAR_RC_FILE_TYPE "${file_type}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
