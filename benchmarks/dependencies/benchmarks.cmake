kordo_add_benchmark(dependencies-region-maps SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegionMapBenchmark.cpp)
target_include_directories(dependencies-region-maps PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# The same shapes as OpenMP tasks with depend clauses, side by side; the
# executor comes from the tests.
find_package(OpenMP REQUIRED COMPONENTS CXX)
kordo_add_benchmark(dependencies-engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyEngineBenchmark.cpp
  LIBRARIES OpenMP::OpenMP_CXX)
target_include_directories(dependencies-engine PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# Commutative updates next to OpenMP's mutexinoutset; the tests' stand-in for
# the loader provides the path buffers the runtime looks up by name.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(dependencies-commutative
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommutativeBenchmark.cpp
    LIBRARIES OpenMP::OpenMP_CXX)
  target_include_directories(dependencies-commutative PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
