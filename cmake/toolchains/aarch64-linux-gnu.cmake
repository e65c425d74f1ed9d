# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries of a multiarch install (libsndfile1-dev:arm64, libsamplerate0-dev:arm64,
# libgtest-dev:arm64). Programs built here run on the build machine under qemu-user, which CTest
# uses for every test through CMAKE_CROSSCOMPILING_EMULATOR.
#
# No -mcpu or -march: the baseline ARMv8-A, whose NEON unit every such processor has. Contraction
# into fused multiply-adds, which GCC does by default on aarch64, is turned off for every target by
# the project's own compile options (-ffp-contract=off).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The C library of the cross compiler lives in its own prefix; the multiarch libraries in
# /usr/lib/aarch64-linux-gnu, where CMake looks by CMAKE_LIBRARY_ARCHITECTURE. Programs of the
# build machine (pkg-config, xmllint, python3) are found on its own paths.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config for the arm64 .pc files only, never the build machine's.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# The emulated programs load the multiarch C library (libc6:arm64, which the -dev packages above
# bring) with its own loader, /lib/ld-linux-aarch64.so.1: no -L prefix. The cross compiler's copy
# in /usr/aarch64-linux-gnu is of another Debian revision, and its loader with the multiarch
# libc.so.6 hangs the first thread a program starts.
find_program(AMEQ_QEMU_AARCH64 qemu-aarch64)
if(AMEQ_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AMEQ_QEMU_AARCH64})
endif()
