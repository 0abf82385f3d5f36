# Included by the install script and by CPack before they make anything: sets SOURCE_DATE_EPOCH
# in the environment, unless the caller has set it, to the time the source was last changed,
# so that two builds of one source give the same bytes whenever and wherever they run. The tools
# take it in place of the present time: strip for the Windows program's header, CPack for the
# times of the files in the zip and the Debian package.
#
# The time is that of the commit checked out, where the source is a git checkout of its own;
# otherwise the date of the changelog's newest entry.
#
# The zip's file times are local times: they are written for UTC, wherever the package is made.
set(ENV{TZ} UTC)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
get_filename_component(gv_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(gv_epoch "")
find_program(GV_GIT git)
if(GV_GIT)
  execute_process(COMMAND ${GV_GIT} -C ${gv_source} rev-parse --show-toplevel
                  OUTPUT_VARIABLE gv_top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE gv_status ERROR_QUIET)
  if(gv_status EQUAL 0)
    get_filename_component(gv_top "${gv_top}" REALPATH)
    get_filename_component(gv_real_source "${gv_source}" REALPATH)
  endif()
  if(gv_status EQUAL 0 AND gv_top STREQUAL gv_real_source)
    execute_process(COMMAND ${GV_GIT} -C ${gv_source} -c log.showSignature=false log -1 --format=%ct
                    OUTPUT_VARIABLE gv_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT gv_epoch MATCHES "^[0-9]+$")
  # The trailer line of the newest entry: " -- Name <address>  Tue, 22 Dec 2026 10:00:00 +0000".
  file(STRINGS ${gv_source}/resources/changelog gv_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" gv_date "${gv_trailer}")
  execute_process(COMMAND date -u -d "${gv_date}" +%s
                  OUTPUT_VARIABLE gv_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE gv_status)
  if(NOT gv_status EQUAL 0 OR NOT gv_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no date for SOURCE_DATE_EPOCH: not a git checkout, and no date in resources/changelog")
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${gv_epoch})
message(STATUS "SOURCE_DATE_EPOCH=${gv_epoch}")
