# gv_platform_ui: forms, controls, the application object and its message box, over the
# vocabulary of platform/windowsystem.h and no backend; gv_platform: the same with the build's
# backend, which is what a program links.
# controls.cpp registers TImage and TButton with the component class registry from a static
# initialiser, which a program's own code never refers to (its stored description names the
# classes as text). As for gv_picture (picture/CMakeLists.txt), the archive is linked whole,
# so no linker can leave the registration out.
add_library(gv_platform_archive STATIC
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msgbox.cpp)
target_link_libraries(gv_platform_archive PUBLIC gv_platform_core)
add_library(gv_platform_ui INTERFACE)
target_link_libraries(gv_platform_ui INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,gv_platform_archive>")
add_library(gv_platform INTERFACE)
target_link_libraries(gv_platform INTERFACE gv_platform_ui gv_${GRAYVIEW_BACKEND})
