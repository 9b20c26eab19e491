# Cross build for 32-bit ARM from ARMv5T on (Debian's armel toolchain), for
# the armhf package and the ARM archive: linked statically, the programs run
# on every 32-bit ARM board whatever its system's float ABI, the first
# Raspberry Pi, the Zero and the Zero W (ARMv6) among them. Soft-float
# arithmetic is exact IEEE, so every digit is the same as on amd64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5t)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176)
