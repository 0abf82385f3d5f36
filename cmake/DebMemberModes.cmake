# Run by CPack after it has made the packages: in each Debian package, the members of the outer
# ar archive (debian-binary, control.tar.gz, data.tar.gz) get the mode 100644, as dpkg-deb gives
# them. CPack writes there the modes of its own temporary files, which follow the umask, so that
# the same package made under another umask would differ in those bytes. dpkg reads nothing of
# them; only the bytes change.
foreach(gv_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT gv_package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${gv_package} gv_size)
  # "!<arch>\n", then each member: a 60-byte header (name 16, time 12, owner 6, group 6, mode 8,
  # size 10, "`\n") and its data, padded to an even length.
  set(gv_at 8)
  while(gv_at LESS gv_size)
    file(READ ${gv_package} gv_header OFFSET ${gv_at} LIMIT 60)
    string(SUBSTRING "${gv_header}" 48 10 gv_member_size)
    string(STRIP "${gv_member_size}" gv_member_size)
    string(SUBSTRING "${gv_header}" 58 2 gv_end)
    if(NOT gv_member_size MATCHES "^[0-9]+$" OR NOT gv_end STREQUAL "`\n")
      message(FATAL_ERROR "${gv_package}: no ar member header at byte ${gv_at}")
    endif()
    math(EXPR gv_mode_at "${gv_at} + 40")
    execute_process(
      COMMAND printf "100644  "
      COMMAND dd "of=${gv_package}" bs=1 seek=${gv_mode_at} conv=notrunc status=none
      RESULT_VARIABLE gv_status)
    if(NOT gv_status EQUAL 0)
      message(FATAL_ERROR "${gv_package}: could not write the mode of the member at byte ${gv_at}")
    endif()
    math(EXPR gv_at "${gv_at} + 60 + ${gv_member_size} + ${gv_member_size} % 2")
  endwhile()
endforeach()
