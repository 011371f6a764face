# CPack's install step: the build tree's install rules as they are (nothing
# is built), into CPack's staging folder (DESTDIR) below the package's
# prefix.
set(CMAKE_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CMAKE_INSTALL_DO_STRIP OFF)  # strip_staged.cmake strips, keeping the debug information
include("${CPACK_ZELKAR_BUILD_DIR}/cmake_install.cmake")
