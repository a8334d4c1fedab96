# The recording back-end, for tests only: headers only, no libraries.  See
# src/instrument/README.md.
set(KORDO_BACKEND_SOURCES)
set(KORDO_BACKEND_LIBRARIES)
