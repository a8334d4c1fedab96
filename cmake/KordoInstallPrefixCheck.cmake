# Runs at install time, first of the install script (see KordoInstall.cmake):
# stops an install whose prefix is not the one the build tree was configured
# for.  CMAKE_INSTALL_PREFIX is the install's own (cmake --install --prefix
# sets it); the KORDO_CONFIGURED_* values are the build tree's.

# kordo_install_normal_prefix(<var> <path>): the path made absolute (a
# relative --prefix is taken from the working folder, as the install takes
# it), without "." and ".." parts or a trailing "/", symbolic links resolved.
function(kordo_install_normal_prefix var path)
  cmake_path(ABSOLUTE_PATH path NORMALIZE OUTPUT_VARIABLE path)
  file(REAL_PATH "${path}" path)
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

kordo_install_normal_prefix(kordo_installing "${CMAKE_INSTALL_PREFIX}")
kordo_install_normal_prefix(kordo_configured "${KORDO_CONFIGURED_PREFIX}")
if(NOT kordo_installing STREQUAL kordo_configured)
  message(FATAL_ERROR
    "This build tree was configured for the installation prefix ${KORDO_CONFIGURED_PREFIX}, "
    "not ${CMAKE_INSTALL_PREFIX}.\n"
    "The prefix is fixed when the build tree is configured: the installed loader reads its default "
    "configuration file ${KORDO_CONFIGURED_PREFIX}/${KORDO_CONFIGURED_DATADIR}/kordo.toml and kordo-info "
    "prints the paths and flags of ${KORDO_CONFIGURED_PREFIX}/kordo, wherever the files are copied.  "
    "Installed under ${CMAKE_INSTALL_PREFIX}, the tree would read another installation's file.  "
    "Nothing was installed.\n"
    "To install under ${CMAKE_INSTALL_PREFIX}, configure the build tree for it, build, and install "
    "without --prefix:\n"
    "  cmake -S ${KORDO_CONFIGURED_SOURCE_DIR} -B ${KORDO_CONFIGURED_BUILD_DIR} -DCMAKE_INSTALL_PREFIX=${kordo_installing}\n"
    "  cmake --build ${KORDO_CONFIGURED_BUILD_DIR}\n"
    "  cmake --install ${KORDO_CONFIGURED_BUILD_DIR}\n"
    "To stage a package for ${KORDO_CONFIGURED_PREFIX}, keep the prefix and set DESTDIR:\n"
    "  DESTDIR=<staging folder> cmake --install ${KORDO_CONFIGURED_BUILD_DIR}")
endif()
