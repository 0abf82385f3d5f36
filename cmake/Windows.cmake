# What the cross build for 32-bit Windows needs besides the toolchain
# (cmake/toolchains/i686-w64-mingw32.cmake, the "windows" preset):
#
# - gv_embed and the other build-time tools, built for the machine that runs the build, and
#   with gv_xpm2ico the program's icon, grayview.ico;
# - libjpeg-turbo, the release of the machine's own libjpeg62-turbo, built from Debian's source
#   package with its SIMD code, as a static library: JPEG::JPEG;
# - GoogleTest from Debian's sources, for the tests built for Windows;
# - what every program's header promises Windows.
include(ExternalProject)

# What the PE header of every program of the build promises Windows, in one place:
# - the oldest Windows it runs on, as OS and subsystem version: 6.0, Vista, the first whose
#   system DLLs export every function the programs import (GetTickCount64, which the linked-in
#   thread library calls, came with Vista). An older Windows then refuses a program outright
#   instead of failing on a missing entry point;
# - large address aware: a 32-bit process on 64-bit Windows gets 4 GB of address space, not 2;
# - terminal-server aware: a Remote Desktop host runs it as it is, without the compatibility
#   shims (per-user copies of the Windows folder and its INI files) it puts under older programs.
# Options of the build rather than cached flags, so that a build tree made before takes them too.
add_link_options(LINKER:--major-os-version,6,--minor-os-version,0
                 LINKER:--major-subsystem-version,6,--minor-subsystem-version,0
                 LINKER:--large-address-aware LINKER:--tsaware)

# The host tools, in a project of their own compiled by the host's compiler; with the tests, the
# maker of their large picture too.
set(gv_host_tools gv_embed gv_xpm2ico)
if(GRAYVIEW_TESTS)
  list(APPEND gv_host_tools gv_tiles_jpeg)
endif()
list(TRANSFORM gv_host_tools PREPEND ${CMAKE_BINARY_DIR}/host-tools/ OUTPUT_VARIABLE gv_host_tool_files)
ExternalProject_Add(gv_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE= -DGV_HOST_TEST_TOOLS=${GRAYVIEW_TESTS}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${gv_host_tool_files})
foreach(tool ${gv_host_tools})
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/host-tools/${tool})
  add_dependencies(${tool} gv_host_tools)
endforeach()

# The program's icon for its resource script.
set(GV_ICON_ICO ${CMAKE_BINARY_DIR}/resources/grayview.ico)
add_custom_command(
  OUTPUT ${GV_ICON_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND gv_xpm2ico ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm ${GV_ICON_ICO}
  DEPENDS gv_xpm2ico ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm
  COMMENT "Making the Windows icon grayview.ico"
  VERBATIM)
add_custom_target(gv_windows_icon ALL DEPENDS ${GV_ICON_ICO})

# libjpeg-turbo: the version of the machine's own libjpeg62-turbo (of its native architecture:
# Wine brings the i386 one too).
find_program(GV_DPKG dpkg REQUIRED)
find_program(GV_DPKG_QUERY dpkg-query REQUIRED)
execute_process(COMMAND ${GV_DPKG} --print-architecture OUTPUT_VARIABLE gv_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(
  COMMAND ${GV_DPKG_QUERY} -W "-f=\${source:Package} \${source:Version}" libjpeg62-turbo:${gv_arch}
  OUTPUT_VARIABLE gv_jpeg_source
  RESULT_VARIABLE gv_jpeg_status)
if(NOT gv_jpeg_status EQUAL 0 OR NOT gv_jpeg_source MATCHES "^([^ ]+) ([^ ]+)$")
  message(FATAL_ERROR "libjpeg62-turbo is not installed: its version names the libjpeg-turbo to build")
endif()
set(gv_jpeg_package ${CMAKE_MATCH_1})
set(gv_jpeg_version ${CMAKE_MATCH_2})
message(STATUS "libjpeg-turbo for Windows: Debian's source package ${gv_jpeg_package} ${gv_jpeg_version}")
find_program(GV_NASM nasm REQUIRED)
find_program(GV_APT_GET apt-get REQUIRED)
find_program(GV_DPKG_SOURCE dpkg-source REQUIRED)

set(gv_jpeg ${CMAKE_BINARY_DIR}/libjpeg-turbo)
set(GV_DJPEG_EXE ${gv_jpeg}/install/bin/djpeg.exe)
ExternalProject_Add(gv_libjpeg_turbo
  PREFIX ${gv_jpeg}
  SOURCE_DIR ${gv_jpeg}/source
  INSTALL_DIR ${gv_jpeg}/install
  DOWNLOAD_COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian-source.sh ${gv_jpeg_package} ${gv_jpeg_version}
                   ${gv_jpeg}/debian ${gv_jpeg}/source
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_ASM_NASM_COMPILER=${GV_NASM}
    -DENABLE_SHARED=OFF
    -DENABLE_STATIC=ON
    -DWITH_SIMD=ON
    -DREQUIRE_SIMD=ON
    -DWITH_TURBOJPEG=OFF
  BUILD_BYPRODUCTS ${gv_jpeg}/install/lib/libjpeg.a ${GV_DJPEG_EXE})
file(MAKE_DIRECTORY ${gv_jpeg}/install/include)
add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION ${gv_jpeg}/install/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${gv_jpeg}/install/include)
add_dependencies(JPEG::JPEG gv_libjpeg_turbo)

# GoogleTest, compiled here without the project's warnings (they are for our code).
if(GRAYVIEW_TESTS)
  set(gv_googletest /usr/src/googletest)
  if(NOT EXISTS ${gv_googletest}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are not in ${gv_googletest} (Debian: googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest and GTest::gtest_main, as find_package(GTest) does.
  add_subdirectory(${gv_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
