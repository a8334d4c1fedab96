# The scheduler reads its options, so the program carries the loader's two
# path buffers, as the tests do.
kordo_add_benchmark(scheduling-front-end
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchedulerBenchmark.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/config/LoaderPaths.c)
target_compile_definitions(scheduling-front-end PRIVATE
  KORDO_TEST_DEFAULT_CONFIG="${PROJECT_SOURCE_DIR}/config/kordo.toml")
target_link_options(scheduling-front-end PRIVATE -rdynamic)
