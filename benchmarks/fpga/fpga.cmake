# libmirtu's task cycle on the simulated board's threaded hardware model.  A
# program of its own that prints its figures: it needs nothing of the
# runtime, nor Google Benchmark's fixed-time loops (its threads share one
# model).
if(TARGET fpga-mirtu-objects AND TARGET fpga-simulated-board)
  add_executable(fpga-mirtu-tasks ${CMAKE_CURRENT_LIST_DIR}/MirtuTasks.cpp)
  set_target_properties(fpga-mirtu-tasks PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_include_directories(fpga-mirtu-tasks PRIVATE ${PROJECT_SOURCE_DIR}/tests/fpga/libmirtu)
  target_link_libraries(fpga-mirtu-tasks PRIVATE
    fpga-mirtu-objects fpga-skarn-objects fpga-bitinfo fpga-simulated-board fpga-test-support)
endif()
