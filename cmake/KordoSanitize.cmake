# -DKORDO_SANITIZE=thread|address instruments every target of the build.
set(KORDO_SANITIZE "" CACHE STRING "Sanitizer for the whole build: thread, address or empty")
set_property(CACHE KORDO_SANITIZE PROPERTY STRINGS "" thread address)

if(KORDO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KORDO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT KORDO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORDO_SANITIZE must be 'thread', 'address' or empty, not '${KORDO_SANITIZE}'")
endif()
