// gv_winaccess: what a Windows screen reader learns of a window through the system's accessibility
// (oleacc's IAccessible), from a second Win32 process, as lines of "key=value" on standard output.
//
//   gv_winaccess tree TITLE       the visible top-level window titled TITLE as a screen reader walks
//                                 it (exit code 2 if there is no such window): each window's own
//                                 object (OBJID_WINDOW), beneath it its client object (OBJID_CLIENT),
//                                 and beneath that the children the client object reports; a child
//                                 that is a window is walked the same way, through its own handle
//   gv_winaccess press TITLE CLASS
//                                 the default action (accDoDefaultAction) of the client object of
//                                 TITLE's first child window of class CLASS; prints what the call
//                                 returned
//
// Each object is one line "node=DEPTH|KIND|CLASS|ROLE|ROLE TEXT|NAME|STATE|DEFAULT ACTION|
// LEFT,TOP,WIDTH,HEIGHT|CHILDREN": KIND "window", "client" or "element" (a child the parent
// describes), CLASS the window class of the window the object stands for, ROLE the role number, STATE
// the state bits in hex, the rectangle in screen pixels, and "-" for whatever the object does not
// tell. Text is UTF-8 with '\', '|', CR and LF written as \\, \p, \r and \n.
//
// The helper is DPI aware, so that every rectangle is in the screen's pixels, as the X server sees
// them.
#include <windows.h>
// After windows.h, which they need.
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toplevel.h"

namespace {

// Deep enough for a frame, its client area, the controls in it and their parts; a proxy that
// reported itself as its own child would otherwise never end.
constexpr int kMaxDepth = 4;

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '|':
        out += "\\p";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A BSTR that a call gave, freed here; "-" where the call gave none.
std::string Taken(HRESULT hr, BSTR text) {
  if (hr != S_OK || text == nullptr) {
    SysFreeString(text);
    return "-";
  }
  std::string out = Escaped(Utf8(text, static_cast<int>(SysStringLen(text))));
  SysFreeString(text);
  return out;
}

std::string TextOf(HWND w) {
  wchar_t text[512] = {};
  DWORD_PTR length = 0;
  // Another process's window: a bounded wait, so that a hung program cannot hang the helper.
  if (SendMessageTimeoutW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                          &length) == 0) {
    return {};
  }
  return Utf8(text, static_cast<int>(length));
}

HWND FindTopLevel(const char* title) { return FindTopLevel(title, TextOf); }

std::string ClassOf(HWND w) { return Escaped(ClassName(w)); }

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

void PrintNode(IAccessible* object, const VARIANT& id, int depth, const char* kind, HWND w) {
  std::string role = "-", role_text = "-";
  VARIANT v;
  VariantInit(&v);
  if (object->get_accRole(id, &v) == S_OK && v.vt == VT_I4) {
    role = std::to_string(v.lVal);
    char text[128] = {};
    const UINT n = GetRoleTextA(static_cast<DWORD>(v.lVal), text, sizeof text);
    if (n > 0) role_text = Escaped(std::string(text, n));
  }
  VariantClear(&v);
  std::string state = "-";
  if (object->get_accState(id, &v) == S_OK && v.vt == VT_I4) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(v.lVal));
    state = hex;
  }
  VariantClear(&v);
  BSTR text = nullptr;
  HRESULT hr = object->get_accName(id, &text);
  const std::string name = Taken(hr, text);
  text = nullptr;
  hr = object->get_accDefaultAction(id, &text);
  const std::string action = Taken(hr, text);
  long left = 0, top = 0, width = 0, height = 0;
  std::string where = "-";
  if (object->accLocation(&left, &top, &width, &height, id) == S_OK) {
    where = std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
            std::to_string(height);
  }
  long count = 0;
  const std::string children =
      id.lVal == CHILDID_SELF && object->get_accChildCount(&count) == S_OK ? std::to_string(count) : "-";
  std::printf("node=%d|%s|%s|%s|%s|%s|%s|%s|%s|%s\n", depth, kind, ClassOf(w).c_str(), role.c_str(),
              role_text.c_str(), name.c_str(), state.c_str(), action.c_str(), where.c_str(),
              children.c_str());
}

IAccessible* ObjectOf(HWND w, LONG which) {
  IAccessible* object = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(w, static_cast<DWORD>(which), IID_IAccessible,
                                                reinterpret_cast<void**>(&object));
  if (hr != S_OK) {
    std::printf("error=AccessibleObjectFromWindow(%s, %ld) 0x%08lx\n", ClassOf(w).c_str(),
                static_cast<long>(which), static_cast<unsigned long>(hr));
    return nullptr;
  }
  return object;
}

void WalkWindow(HWND w, int depth);

// The client object's children: windows, walked through their own handles, or elements it
// describes itself.
void WalkChildren(IAccessible* client, HWND w, int depth) {
  long count = 0;
  if (depth > kMaxDepth || client->get_accChildCount(&count) != S_OK || count <= 0) return;
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  long got = 0;
  AccessibleChildren(client, 0, count, children.data(), &got);
  for (long i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      IAccessible* inner = nullptr;
      HWND inner_window = nullptr;
      if (child.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&inner)) == S_OK) {
        WindowFromAccessibleObject(inner, &inner_window);
        if (inner_window != nullptr && inner_window != w) {
          WalkWindow(inner_window, depth);
        } else {
          PrintNode(inner, Self(), depth, "element", w);
        }
        inner->Release();
      }
    } else if (child.vt == VT_I4) {
      PrintNode(client, child, depth, "element", w);
    }
    VariantClear(&child);
  }
}

void WalkWindow(HWND w, int depth) {
  if (IAccessible* window = ObjectOf(w, OBJID_WINDOW)) {
    PrintNode(window, Self(), depth, "window", w);
    window->Release();
  }
  if (IAccessible* client = ObjectOf(w, OBJID_CLIENT)) {
    PrintNode(client, Self(), depth + 1, "client", w);
    WalkChildren(client, w, depth + 2);
    client->Release();
  }
}

int Tree(const char* title) {
  const HWND w = FindTopLevel(title);
  if (w == nullptr) return 2;
  WalkWindow(w, 0);
  return 0;
}

int Press(const char* title, const char* class_name) {
  const HWND w = FindTopLevel(title);
  const HWND child = w != nullptr ? FindWindowExA(w, nullptr, class_name, nullptr) : nullptr;
  if (child == nullptr) return 2;
  IAccessible* object = ObjectOf(child, OBJID_CLIENT);
  if (object == nullptr) return 1;
  std::printf("pressed=0x%08lx\n", static_cast<unsigned long>(object->accDoDefaultAction(Self())));
  object->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessDPIAware();
  if (FAILED(CoInitialize(nullptr))) return 1;
  const std::string command = argc > 1 ? argv[1] : "";
  int status = 64;
  if (command == "tree" && argc == 3) {
    status = Tree(argv[2]);
  } else if (command == "press" && argc == 4) {
    status = Press(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "usage: gv_winaccess tree TITLE | press TITLE CLASS\n");
  }
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
