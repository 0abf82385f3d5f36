# CPack's project configuration for the Debian package, read before it makes anything: the
# source's date (SourceDate.cmake), then the package's Depends and Recommends, which
# dpkg-shlibdeps finds from the program and the accessibility module the build made. The
# module's libraries go to Recommends: the program runs without them, unheard by screen readers.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_GV_BINARIES})
find_program(GV_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps reads the package's debian/control in the directory it runs in: an empty one.
set(gv_work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${gv_work}/debian)
file(TOUCH ${gv_work}/debian/control)
execute_process(
  COMMAND ${GV_DPKG_SHLIBDEPS} -O --warnings=0 ${gv_program} -dRecommends ${gv_module}
  WORKING_DIRECTORY ${gv_work}
  OUTPUT_VARIABLE gv_substvars
  RESULT_VARIABLE gv_result)
if(NOT gv_result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${gv_program} and ${gv_module}")
endif()
file(REMOVE_RECURSE ${gv_work})
string(REGEX MATCH "shlibs:Depends=([^\n]*)" gv_match "${gv_substvars}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
string(REGEX MATCH "shlibs:Recommends=([^\n]*)" gv_match "${gv_substvars}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
