# The program's test builds, each named once here for both platforms: grayview_<name>, built
# around a picture or a description of its own, or with a test-only hook linked in. A hook's
# source is the platform's own: in tests/support/ for X11, in tests/windows/ for Windows.
#
# gv_add_test_programs() builds, in the folder that calls it, the variants of the platform the
# build is for, and sets in the caller GV_TEST_PROGRAMS, their targets, and
# GV_TEST_PROGRAM_DEFINITIONS, the macros that give the tests their paths: GV_<NAME>_PROGRAM.
#
# gv_windows_test_programs(DIR) sets in the caller the like for the Windows variants as the
# cross build makes them in its folder DIR, for the tests that run them under Wine:
# GV_WIN_TEST_PROGRAMS, their paths, and GV_WIN_TEST_PROGRAM_DEFINITIONS, the macros
# GV_WIN_<NAME>_PROGRAM.

set(gv_test_variants "")
# gv_test_variant(NAME PLATFORMS x11|windows... PICTURE file|huge [FORM description] [HOOK source])
macro(gv_test_variant name)
  list(APPEND gv_test_variants ${name})
  set(gv_test_variant_${name} ${ARGN})
endmacro()

# Around a picture whose header the decoder rejects.
gv_test_variant(badheader PLATFORMS x11 windows PICTURE ${CMAKE_CURRENT_LIST_DIR}/data/badheader.jpg)
# With a pixel store refused when a test asks, as if memory had run out.
gv_test_variant(nomem PLATFORMS x11 windows PICTURE ${PROJECT_SOURCE_DIR}/resources/photo.jpg
                HOOK refuse_pixels.cpp)
# With the Nth allocation of its start-up failed, N given by the test.
gv_test_variant(oom PLATFORMS x11 PICTURE ${PROJECT_SOURCE_DIR}/resources/photo.jpg HOOK oom.cpp)
# Telling the room left in its GDI's handle table.
gv_test_variant(gdiroom PLATFORMS windows PICTURE ${PROJECT_SOURCE_DIR}/resources/photo.jpg HOOK gdi_room.cpp)
# Around a picture of 16384 x 16384 pixels, made when the build runs.
gv_test_variant(huge PLATFORMS x11 windows PICTURE huge)
# Around stored descriptions that cannot be read.
foreach(fault unknown_class unknown_property unknown_method cut_short)
  gv_test_variant(${fault} PLATFORMS x11 PICTURE ${PROJECT_SOURCE_DIR}/resources/photo.jpg
                  FORM ${CMAKE_CURRENT_LIST_DIR}/data/${fault}.form)
endforeach()

function(gv_add_test_programs)
  if(WIN32)
    set(platform windows)
    set(hooks ${PROJECT_SOURCE_DIR}/tests/windows)
  else()
    set(platform x11)
    set(hooks ${PROJECT_SOURCE_DIR}/tests/support)
  endif()
  set(programs "")
  set(definitions "")
  foreach(name IN LISTS gv_test_variants)
    cmake_parse_arguments(v "" "PICTURE;FORM;HOOK" "PLATFORMS" ${gv_test_variant_${name}})
    if(NOT platform IN_LIST v_PLATFORMS)
      continue()
    endif()
    if(v_PICTURE STREQUAL "huge")
      set(v_PICTURE ${CMAKE_CURRENT_BINARY_DIR}/huge.jpg)
      add_custom_command(OUTPUT ${v_PICTURE} COMMAND gv_tiles_jpeg ${v_PICTURE} 16384 16384 DEPENDS gv_tiles_jpeg
                         COMMENT "Making a 16384 x 16384 test picture" VERBATIM)
    endif()
    set(options "")
    if(v_FORM)
      list(APPEND options FORM ${v_FORM})
    endif()
    if(v_HOOK)
      list(APPEND options SOURCES ${hooks}/${v_HOOK})
    endif()
    gv_add_program(grayview_${name} ${v_PICTURE} ${options})
    string(TOUPPER ${name} upper)
    list(APPEND programs grayview_${name})
    list(APPEND definitions GV_${upper}_PROGRAM="$<TARGET_FILE:grayview_${name}>")
  endforeach()
  set(GV_TEST_PROGRAMS ${programs} PARENT_SCOPE)
  set(GV_TEST_PROGRAM_DEFINITIONS ${definitions} PARENT_SCOPE)
endfunction()

function(gv_windows_test_programs dir)
  set(programs "")
  set(definitions "")
  foreach(name IN LISTS gv_test_variants)
    cmake_parse_arguments(v "" "PICTURE;FORM;HOOK" "PLATFORMS" ${gv_test_variant_${name}})
    if("windows" IN_LIST v_PLATFORMS)
      string(TOUPPER ${name} upper)
      list(APPEND programs ${dir}/grayview_${name}.exe)
      list(APPEND definitions GV_WIN_${upper}_PROGRAM="${dir}/grayview_${name}.exe")
    endif()
  endforeach()
  set(GV_WIN_TEST_PROGRAMS ${programs} PARENT_SCOPE)
  set(GV_WIN_TEST_PROGRAM_DEFINITIONS ${definitions} PARENT_SCOPE)
endfunction()
