# Installing grayview and its packages.
#
# On Linux, as a desktop program, and its Debian package:
#   cmake --install BUILD --prefix /usr     the program, its desktop entry, icon and metainfo
#   cpack --config BUILD/CPackConfig.cmake  grayview_<version>_<arch>.deb
# On Windows (the windows preset), a zip to unpack anywhere and an installer:
#   cpack --config BUILD/CPackConfig.cmake  grayview-<version>-win32.zip and .exe
if(NOT TARGET grayview)
  return()
endif()
# Installing and packaging take what the build made; they never rebuild it under running tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Folders made by installing have the same permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Two builds of one source install and package the same bytes: SOURCE_DATE_EPOCH stands for the
# present time before anything is installed (and stripped), and CPack sets it before it starts.
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/SourceDate.cmake\")")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/SourceDate.cmake)

set(CPACK_PACKAGE_NAME grayview)
set(CPACK_PACKAGE_VENDOR "The grayview developers")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The grayview developers <grayview@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photograph viewer with a 256-step gray rendition")
# Debian's extended description: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "grayview opens one window with a colour photograph that travels inside the\n"
  "program. Each press of its button paints a 256-step gray rendition of the\n"
  "photograph to the right of the button, with fixed integer weights for the\n"
  "three colour bytes of each pixel.")
