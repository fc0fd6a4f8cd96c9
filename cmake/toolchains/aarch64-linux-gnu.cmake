# 64-bit ARM Linux (Raspberry Pi OS, Debian arm64), cross-compiled on a Debian
# machine with its cross compiler and the arm64 libraries installed beside the
# machine's own by multiarch (scripts/install-deps arm64). Programs built here
# run under qemu-aarch64; CTest and the tests that start programs put it in
# front of them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the arm64 libraries and their CMake files in the machine's
# own tree, under /usr/lib/aarch64-linux-gnu; the cross compiler's C library
# is in /usr/aarch64-linux-gnu. Programs (moc, rcc, the tools the build
# runs) come from the machine itself.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools are the machine's own, of the same version.
set(QT_HOST_PATH /usr CACHE PATH "Where Qt's host tools are")

# The tests run the programs under qemu; the arm64 dynamic loader and
# libraries are where multiarch puts them, which is where qemu looks by
# default. (Building alone needs no qemu.)
find_program(EQUITIDE_QEMU_AARCH64 qemu-aarch64)
if(EQUITIDE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${EQUITIDE_QEMU_AARCH64})
endif()
