# Installing grayview as a desktop program, and its Debian package.
#
#   cmake --install BUILD --prefix /usr     the program, its desktop entry, icon and metainfo
#   cpack --config BUILD/CPackConfig.cmake  grayview_<version>_<arch>.deb
if(NOT TARGET grayview)
  return()
endif()
include(GNUInstallDirs)
# Installing and packaging take what the build made; they never rebuild it under running tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The icon the desktop shows for the program: the window's own icon, as a PNG.
set(GV_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/resources/grayview.png)
if(TARGET gv_xpm2png)
  add_custom_command(
    OUTPUT ${GV_ICON_PNG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND gv_xpm2png ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm ${GV_ICON_PNG}
    DEPENDS gv_xpm2png ${PROJECT_SOURCE_DIR}/resources/mainicon.xpm
    COMMENT "Making the desktop icon grayview.png"
    VERBATIM)
  add_custom_target(grayview_icon ALL DEPENDS ${GV_ICON_PNG})
else()
  message(WARNING "gv_xpm2png is not built (no libpng): the desktop icon is not installed")
endif()

install(TARGETS grayview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/grayview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.grayview.Grayview.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET grayview_icon)
  # The theme's size for the 32 x 32 picture, and the old place for desktops without themes.
  install(FILES ${GV_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  install(FILES ${GV_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
endif()

# The Debian package. Its Depends are the packages of the shared libraries the program links,
# found by dpkg-shlibdeps, and the font its text maps to, which nothing links.
set(CPACK_GENERATOR DEB)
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
include(CPack)