set(CPACK_STRIP_FILES ON)
# The values reach the generators as they are written here, backslashes and all.
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  # The program, its readme and its copyright notice side by side, both texts written for
  # Windows users (the developers' README.md and the machine-readable copyright file stay in the
  # source tree). The texts are for Notepad, which before Windows 10 1809 shows a file with LF
  # line ends as one line, so they get CR LF; and a byte-order mark, without which older
  # Notepads take their UTF-8 for the ANSI code page.
  set(gv_texts ${CMAKE_CURRENT_BINARY_DIR}/package)
  function(gv_windows_text from to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${from})
    file(READ ${PROJECT_SOURCE_DIR}/${from} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    if(ARGN STREQUAL "BOM")
      string(ASCII 239 187 191 bom)
      set(content "${bom}${content}")
    endif()
    # Written afresh only when it changes, so that the packages are not made again for nothing.
    file(WRITE ${gv_texts}/${to}.new "${content}")
    configure_file(${gv_texts}/${to}.new ${gv_texts}/${to} COPYONLY)
  endfunction()
  gv_windows_text(resources/README-windows.txt README.txt BOM)
  gv_windows_text(resources/copyright-windows.txt COPYRIGHT.txt BOM)
  install(TARGETS grayview RUNTIME DESTINATION .)
  # Signed once stripped, when the packaging names a certificate (cmake/Sign.cmake says how).
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -DDESCRIPTION=grayview
    \"-DFILE=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/grayview.exe\" -P \"${PROJECT_SOURCE_DIR}/cmake/Sign.cmake\"
    COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${gv_texts}/README.txt ${gv_texts}/COPYRIGHT.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
  # The installer's script is our own (cmake/nsis/NSIS.template.in): its pages, its one
  # shortcut, its Uninstall entry and its version information.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
  # One name for the folder under Program Files, the Start menu's shortcut, the entry in Add or
  # Remove Programs and its registry key, whatever the version: a newer installer takes the
  # older one's place.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY ${CPACK_PACKAGE_NAME})
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${CPACK_PACKAGE_NAME})
  set(CPACK_NSIS_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
  set(CPACK_NSIS_DISPLAY_NAME ${CPACK_PACKAGE_NAME})
  # A 32-bit program: Program Files (x86) on 64-bit Windows.
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
  set(CPACK_NSIS_MUI_ICON ${GV_ICON_ICO})
  set(CPACK_NSIS_MUI_UNIICON ${GV_ICON_ICO})
  set(CPACK_NSIS_INSTALLED_ICON_NAME grayview.exe)
  # The installer's own version information: the program's version in four numbers, and the
  # program's copyright.
  # What the installer's script and the uninstaller's share (cmake/nsis/grayview.nsh.in): the
  # names, the version in four numbers, the copyright, the sentence about the program, and the
  # files the uninstaller removes.
  gv_version_quad(GV_NSIS_VERSION_QUAD gv_unused)
  gv_copyright(GV_NSIS_COPYRIGHT gv_unused)
  set(GV_NSIS_DESCRIPTION "${PROJECT_NAME}, a photograph viewer with a 256-step gray rendition")
  set(CPACK_NSIS_COMPRESSOR lzma)
  set(GV_NSIS_DELETE_FILES "")
  foreach(file grayview.exe README.txt COPYRIGHT.txt)
    string(APPEND GV_NSIS_DELETE_FILES "  Delete \"$INSTDIR\\${file}\"\n")
  endforeach()
  set(gv_nsis ${CMAKE_CURRENT_BINARY_DIR}/package/nsis)
  set(GV_NSIS_SHARED ${gv_nsis}/grayview.nsh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/nsis/grayview.nsh.in ${GV_NSIS_SHARED} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/nsis/Uninstall.nsi.in ${gv_nsis}/Uninstall.nsi @ONLY)
  set(CPACK_GV_NSIS_SHARED ${GV_NSIS_SHARED})
  set(CPACK_GV_NSIS_UNINSTALLER ${gv_nsis}/Uninstall.nsi)
  # The installer's script compiles the uninstaller's with the same makensis.
  find_program(GV_MAKENSIS makensis)
  set(CPACK_NSIS_EXECUTABLE ${GV_MAKENSIS})
  set(CPACK_GV_MAKENSIS ${GV_MAKENSIS})
else()
  include(GNUInstallDirs)

  # The icon the desktop shows for the program, at every size of the icon theme: at 32 x 32 the
  # window's own icon (mainicon.xpm, drawn for that size), as a PNG; at the others rendered by
  # librsvg's rsvg-convert, as the desktop renders SVG icons, each size from the drawing made for
  # its grid: 16 from grayview-16.svg, 22 and 24 from grayview-24.svg (22 its middle, without the
  # margin), the rest from grayview.svg, which the theme also gets as its scalable icon.
  set(GV_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/resources/grayview.png)
  set(GV_ICON_SIZES 16 22 24 48 64 128 256)
  find_program(GV_RSVG_CONVERT rsvg-convert)
  if(TARGET gv_xpm2png AND GV_RSVG_CONVERT)
    set(icons ${GV_ICON_PNG})
    add_custom_command(
      OUTPUT ${GV_ICON_PNG}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
      COMMAND gv_xpm2png ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm ${GV_ICON_PNG}
      DEPENDS gv_xpm2png ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm
      COMMENT "Making the desktop icon grayview.png"
      VERBATIM)
    foreach(size ${GV_ICON_SIZES})
      set(drawn ${size})
      set(page "")
      if(size EQUAL 16)
        set(drawing grayview-16.svg)
      elseif(size EQUAL 22)
        set(drawing grayview-24.svg)
        set(drawn 24)
        set(page --page-width=22 --page-height=22 --left=-1 --top=-1)
      elseif(size EQUAL 24)
        set(drawing grayview-24.svg)
      else()
        set(drawing grayview.svg)
      endif()
      set(icon ${CMAKE_CURRENT_BINARY_DIR}/resources/icons/${size}x${size}/grayview.png)
      add_custom_command(
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources/icons/${size}x${size}
        COMMAND ${GV_RSVG_CONVERT} --width=${drawn} --height=${drawn} ${page} --format=png --output=${icon}
                ${PROJECT_SOURCE_DIR}/resources/${drawing}
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/${drawing}
        COMMENT "Making the ${size} x ${size} desktop icon"
        VERBATIM)
      list(APPEND icons ${icon})
    endforeach()
    add_custom_target(grayview_icon ALL DEPENDS ${icons})
  else()
    message(WARNING "gv_xpm2png (libpng) or rsvg-convert (librsvg2-bin) is missing: the desktop icons are not installed")
  endif()

  install(TARGETS grayview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The accessibility module, which the program finds from its own place (bin/ beside lib/).
  get_target_property(gv_atk_dir gv_atk GV_INSTALL_DIR)
  install(TARGETS gv_atk LIBRARY DESTINATION ${gv_atk_dir}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/grayview.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/org.grayview.Grayview.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The manual page grayview(1), with the version filled in, and the package's changelog, which
  # for a package made here and nowhere else is the program's own: both compressed as Debian
  # wants them, with no name or time in the gzip header.
  find_program(GV_GZIP gzip REQUIRED)
  set(gv_docs ${CMAKE_CURRENT_BINARY_DIR}/docs)
  configure_file(${PROJECT_SOURCE_DIR}/resources/grayview.1.in ${gv_docs}/grayview.1 @ONLY)
  set(gv_compressed "")
  foreach(doc ${gv_docs}/grayview.1 ${PROJECT_SOURCE_DIR}/resources/changelog)
    get_filename_component(name ${doc} NAME)
    add_custom_command(
      OUTPUT ${gv_docs}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${gv_docs}/${name}.tmp
      COMMAND ${GV_GZIP} -n -9 -f ${gv_docs}/${name}.tmp
      COMMAND ${CMAKE_COMMAND} -E rename ${gv_docs}/${name}.tmp.gz ${gv_docs}/${name}.gz
      DEPENDS ${doc}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND gv_compressed ${gv_docs}/${name}.gz)
  endforeach()
  add_custom_target(grayview_docs ALL DEPENDS ${gv_compressed})
  install(FILES ${gv_docs}/grayview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${gv_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(TARGET grayview_icon)
    # The theme's sizes, its scalable icon, and the old place for desktops without themes.
    set(gv_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${GV_ICON_PNG} DESTINATION ${gv_hicolor}/32x32/apps)
    foreach(size ${GV_ICON_SIZES})
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/resources/icons/${size}x${size}/grayview.png
              DESTINATION ${gv_hicolor}/${size}x${size}/apps)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/resources/grayview.svg DESTINATION ${gv_hicolor}/scalable/apps)
    install(FILES ${GV_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
  endif()

  # The Debian package. Its Depends are the packages of the shared libraries the program links,
  # the font its text maps to, which nothing links, and libXext, which the program loads itself
  # when it first puts a picture through shared memory; its Recommends those the accessibility
  # module links, which the program runs without. dpkg-shlibdeps finds both when CPack starts
  # (cmake/PackageConfig.cmake, CPack's project configuration), from the files the build made.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libxext6")
  set(CPACK_GV_BINARIES ${CMAKE_CURRENT_BINARY_DIR}/package/binaries.cmake)
  file(GENERATE OUTPUT ${CPACK_GV_BINARIES} CONTENT
    "set(gv_program \"$<TARGET_FILE:grayview>\")\nset(gv_module \"$<TARGET_FILE:gv_atk>\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake)
  # The package's own members with the same modes under any umask.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebMemberModes.cmake)
endif()
include(CPack)
