# Cross toolchain for the 32-bit Windows build: MinGW-w64 i686, the "posix"
# thread model (GoogleTest needs std::mutex), programs run under Wine.
#
#   cmake --preset windows
#
# Compilers are looked up on PATH; the target's system root is asked of the
# compiler, so nothing here names a machine's directories.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(REG2750_MINGW_TRIPLET i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${REG2750_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${REG2750_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${REG2750_MINGW_TRIPLET}-windres)
find_program(CMAKE_DLLTOOL NAMES ${REG2750_MINGW_TRIPLET}-dlltool)
find_program(CMAKE_OBJDUMP NAMES ${REG2750_MINGW_TRIPLET}-objdump)

# The target's root (the directory holding include/ and lib/), from where the
# compiler finds its own kernel32 import library.
if(NOT REG2750_MINGW_ROOT)
  execute_process(
    COMMAND ${CMAKE_C_COMPILER} -print-file-name=libkernel32.a
    OUTPUT_VARIABLE _reg2750_kernel32 OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_reg2750_libdir "${_reg2750_kernel32}" DIRECTORY)
  get_filename_component(REG2750_MINGW_ROOT "${_reg2750_libdir}/.." REALPATH)
  set(REG2750_MINGW_ROOT "${REG2750_MINGW_ROOT}" CACHE INTERNAL "MinGW-w64 target root")
endif()
set(CMAKE_FIND_ROOT_PATH "${REG2750_MINGW_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine. cmake/windows.cmake adds the build's own
# prefix to this command; on its own the wrapper refuses to pick one.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
