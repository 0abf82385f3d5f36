# Fails unless the program names the C library, Xlib and libjpeg first among the libraries it
# needs, in that order: the loader looks symbols up in that order, and most lookups end there.
#   cmake -DREADELF=readelf -DPROGRAM=grayview -P library_order.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" entries "${dynamic}")
set(needed "")
foreach(entry ${entries})
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${entry}")
  list(APPEND needed ${library})
endforeach()
set(first libc.so.6 libX11.so.6 libjpeg.so.62)
list(SUBLIST needed 0 3 named)
if(NOT named STREQUAL first)
  message(FATAL_ERROR "${PROGRAM} names ${needed} in that order; the lean programs' link options "
                      "in app/CMakeLists.txt must name ${first} first")
endif()
