# Fails when PROGRAM carries the start-up clock that only its timed build (bench/) may have: the
# text of the marks it would write, or the function that writes them.
file(STRINGS "${PROGRAM}" hits REGEX "phase %s|MarkPhase")
if(hits)
  message(FATAL_ERROR "${PROGRAM} carries the start-up marks of the timed build: ${hits}")
endif()
