# The null back-end: headers only, no libraries.  See src/instrument/README.md.
set(KORDO_BACKEND_SOURCES)
set(KORDO_BACKEND_LIBRARIES)
