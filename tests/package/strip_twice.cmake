# cmake -DBUILD=TREE -DBUILT=FILE -DPROGRAM=PATH -DOUT=DIR -P strip_twice.cmake
#
# Installs the build tree twice as the packages get it, stripped, into two folders of OUT, the
# second in a later second of the clock than the first, and fails unless the two hold the same
# files with the same bytes. PROGRAM (relative to the folder) must be among them, smaller than
# the program BUILT: stripped. SOURCE_DATE_EPOCH is unset, as on a machine that knows nothing of it.
cmake_minimum_required(VERSION 3.25)
unset(ENV{SOURCE_DATE_EPOCH})
file(REMOVE_RECURSE "${OUT}")

function(install_into dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --strip --prefix "${dir}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing ${BUILD} into ${dir} failed: ${out}")
  endif()
endfunction()

install_into("${OUT}/first")
string(TIMESTAMP first_second "%s" UTC)
while(TRUE)
  string(TIMESTAMP now "%s" UTC)
  if(now GREATER first_second)
    break()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.1)
endwhile()
install_into("${OUT}/second")

file(GLOB_RECURSE first RELATIVE "${OUT}/first" "${OUT}/first/*")
file(GLOB_RECURSE second RELATIVE "${OUT}/second" "${OUT}/second/*")
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the two installations hold different files: ${first} and ${second}")
endif()
if(NOT PROGRAM IN_LIST first)
  message(FATAL_ERROR "no ${PROGRAM} among the installed files: ${first}")
endif()
file(SIZE "${OUT}/first/${PROGRAM}" stripped_size)
file(SIZE "${BUILT}" built_size)
if(NOT stripped_size LESS built_size)
  message(FATAL_ERROR "${PROGRAM} is not stripped: ${stripped_size} bytes installed, ${built_size} built")
endif()
set(differ "")
foreach(file IN LISTS first)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/first/${file}" "${OUT}/second/${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND differ ${file})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "installed a second later, these differ: ${differ} (in ${OUT})")
endif()
list(LENGTH first count)
message(STATUS "${count} files the same, installed at two times; ${PROGRAM} stripped to ${stripped_size} bytes")
