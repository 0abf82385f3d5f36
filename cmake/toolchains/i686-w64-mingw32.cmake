# Cross-builds 32-bit Windows programs with Debian's mingw-w64 (gcc-mingw-w64-i686-posix,
# g++-mingw-w64-i686-posix, binutils-mingw-w64-i686). The posix thread model's compilers are
# named outright, so the choice of update-alternatives on the machine does not matter.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(gv_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${gv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${gv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${gv_mingw}-windres)
set(CMAKE_ASM_COMPILER ${gv_mingw}-gcc-posix)

# The mingw-w64 headers and libraries only; programs and tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${gv_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs no DLL but Windows' own: libgcc, libstdc++ and winpthread are linked
# in. The import libraries of KERNEL32, USER32, GDI32 and msvcrt still import from the system.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# SSE2 is the floor (Windows 8 and later need it), as it is on x86-64: the vector kernels pick
# SSSE3 or AVX2 at run time on top of it.
# 32-bit Windows keeps the stack aligned to 4 bytes only, while GCC's vector code spills to
# 16- and 32-byte aligned stack slots. Realigning in every function that needs more keeps the
# SSE and AVX kernels safe when called from code that does not know about them.
set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")
