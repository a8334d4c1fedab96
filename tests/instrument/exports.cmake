# Every runtime variant exports the same functions, whatever its back-end.
if(KORDO_BUILD_VARIANTS)
  set(variant_files "")
  foreach(variant IN LISTS KORDO_VARIANTS)
    list(APPEND variant_files $<TARGET_FILE:${variant}>)
  endforeach()
  string(REPLACE ";" "\\;" variant_files "${variant_files}")
  add_test(NAME instrument-variant-exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DVARIANTS=${variant_files}
      -P ${CMAKE_CURRENT_LIST_DIR}/SameExports.cmake)
  set_tests_properties(instrument-variant-exports PROPERTIES LABELS instrument
    PASS_REGULAR_EXPRESSION "6 variants export the same [0-9]+ functions")
endif()
