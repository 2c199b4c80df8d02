# Cross-compiles for the module's 32-bit target. CTest runs the programs under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)

# File sizes and directory offsets of a 64-bit kernel do not fit the default 32 bits.
set(CMAKE_CXX_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
