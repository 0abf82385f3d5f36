# gv_platform: forms, controls, the application object and its message box over platform/x11.
add_library(gv_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msgbox.cpp)
target_link_libraries(gv_platform PUBLIC gv_platform_core gv_x11)
