# gv_add_resources(TARGET  NAME raw FILE  NAME record CLASS FILE ...)
#
# Makes an object library TARGET that embeds the files and defines gv::EmbeddedResources(), the
# table through which the program finds them by name. The sources are written when the build
# runs, so any change to an embedded file is picked up by the next build.
#
# On Linux the files go into the program's read-only data through assembly, with a C++ table of
# them. On Windows they are the program's RCDATA resources, from a resource script that windres
# compiles, and platform/backends/win32/resources.cpp makes the table from the system's resource
# functions; a record is assembled into a file of its own in the build tree for the script.
#
# gv_add_program_resources(TARGET)
#
# Windows only: gives the program TARGET its icon (MAINICON, from the build tree's grayview.ico),
# its version information and its application manifest (resources/grayview.rc.in and
# resources/grayview.manifest.in).
if(WIN32)
  enable_language(RC)
endif()

function(gv_add_resources target)
  set(args ${ARGN})
  set(files "")
  set(records "")
  set(cli "")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  list(LENGTH args n)
  set(i 0)
  while(i LESS n)
    list(GET args ${i} name)
    math(EXPR i "${i} + 1")
    list(GET args ${i} kind)
    math(EXPR i "${i} + 1")
    list(APPEND cli ${name} ${kind})
    if(kind STREQUAL "record")
      list(GET args ${i} class)
      math(EXPR i "${i} + 1")
      list(APPEND cli ${class})
      # Where gv_embed --rc puts the assembled record.
      list(APPEND records "${out}.${name}.record")
    endif()
    list(GET args ${i} file)
    math(EXPR i "${i} + 1")
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND cli ${file})
    list(APPEND files ${file})
  endwhile()
  if(WIN32)
    add_custom_command(
      OUTPUT "${out}.rc" ${records}
      COMMAND gv_embed --rc "${out}.rc" ${cli}
      DEPENDS gv_embed ${files}
      COMMENT "Writing the resource script for ${target}"
      VERBATIM)
    # windres reads the files the script names, which the build does not see in it.
    set_source_files_properties("${out}.rc" PROPERTIES OBJECT_DEPENDS "${files};${records}")
    add_library(${target} OBJECT "${out}.rc" ${PROJECT_SOURCE_DIR}/platform/backends/win32/resources.cpp)
  else()
    add_custom_command(
      OUTPUT "${out}.S" "${out}.cpp"
      COMMAND gv_embed "${out}.S" "${out}.cpp" ${cli}
      DEPENDS gv_embed ${files}
      COMMENT "Embedding resources for ${target}"
      VERBATIM)
    set_source_files_properties("${out}.S" PROPERTIES OBJECT_DEPENDS "${files}")
    add_library(${target} OBJECT "${out}.S" "${out}.cpp")
  endif()
  target_link_libraries(${target} PUBLIC gv_classes)
endfunction()

# gv_copyright(VAR_NOTICE VAR_HOLDER)
#
# The program's own copyright as Windows' version information shows it ("Copyright (C) YEARS
# HOLDER") and its holder: the first Copyright field of the copyright file, the one for all of
# its files.
function(gv_copyright notice_var holder_var)
  set(copyright_file ${PROJECT_SOURCE_DIR}/resources/copyright)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright_file})
  file(STRINGS ${copyright_file} copyright REGEX "^Copyright:" LIMIT_COUNT 1)
  if(NOT copyright MATCHES "^Copyright:[ \t]*([0-9][0-9, -]*[0-9])[ \t]+(.+)$")
    message(FATAL_ERROR "${copyright_file}: no 'Copyright: YEARS HOLDER' line")
  endif()
  set(${notice_var} "Copyright (C) ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${holder_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# gv_version_quad(VAR_DOTS VAR_COMMAS)
#
# The project's version in the four numbers Windows' version information holds, with dots
# and with commas.
function(gv_version_quad dots_var commas_var)
  set(tweak 0)
  if(PROJECT_VERSION_TWEAK)
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(${dots_var} "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${tweak}" PARENT_SCOPE)
  set(${commas_var} "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}" PARENT_SCOPE)
endfunction()

function(gv_add_program_resources target)
  if(NOT WIN32)
    message(FATAL_ERROR "gv_add_program_resources(${target}): resource scripts are for Windows only")
  endif()
  gv_copyright(GV_RC_COPYRIGHT GV_RC_COMPANY)
  set(GV_RC_PROGRAM ${target})
  set(GV_RC_DESCRIPTION "${PROJECT_NAME}, a photograph viewer with a 256-step gray rendition")
  set(GV_RC_ICON ${GV_ICON_ICO})
  gv_version_quad(GV_RC_VERSION_DOTS GV_RC_VERSION_COMMAS)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_program)
  set(GV_RC_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/resources/grayview.manifest.in ${out}.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/grayview.rc.in ${out}.rc @ONLY)
  set_source_files_properties(${out}.rc PROPERTIES OBJECT_DEPENDS "${GV_ICON_ICO};${out}.manifest")
  target_sources(${target} PRIVATE ${out}.rc)
  add_dependencies(${target} gv_windows_icon)
endfunction()
