# gv_add_resources(TARGET  NAME raw FILE  NAME record CLASS FILE ...)
#
# Makes an object library TARGET that embeds the files and defines gv::EmbeddedResources(), the
# table through which the program finds them by name. The sources are written when the build
# runs, so any change to an embedded file is picked up by the next build.
function(gv_add_resources target)
  set(args ${ARGN})
  set(files "")
  set(cli "")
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
    endif()
    list(GET args ${i} file)
    math(EXPR i "${i} + 1")
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND cli ${file})
    list(APPEND files ${file})
  endwhile()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  add_custom_command(
    OUTPUT "${out}.S" "${out}.cpp"
    COMMAND gv_embed "${out}.S" "${out}.cpp" ${cli}
    DEPENDS gv_embed ${files}
    COMMENT "Embedding resources for ${target}"
    VERBATIM)
  set_source_files_properties("${out}.S" PROPERTIES OBJECT_DEPENDS "${files}")
  add_library(${target} OBJECT "${out}.S" "${out}.cpp")
  target_link_libraries(${target} PUBLIC gv_platform_core)
endfunction()
