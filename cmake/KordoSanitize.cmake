# -DKORDO_SANITIZE=thread|address instruments every target of the build.
# -DKORDO_SANITIZE=fuzz (clang only) is the build of the libFuzzer targets:
# everything gets coverage instrumentation with AddressSanitizer and
# UndefinedBehaviorSanitizer, and only the targets declared with
# kordo_add_fuzz_target link libFuzzer's driver (tests/CMakeLists.txt).
set(KORDO_SANITIZE "" CACHE STRING "Sanitizer for the whole build: thread, address, fuzz or empty")
set_property(CACHE KORDO_SANITIZE PROPERTY STRINGS "" thread address fuzz)

if(KORDO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KORDO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KORDO_SANITIZE STREQUAL "fuzz")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORDO_SANITIZE=fuzz needs clang (libFuzzer): configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT KORDO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORDO_SANITIZE must be 'thread', 'address', 'fuzz' or empty, not '${KORDO_SANITIZE}'")
endif()
