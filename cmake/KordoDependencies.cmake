# Every dependency comes from the distribution's packages (see
# scripts/install-deps.sh); nothing is downloaded at build time.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(Boost 1.81 REQUIRED)

find_path(KORDO_HWLOC_INCLUDE_DIR hwloc.h REQUIRED)
find_library(KORDO_HWLOC_LIBRARY hwloc REQUIRED)
add_library(kordo::hwloc UNKNOWN IMPORTED)
set_target_properties(kordo::hwloc PROPERTIES
  IMPORTED_LOCATION ${KORDO_HWLOC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KORDO_HWLOC_INCLUDE_DIR})

find_path(KORDO_NUMA_INCLUDE_DIR numa.h REQUIRED)
find_library(KORDO_NUMA_LIBRARY numa REQUIRED)
add_library(kordo::numa UNKNOWN IMPORTED)
set_target_properties(kordo::numa PROPERTIES
  IMPORTED_LOCATION ${KORDO_NUMA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KORDO_NUMA_INCLUDE_DIR})

# The distribution's jemalloc: libjemalloc-kordo forwards to it.  A cross
# build points KORDO_JEMALLOC_ROOT at an unpacked copy of the target's package.
set(KORDO_JEMALLOC_ROOT "" CACHE PATH "Prefix of a jemalloc that is not on the default search path")
if(KORDO_JEMALLOC_ROOT)
  find_path(KORDO_JEMALLOC_INCLUDE_DIR jemalloc/jemalloc.h PATHS ${KORDO_JEMALLOC_ROOT}/usr/include NO_DEFAULT_PATH REQUIRED)
  find_library(KORDO_JEMALLOC_LIBRARY NAMES libjemalloc.so.2 jemalloc
    PATHS ${KORDO_JEMALLOC_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} ${KORDO_JEMALLOC_ROOT}/usr/lib NO_DEFAULT_PATH REQUIRED)
else()
  find_path(KORDO_JEMALLOC_INCLUDE_DIR jemalloc/jemalloc.h REQUIRED)
  find_library(KORDO_JEMALLOC_LIBRARY jemalloc REQUIRED)
endif()
add_library(kordo::jemalloc UNKNOWN IMPORTED)
set_target_properties(kordo::jemalloc PROPERTIES
  IMPORTED_LOCATION ${KORDO_JEMALLOC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KORDO_JEMALLOC_INCLUDE_DIR})

if(KORDO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KORDO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# toml11 (header-only): the configuration parser of the runtime and the
# loader.  It is slow to compile, so each includes it from one source only.
find_path(KORDO_TOML11_INCLUDE_DIR toml.hpp PATH_SUFFIXES toml11 REQUIRED)
add_library(kordo::toml11 INTERFACE IMPORTED)
set_target_properties(kordo::toml11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KORDO_TOML11_INCLUDE_DIR})
