# cmake -DFILE=PROGRAM [-DDESCRIPTION=TEXT] -P Sign.cmake
#
# Signs a Windows program in place (Authenticode, SHA-256, with osslsigncode) when packaging with
# a certificate at hand; without one it does nothing, and the packages are the same bytes as
# ever. The certificate is named by the environment of cpack (or cmake --install), never kept in
# the tree or the build's cache:
#
#   GRAYVIEW_SIGN_CERTIFICATE   the certificate (chain), PEM or DER
#   GRAYVIEW_SIGN_KEY           its private key, PEM or DER
#   GRAYVIEW_SIGN_PASSWORD_FILE a file holding the key's password, if it has one
#   GRAYVIEW_SIGN_TIMESTAMP     an RFC 3161 time-stamp server's URL, if any: without one the
#                               signature holds only as long as the certificate
#
# The description (what Windows' consent prompt names the program) is DESCRIPTION. The signature's
# time is the source's (SOURCE_DATE_EPOCH, which packaging sets), so that two packagings of one
# source with one certificate give the same bytes, as long as no time-stamp server is named.
# cmake/Install.cmake signs grayview.exe as it is installed for the packages; the installer's
# scripts (cmake/nsis/) sign the installer and the uninstaller as makensis makes them.
if("$ENV{GRAYVIEW_SIGN_CERTIFICATE}" STREQUAL "")
  return()
endif()
if("$ENV{GRAYVIEW_SIGN_KEY}" STREQUAL "")
  message(FATAL_ERROR "GRAYVIEW_SIGN_CERTIFICATE is set without GRAYVIEW_SIGN_KEY, the certificate's key")
endif()
if(NOT FILE)
  message(FATAL_ERROR "Sign.cmake: no FILE to sign")
endif()
find_program(GV_OSSLSIGNCODE osslsigncode)
if(NOT GV_OSSLSIGNCODE)
  message(FATAL_ERROR "osslsigncode, which signs the Windows programs, is not installed (Debian: osslsigncode)")
endif()
set(args sign -certs "$ENV{GRAYVIEW_SIGN_CERTIFICATE}" -key "$ENV{GRAYVIEW_SIGN_KEY}" -h sha256)
if(NOT "$ENV{GRAYVIEW_SIGN_PASSWORD_FILE}" STREQUAL "")
  list(APPEND args -readpass "$ENV{GRAYVIEW_SIGN_PASSWORD_FILE}")
endif()
if(DESCRIPTION)
  list(APPEND args -n "${DESCRIPTION}")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  list(APPEND args -time "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(NOT "$ENV{GRAYVIEW_SIGN_TIMESTAMP}" STREQUAL "")
  list(APPEND args -ts "$ENV{GRAYVIEW_SIGN_TIMESTAMP}")
endif()
file(REMOVE "${FILE}.signed")
execute_process(
  COMMAND "${GV_OSSLSIGNCODE}" ${args} -in "${FILE}" -out "${FILE}.signed"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE "${FILE}.signed")
  message(FATAL_ERROR "osslsigncode could not sign ${FILE}:\n${output}")
endif()
file(RENAME "${FILE}.signed" "${FILE}")
