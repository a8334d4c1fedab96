function(kordo_add_region_test name source)
  kordo_add_test(${name} SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source} LABELS dependencies)
endfunction()

kordo_add_region_test(dependencies-data-access-region DataAccessRegionTest.cpp)
kordo_add_region_test(dependencies-region-map-walk RegionMapWalkTest.cpp)
kordo_add_region_test(dependencies-intrusive-linear-region-map IntrusiveLinearRegionMapTest.cpp)
kordo_add_region_test(dependencies-linear-region-map LinearRegionMapTest.cpp)
kordo_add_region_test(dependencies-region-map-model RegionMapModelTest.cpp)
