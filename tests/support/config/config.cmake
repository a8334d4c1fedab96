# Stand-in for the loader's exported path buffers: programs that link it get
# _kordo_config_path (KORDO_CONFIG, else the default file) and
# _kordo_default_config_path (the tree's config/kordo.toml), exported.
add_library(kordo-test-loader-paths INTERFACE)
target_sources(kordo-test-loader-paths INTERFACE ${CMAKE_CURRENT_LIST_DIR}/LoaderPaths.c)
target_compile_definitions(kordo-test-loader-paths INTERFACE
  KORDO_TEST_DEFAULT_CONFIG="${PROJECT_SOURCE_DIR}/config/kordo.toml")
target_link_options(kordo-test-loader-paths INTERFACE -rdynamic)

# The helper program of the configuration tests, with and without the paths.
foreach(probe config-probe config-probe-no-loader)
  add_executable(${probe} ${CMAKE_CURRENT_LIST_DIR}/ConfigProbe.cpp)
  target_link_libraries(${probe} PRIVATE kordo-testcore)
  set_target_properties(${probe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
endforeach()
target_link_libraries(config-probe PRIVATE kordo-test-loader-paths)

kordo_add_test(support-config
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigTest.cpp
  LABELS support config)
add_dependencies(support-config config-probe config-probe-no-loader)
target_compile_definitions(support-config PRIVATE
  KORDO_CONFIG_PROBE="$<TARGET_FILE:config-probe>"
  KORDO_CONFIG_PROBE_NO_LOADER="$<TARGET_FILE:config-probe-no-loader>"
  KORDO_DEFAULT_CONFIG="${PROJECT_SOURCE_DIR}/config/kordo.toml")

# A C program against the public header, linked with a real variant.
if(TARGET kordo-debug-regions)
  add_executable(config-variant-probe ${CMAKE_CURRENT_LIST_DIR}/VariantProbe.c)
  target_include_directories(config-variant-probe PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(config-variant-probe PRIVATE kordo-debug-regions kordo-test-loader-paths)
  set_target_properties(config-variant-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  add_dependencies(support-config config-variant-probe)
  target_compile_definitions(support-config PRIVATE KORDO_CONFIG_VARIANT_PROBE="$<TARGET_FILE:config-variant-probe>")
endif()

kordo_add_test(support-config-file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigFileTest.cpp
  LABELS support config)
target_compile_definitions(support-config-file PRIVATE KORDO_DEFAULT_CONFIG="${PROJECT_SOURCE_DIR}/config/kordo.toml")

kordo_add_test(support-config-support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigSupportTest.cpp
  LABELS support config)

kordo_add_test(support-config-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigStressTest.cpp
  LABELS support config stress)
add_dependencies(support-config-stress config-probe)
target_compile_definitions(support-config-stress PRIVATE KORDO_CONFIG_PROBE="$<TARGET_FILE:config-probe>")

# Fuzz targets (the fuzz build only): the configuration file reader with
# toml11 behind it, and the override and condition parser.
set(KORDO_CONFIG_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/fuzz)
kordo_add_fuzz_target(fuzz-config-file
  SOURCES ${KORDO_CONFIG_FUZZ_DIR}/ConfigFileFuzz.cpp ${PROJECT_SOURCE_DIR}/src/support/config/ConfigFile.cpp
  CORPUS ${KORDO_CONFIG_FUZZ_DIR}/file-corpus
  LIBRARIES kordo::toml11
  SECONDS 60)
kordo_add_fuzz_target(fuzz-config-override
  SOURCES ${KORDO_CONFIG_FUZZ_DIR}/ConfigOverrideFuzz.cpp ${PROJECT_SOURCE_DIR}/src/support/StringSupport.cpp
  CORPUS ${KORDO_CONFIG_FUZZ_DIR}/override-corpus
  LIBRARIES Boost::headers
  SECONDS 60)
foreach(target fuzz-config-file fuzz-config-override)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  endif()
endforeach()
