# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model). The C++ runtime,
# libgcc and winpthread are linked statically, so a built DLL needs nothing a player's machine lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPINDREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPINDREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPINDREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SPINDREL_MINGW_TRIPLET}-windres)
# The checks read the built files with the same toolchain's binutils.
set(SPINDREL_MINGW_OBJDUMP ${SPINDREL_MINGW_TRIPLET}-objdump)
set(SPINDREL_MINGW_WINDRES ${SPINDREL_MINGW_TRIPLET}-windres)

# Headers and libraries come from the mingw sysroot only: /usr/include holds glibc's headers.
set(CMAKE_FIND_ROOT_PATH /usr/${SPINDREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libwinpthread.a over its DLL; system DLLs have import libraries only.
set(SPINDREL_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${SPINDREL_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${SPINDREL_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${SPINDREL_MINGW_STATIC_RUNTIME}")
