# The Windows build: reg2750.dll, the setup host stand-in, the example
# installer, the release package and (unless REG2750_WINDOWS_TESTS is OFF)
# the tests that run the real DLL under Wine. Included by the top-level
# CMakeLists.txt when the toolchain targets Windows
# (cmake/mingw-w64-i686.cmake).

option(REG2750_WINDOWS_TESTS "Build the Windows tests and run them under Wine" ON)

# The kinds of Windows the Wine suite runs on, each in a throwaway prefix of
# its own that the suite makes (cmake/wine-prefix.sh): 32 is 32-bit
# Windows; 64 is 64-bit Windows, where reg2750.dll, its setup program and
# the test programs, all 32-bit, run under WoW64. The tests of the first
# are named windows.wine.*, those of the second windows.wine64.*.
set(REG2750_WINE_KINDS "32;64" CACHE STRING
    "Kinds of Wine prefix the Windows suite runs in: 32, 64, or both (32;64)")
foreach(kind IN LISTS REG2750_WINE_KINDS)
  if(NOT kind MATCHES "^(32|64)$")
    message(FATAL_ERROR "REG2750_WINE_KINDS: '${kind}' is no kind of prefix (32 or 64)")
  endif()
endforeach()

# reg2750_wine_kind(<kind>) sets, in the caller's scope, what the tests of
# one kind of prefix are named and run with:
#   wine          the start of their names: windows.wine or windows.wine64
#   wine_prefix   the prefix, build/windows/wineprefix or .../wineprefix64
#   wine_fixture  the fixture that makes it (test ${wine}.prefix)
#   wine_lock     the lock of the keys the tests own in it
#   wine_scratch  the lock of the tests below scratch keys of their own
#   wine_emulator how a Windows program runs there (cmake/wine-run.sh)
function(reg2750_wine_kind kind)
  if(kind STREQUAL "32")
    set(suffix "")
  else()
    set(suffix "${kind}")
  endif()
  set(wine "windows.wine${suffix}" PARENT_SCOPE)
  set(wine_prefix "${CMAKE_BINARY_DIR}/wineprefix${suffix}" PARENT_SCOPE)
  set(wine_fixture "wine_prefix${suffix}" PARENT_SCOPE)
  set(wine_lock "wine-registry${suffix}" PARENT_SCOPE)
  set(wine_scratch "wine-scratch${suffix}" PARENT_SCOPE)
  set(wine_emulator
      "${PROJECT_SOURCE_DIR}/cmake/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wineprefix${suffix}"
      PARENT_SCOPE)
endfunction()

# A GoogleTest test for one kind of Windows only says so in its name (its
# suite, instantiation or row): "Windows32" or "Windows64". Each kind's
# listing leaves out the other's (reg2750_wine_gtests' TEST_FILTER); every
# other test runs in both.
set(REG2750_WINE_TESTS_NOT_FOR_32 "-*Windows64*")
set(REG2750_WINE_TESTS_NOT_FOR_64 "-*Windows32*")

# A program a test names runs through Wine in the 32-bit prefix unless the
# test says otherwise (the GoogleTest programs get each kind's own).
reg2750_wine_kind(32)
set(REG2750_WINE_PREFIX "${wine_prefix}")
set(CMAKE_CROSSCOMPILING_EMULATOR "${wine_emulator}")

# ---- The C run-time functions the bare DLLs import ---------------------------
#
# Plain names from msvcrt.dll, all in one import library, so they sit in one
# import descriptor. _vscprintf is here so that it binds to msvcrt.dll itself
# rather than to the MinGW run-time's stand-in for very old msvcrt versions,
# which would bring malloc, GetProcAddress and a data section with it.
set(REG2750_CRT_FUNCTIONS _vscprintf _vsnprintf memchr memcmp memcpy memmove memset strlen)
set(_crt_def "${CMAKE_BINARY_DIR}/crt/msvcrt-imports.def")
set(_crt_lib "${CMAKE_BINARY_DIR}/crt/libreg2750-msvcrt.a")
list(JOIN REG2750_CRT_FUNCTIONS "\n  " _crt_exports)
file(CONFIGURE OUTPUT "${_crt_def}" CONTENT "LIBRARY msvcrt.dll\nEXPORTS\n  ${_crt_exports}\n")
add_custom_command(
  OUTPUT "${_crt_lib}"
  COMMAND "${CMAKE_DLLTOOL}" -k -d "${_crt_def}" -l "${_crt_lib}"
  DEPENDS "${_crt_def}"
  COMMENT "Import library for the msvcrt.dll functions of the bare DLLs")
add_custom_target(reg2750_crt_imports DEPENDS "${_crt_lib}")

