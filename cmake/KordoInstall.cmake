# The installation's layout under the prefix, and the guard of the prefix.
#
# The prefix is chosen when the build tree is configured
# (-DCMAKE_INSTALL_PREFIX=...): the installed loader's default configuration
# file and kordo-info's paths and flags are compiled in from it.  A tree
# installed under another prefix (cmake --install --prefix) would read the
# "kordo.toml" of whatever installation sits at the configured one and print
# flags for a tree that is not there, so the install stops before it copies
# anything.  DESTDIR, which stages a package for the configured prefix, is
# not another prefix and is not refused.
set(KORDO_INSTALL_DIR kordo)
set(KORDO_INSTALL_BINDIR ${KORDO_INSTALL_DIR}/bin)
set(KORDO_INSTALL_LIBDIR ${KORDO_INSTALL_DIR}/lib)
set(KORDO_INSTALL_INCLUDEDIR ${KORDO_INSTALL_DIR}/include)
set(KORDO_INSTALL_DATADIR ${KORDO_INSTALL_DIR}/share)

# Included from the top directory before any other install rule, so that it
# runs first; for every component, so that installing one alone is checked too.
install(CODE "set(KORDO_CONFIGURED_PREFIX [==[${CMAKE_INSTALL_PREFIX}]==])
set(KORDO_CONFIGURED_SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
set(KORDO_CONFIGURED_BUILD_DIR [==[${PROJECT_BINARY_DIR}]==])
set(KORDO_CONFIGURED_DATADIR [==[${KORDO_INSTALL_DATADIR}]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/KordoInstallPrefixCheck.cmake]==])"
  ALL_COMPONENTS)
