// What the Windows test helpers share to find another program's windows: a window's class name,
// and the visible top-level window whose text is a given title, the text read as the helper
// reads it (the probe as the system's code page, the accessibility helper as UTF-8).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

inline std::string ClassName(HWND w) {
  char name[256] = {};
  const int n = GetClassNameA(w, name, sizeof name);
  return std::string(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The first visible top-level window whose text_of(window) is title; nullptr if there is none.
template <class TextOf>
HWND FindTopLevel(const std::string& title, TextOf text_of) {
  struct Search {
    const std::string& title;
    TextOf& text_of;
    HWND found;
    static BOOL CALLBACK Match(HWND w, LPARAM param) {
      auto* s = reinterpret_cast<Search*>(param);
      if (IsWindowVisible(w) && s->text_of(w) == s->title) {
        s->found = w;
        return FALSE;
      }
      return TRUE;
    }
  } search{title, text_of, nullptr};
  EnumWindows(Search::Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
