# varda_fpga.ko, built by kbuild (kbuild.sh) against Debian's kernel headers:
# - amd64: those of linux-headers-amd64.  Debian moves that package to a new
#   kernel with its security updates, so its version is read here, at every
#   configuration, and never written down.
# - armhf: linux-headers-armmp:armhf and its kbuild, of the same version,
#   which scripts/install-deps-kernel.sh unpacks under KORDO_KERNEL_ROOT
#   (default /opt/kordo).  Nothing is downloaded here.
#
# KORDO_BUILD_KERNEL_MODULE: ON (missing headers are an error), OFF, or AUTO
# (the default: when the headers are installed, in a native build without
# sanitizer).  scripts/test.sh builds them in its native stage only.
set(KORDO_BUILD_KERNEL_MODULE AUTO CACHE STRING "Build varda_fpga.ko: ON, OFF or AUTO")
set_property(CACHE KORDO_BUILD_KERNEL_MODULE PROPERTY STRINGS ON OFF AUTO)

set(KORDO_VARDA_FPGA_MODULES "" CACHE INTERNAL "")
if(DEFINED ENV{KORDO_KERNEL_ROOT})
  set(KORDO_KERNEL_ROOT $ENV{KORDO_KERNEL_ROOT} CACHE INTERNAL "")
else()
  set(KORDO_KERNEL_ROOT /opt/kordo CACHE INTERNAL "")
endif()

function(kordo_varda_fpga_find_headers)
  set(amd64_release "" PARENT_SCOPE)
  set(armhf_release "" PARENT_SCOPE)
  set(why "" PARENT_SCOPE)
  execute_process(COMMAND dpkg-query -W -f=\${Depends} linux-headers-amd64
    OUTPUT_VARIABLE depends RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT depends MATCHES "linux-headers-([^ ,]+)")
    set(why "linux-headers-amd64 is not installed" PARENT_SCOPE)
    return()
  endif()
  set(amd64 ${CMAKE_MATCH_1})
  if(NOT EXISTS /usr/src/linux-headers-${amd64}/Makefile)
    set(why "/usr/src/linux-headers-${amd64} is missing" PARENT_SCOPE)
    return()
  endif()
  file(GLOB armhf_headers LIST_DIRECTORIES true ${KORDO_KERNEL_ROOT}/armhf/linux-headers/usr/src/linux-headers-*-armmp)
  list(LENGTH armhf_headers count)
  if(NOT count EQUAL 1)
    set(why "the armhf headers are not unpacked in ${KORDO_KERNEL_ROOT}/armhf (scripts/install-deps-kernel.sh)" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE ".*/linux-headers-" "" armhf ${armhf_headers})
  # Both builds use the headers' shared part that linux-headers-amd64 brings.
  string(REGEX REPLACE "-amd64$" "" amd64_abi ${amd64})
  string(REGEX REPLACE "-armmp$" "" armhf_abi ${armhf})
  if(NOT amd64_abi STREQUAL armhf_abi)
    set(why "the armhf headers (${armhf}) are not those of linux-headers-amd64 (${amd64})" PARENT_SCOPE)
    return()
  endif()
  set(amd64_release ${amd64} PARENT_SCOPE)
  set(armhf_release ${armhf} PARENT_SCOPE)
  set(armhf_headers ${armhf_headers} PARENT_SCOPE)
endfunction()

set(build_module OFF)
if(KORDO_BUILD_KERNEL_MODULE STREQUAL "ON"
    OR (KORDO_BUILD_KERNEL_MODULE STREQUAL "AUTO" AND NOT CMAKE_CROSSCOMPILING AND NOT KORDO_SANITIZE))
  kordo_varda_fpga_find_headers()
  if(amd64_release)
    set(build_module ON)
  elseif(KORDO_BUILD_KERNEL_MODULE STREQUAL "ON")
    message(FATAL_ERROR "varda_fpga.ko: ${why}")
  else()
    message(STATUS "varda_fpga.ko is not built: ${why}")
  endif()
endif()

if(build_module)
  set(KORDO_VARDA_FPGA_AMD64_RELEASE ${amd64_release} CACHE INTERNAL "")
  set(KORDO_VARDA_FPGA_ARMHF_RELEASE ${armhf_release} CACHE INTERNAL "")
  set(source_dir ${CMAKE_CURRENT_SOURCE_DIR}/varda_fpga)
  set(sources ${source_dir}/Kbuild ${source_dir}/core.c ${source_dir}/core.h ${source_dir}/port.h
    ${source_dir}/module.c ${source_dir}/kbuild.sh)
  set(modules_dir ${CMAKE_BINARY_DIR}/varda_fpga)

  # kordo_varda_fpga_module(<name> <arch> <headers> [make variables...])
  # builds ${modules_dir}/<name>/varda_fpga.ko.
  function(kordo_varda_fpga_module name arch headers)
    set(out ${modules_dir}/${name})
    add_custom_command(OUTPUT ${out}/varda_fpga.ko
      COMMAND sh ${source_dir}/kbuild.sh ${arch} ${headers} ${source_dir} ${out} ${ARGN}
      DEPENDS ${sources} ${headers}/.config
      COMMENT "Building varda_fpga.ko (${name}) against ${headers}"
      VERBATIM)
    add_custom_target(varda-fpga-${name} ALL DEPENDS ${out}/varda_fpga.ko)
  endfunction()

  kordo_varda_fpga_module(amd64 amd64 /usr/src/linux-headers-${amd64_release})
  kordo_varda_fpga_module(armhf armhf ${armhf_headers})
  # The x86 boot test's module, which registers its own platform device
  # (x86 has no device tree).  Never installed or shipped.
  kordo_varda_fpga_module(amd64-test amd64 /usr/src/linux-headers-${amd64_release} VARDA_FPGA_TEST_DEVICE=y)
  set(KORDO_VARDA_FPGA_MODULES ${modules_dir}/amd64/varda_fpga.ko ${modules_dir}/armhf/varda_fpga.ko
    CACHE INTERNAL "")
  message(STATUS "varda_fpga.ko: built against ${amd64_release} and ${armhf_release}")
endif()
