# cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=DIR -P build_package.cmake
# Builds the package into OUT, emptied first so that it holds exactly the one just built.
# The packages under test are those made without a certificate, whatever the caller's environment
# names for signing (cmake/Sign.cmake).
unset(ENV{GRAYVIEW_SIGN_CERTIFICATE})
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
