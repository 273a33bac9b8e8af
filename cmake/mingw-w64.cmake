# Cross-compiling the 64-bit Windows console program: Debian's clang and lld
# for the x86_64-w64-mingw32 target, on mingw-w64's runtime and libstdc++
# (linked in statically), with CodeView debug information in a PDB file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# clang finds mingw-w64's C headers and libraries by itself, but not the C++
# library that GCC's cross compiler ships (the posix thread model, which
# needs winpthread).
set(gcc_dir /usr/lib/gcc/${triple}/12-posix)
set(cxx_headers ${gcc_dir}/include/c++)
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  "-isystem ${cxx_headers}" "-isystem ${cxx_headers}/${triple}"
  "-isystem ${cxx_headers}/backward")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc_dir}")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lpthread")