# ---- Bare DLLs ---------------------------------------------------------------
#
# reg2750_bare_dll(<target> SOURCES <file>... [DEF <file>])
#
# A DLL the way reg2750.dll is built, and every test DLL that has to behave
# like it: i686, no C run-time start-up (DllMain@12 is the entry point), no
# exceptions or RTTI, no libstdc++/libgcc_s/libwinpthread, only the imports
# of ADVAPI32, KERNEL32 and msvcrt, stripped, no time stamp, no build paths.
#
# vsnprintf: with __USE_MINGW_ANSI_STDIO=0 it is MinGW's __ms_vsnprintf from
# libmingwex, a few bytes over msvcrt's _vsnprintf and _vscprintf that give
# it the C99 answers (always NUL-terminated, the would-be length on
# truncation). tests/windows/dll_checks.cpp checks those answers under Wine
# through a probe DLL built by this same function. (MinGW's own printf
# engine, the C++ default, would triple the DLL's size and needs the C
# run-time start-up for its atexit. Any libstdc++ header, <cstdio> or even
# <stdlib.h>, turns that engine back on; the link then fails on atexit.)
function(reg2750_bare_dll target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEF" "SOURCES")
  add_library(${target} SHARED ${arg_SOURCES} ${arg_DEF})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  target_include_directories(${target} PRIVATE
    "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/registry/win32")
  target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
  target_compile_options(${target} PRIVATE
    -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fdata-sections -g0
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
  target_link_options(${target} PRIVATE
    -nostartfiles -nostdlib -s
    -Wl,-e,_DllMain@12
    -Wl,--kill-at
    -Wl,--no-insert-timestamp
    -Wl,--gc-sections)
  add_dependencies(${target} reg2750_crt_imports)
  # After libmingwex, whose __ms_vsnprintf needs _vscprintf; before
  # libmsvcrt, which would give it the stand-in.
  target_link_libraries(${target} PRIVATE
    mingwex "${_crt_lib}" msvcrt advapi32 kernel32 gcc)
endfunction()

# ---- reg2750.dll ---------------------------------------------------------------

reg2750_bare_dll(reg2750
  SOURCES ${REG2750_LOGIC_SOURCES}
  DEF "${PROJECT_SOURCE_DIR}/entry/reg2750.def")

# ---- The setup host stand-in ---------------------------------------------------

add_executable(kx-setuphost
  "${PROJECT_SOURCE_DIR}/tools/setuphost/setuphost.cpp"
  "${PROJECT_SOURCE_DIR}/tools/setuphost/stack_call.cpp")
target_include_directories(kx-setuphost PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_options(kx-setuphost PRIVATE -static -s)

# ---- reg2750-sim.exe -------------------------------------------------------------
#
# The preview for the machine itself (tools/sim): the library's logic on the
# in-memory registry, as on the host, with --live reading this machine's
# registry. Static: one file, nothing beside it.
#
# reg2750_host_headers(<target> <header>)
#
# A header-only library of the host (Debian's package in /usr/include) for
# the cross build: an imported target whose include directory holds only a
# link to the header's top directory, made at configure time, so that the
# host's other system headers stay off the target's include path. <header>
# is the path the sources include ("CLI/CLI.hpp").
function(reg2750_host_headers target header)
  string(REGEX REPLACE "/.*" "" top "${header}")
  string(MAKE_C_IDENTIFIER "${target}" name)
  find_path(REG2750_HOST_HEADERS_${name} "${header}"
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(found "${REG2750_HOST_HEADERS_${name}}")
  if(NOT found)
    message(FATAL_ERROR "${header} not found on the host for ${target} (scripts/install-deps.sh host)")
  endif()
  set(dir "${CMAKE_BINARY_DIR}/host-headers/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(CREATE_LINK "${found}/${top}" "${dir}/${top}" SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE "${dir}")
endfunction()

add_subdirectory("${PROJECT_SOURCE_DIR}/tools/sim" "${CMAKE_BINARY_DIR}/tools/sim")

# ---- reg2750-msi.dll: the custom actions of a Windows Installer package ------------

add_subdirectory("${PROJECT_SOURCE_DIR}/tools/msiaction" "${CMAKE_BINARY_DIR}/tools/msiaction")

# ---- The package -----------------------------------------------------------------
#
#   cmake --build --preset windows --target package
#
# build/windows/reg2750-<version>-win32.zip holding reg2750.dll,
# reg2750-msi.dll, reg2750-sim.exe, README.md,
# the NSIS include and example (installer/reg2750.nsh, installer/example.nsi),
# the example package's source (installer/example.wxs,
# installer/kx2750-placeholder.sys) and SHA256SUMS, and its own checksum next to it. The same inputs give the
# same bytes: fixed entry times, fixed order.
set(REG2750_PACKAGE_NAME "reg2750-${PROJECT_VERSION}-win32")
set(REG2750_PACKAGE_ZIP "${CMAKE_BINARY_DIR}/${REG2750_PACKAGE_NAME}.zip")
add_custom_target(package
  COMMAND "${CMAKE_COMMAND}"
          "-DDLL=$<TARGET_FILE:reg2750>"
          "-DMSI_DLL=$<TARGET_FILE:reg2750-msi>"
          "-DSIM=$<TARGET_FILE:reg2750-sim>"
          "-DREADME=${PROJECT_SOURCE_DIR}/README.md"
          "-DINSTALLER_DIR=${PROJECT_SOURCE_DIR}/installer"
          "-DSTAGE=${CMAKE_BINARY_DIR}/package/${REG2750_PACKAGE_NAME}"
          "-DZIP=${REG2750_PACKAGE_ZIP}"
          -P "${CMAKE_CURRENT_LIST_DIR}/package-zip.cmake"
  DEPENDS reg2750 reg2750-msi reg2750-sim
  COMMENT "Packing ${REG2750_PACKAGE_NAME}.zip"
  VERBATIM)

# ---- The example installer ---------------------------------------------------------

include("${CMAKE_CURRENT_LIST_DIR}/nsis.cmake")

# ---- The example Windows Installer package --------------------------------------------

include("${CMAKE_CURRENT_LIST_DIR}/wixl.cmake")

# ---- Tests -------------------------------------------------------------------------

if(REG2750_WINDOWS_TESTS)
  add_subdirectory(testkit)
  add_subdirectory(tests/windows)
  add_subdirectory(tests/windows/sim)
  add_subdirectory(tests/windows/sweep)
  add_subdirectory(tests/windows/installer)
  add_subdirectory(tests/windows/msi)
endif()
