# The region classes are header-only, so the tests compile them: with
# assertions on, whatever the build type, because several tests check them.
function(kordo_add_region_test name source)
  kordo_add_test(${name}
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BoostAssertFallback.cpp
    LABELS dependencies)
  target_compile_options(${name} PRIVATE -UNDEBUG)
endfunction()

kordo_add_region_test(dependencies-data-access-region DataAccessRegionTest.cpp)
kordo_add_region_test(dependencies-region-map-walk RegionMapWalkTest.cpp)
kordo_add_region_test(dependencies-intrusive-linear-region-map IntrusiveLinearRegionMapTest.cpp)
kordo_add_region_test(dependencies-linear-region-map LinearRegionMapTest.cpp)
kordo_add_region_test(dependencies-region-map-model RegionMapModelTest.cpp)
