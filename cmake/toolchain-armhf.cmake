# Cross build for 32-bit ARM Linux, hard-float, Thumb-2, with Debian's
# arm-linux-gnueabihf toolchain and the armhf libraries installed as multiarch
# packages (libraries in /usr/lib/arm-linux-gnueabihf, headers in /usr/include).
# Tests run through qemu-arm.  scripts/install-deps-armhf.sh installs all of it.
#
#   cmake -S . -B build/armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KORDO_TARGET_TRIPLE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${KORDO_TARGET_TRIPLE}-gcc-12)
set(CMAKE_CXX_COMPILER ${KORDO_TARGET_TRIPLE}-g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE ${KORDO_TARGET_TRIPLE})

set(KORDO_TARGET_FLAGS "-mthumb -march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${KORDO_TARGET_FLAGS}")
# -Wno-psabi: GCC notes on every std::vector<variant> iterator argument that
# its passing changed in GCC 7.1; everything here is built by GCC 12, so the
# notes only bury real diagnostics.
set(CMAKE_CXX_FLAGS_INIT "${KORDO_TARGET_FLAGS} -Wno-psabi")

# No -L: with the armhf C library installed as a multiarch package the
# emulated loader finds it in /lib/arm-linux-gnueabihf by itself.  With
# -L /usr/arm-linux-gnueabihf the loader comes from the cross toolchain's
# glibc build while the C library still resolves to the multiarch one; the
# two disagree on the loader's private data and threads crash (the emulated
# test main refuses to run then).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

# Multiarch layout: the target's packages share the host's root.  Keep the
# host's library folders out of every search so that nothing x86 is linked.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH
  /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
  /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KORDO_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# libjemalloc-dev:armhf cannot be installed beside the amd64 package, so the
# install script unpacks the armhf packages into a folder of their own.
if(NOT DEFINED KORDO_JEMALLOC_ROOT)
  if(DEFINED ENV{KORDO_ARMHF_JEMALLOC_ROOT})
    set(KORDO_JEMALLOC_ROOT $ENV{KORDO_ARMHF_JEMALLOC_ROOT} CACHE PATH "")
  else()
    set(KORDO_JEMALLOC_ROOT /opt/kordo/armhf/jemalloc CACHE PATH "")
  endif()
endif()
