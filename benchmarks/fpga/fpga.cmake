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

# The runtime's FPGA accelerator on the same model: its task cycle and its
# copies (FPGAOffload.cpp).  Over the benchmarks' core, which holds the FPGA
# libraries over the simulated board when the tests are built.
if(TARGET kordo-benchcore AND TARGET fpga-simulated-board)
  add_executable(fpga-offload ${CMAKE_CURRENT_LIST_DIR}/FPGAOffload.cpp)
  set_target_properties(fpga-offload PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_link_libraries(fpga-offload PRIVATE kordo-benchcore kordo-test-loader-paths fpga-test-support)
endif()

# The whole path of an FPGA task (FPGATaskPath.c), as a program built like
# the sample; task-path.sh runs it on boards of one and two accelerators,
# with pinned polling on and off.
if(COMMAND kordo_link_entry_object AND TARGET fpga-simulated-default-board)
  add_executable(fpga-task-path ${CMAKE_CURRENT_LIST_DIR}/FPGATaskPath.c)
  target_include_directories(fpga-task-path PRIVATE ${PROJECT_SOURCE_DIR}/include)
  kordo_link_entry_object(fpga-task-path kordo-main-wrapper)
  set_target_properties(fpga-task-path PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  add_dependencies(fpga-task-path fpga-simulated-default-board fpga-simulated-libraries ${KORDO_VARIANTS})
endif()

# The reverse-offload and hardware-instrumentation services on the same
# model (FPGAServices.cpp).
if(TARGET kordo-benchcore AND TARGET fpga-simulated-board)
  add_executable(fpga-services ${CMAKE_CURRENT_LIST_DIR}/FPGAServices.cpp)
  set_target_properties(fpga-services PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_link_libraries(fpga-services PRIVATE kordo-benchcore kordo-test-loader-paths fpga-test-support)
endif()
