// The overrides every backend that defines its display and windows out of line declares alike,
// written once: what a display makes (the program's name, windows, push buttons, fonts), and
// what a window is asked (its client size, showing, naming and placing it, drawing on it). A
// backend's display class names GV_WS_DISPLAY_MAKERS among its members, its window class
// GV_WS_WINDOW_OVERRIDES; what a backend's versions do is said beside the name, and the
// contract of each is windowsystem.h's.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/windowsystem/windowsystem.h"

#define GV_WS_DISPLAY_MAKERS                                                                               \
  void SetApplication(std::string_view name) override;                                                     \
  std::unique_ptr<::gv::ws::Window> MakeTopLevel(const ::gv::ws::TopLevelOptions& options,                 \
                                                 ::gv::ws::EventHandler& handler) override;                \
  std::unique_ptr<::gv::ws::Window> MakeChild(::gv::ws::Window& parent, const ::gv::TRect& bounds,         \
                                              ::gv::TColor background, ::gv::ws::EventHandler& handler)    \
      override;                                                                                            \
  std::unique_ptr<::gv::ws::Button> MakeButton(                                                            \
      ::gv::ws::Window& parent, const ::gv::TRect& bounds, const ::gv::ws::ButtonLook& look,               \
      ::gv::ws::EventHandler& handler, std::function<void()> onClick) override;                            \
  std::unique_ptr<::gv::ws::Font> OpenFont(std::string_view family, int pixelSize, bool bold, bool italic) \
      override

#define GV_WS_WINDOW_OVERRIDES                                            \
  int ClientWidth() const override;                                       \
  int ClientHeight() const override;                                      \
  void Show() override;                                                   \
  void SetTitle(std::string_view utf8) override;                          \
  void TakeFocus() override;                                              \
  void SetBounds(const ::gv::TRect& bounds) override;                     \
  void Place(const ::gv::TRect& outer, int scaleM, int scaleD) override;  \
  void SetClip(const ::gv::TRect& rect) override;                         \
  void ClearClip() override;                                              \
  void FillRect(const ::gv::TRect& rect, ::gv::ws::Rgb color) override;   \
  void FrameRect(const ::gv::TRect& rect, ::gv::ws::Rgb color) override;  \
  void FocusRect(const ::gv::TRect& rect, ::gv::ws::Rgb color) override;  \
  void DrawPixels(int x, int y, const ::gv::TPixelView& pixels) override; \
  void PutText(const ::gv::ws::Font& font, int x, int y, std::string_view utf8, ::gv::ws::Rgb color) override
