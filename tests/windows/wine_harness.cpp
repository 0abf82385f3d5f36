/*
 * Makes a throwaway Wine prefix for a test and turns what two helper programs print inside it into
 * C++ values. The constructor copies a shared base prefix and, if settings are asked for, imports
 * them with regedit. Queries and actions then take one path: Run starts the helper through Start
 * and waits for it, the caller checks the exit code, and ParseLines, Value and Split take the
 * printed lines apart. Unexpected codes and malformed lines end in an exception. Programs of one
 * prefix share its Wine server, so EndServer has to run before new registry settings count and
 * before the directory is deleted.
 */
#include "tests/windows/wine_harness.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gvtest {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Making the base prefix runs wineboot, which can take minutes on a slow machine.
constexpr Millis kMakePrefixTimeout = 240000ms;

// The base prefix, made once by wine.sh, which keeps tests that start together from each making
// one; the tests' own prefixes are copies of it beside it (hard links for the files of drive C:,
// which Wine only reads, and real copies of the registry it writes).
const fs::path& BasePrefix() {
  // Initialised on the first call and then kept for the whole process. If the lambda throws, the
  // static stays uninitialised and the next call tries again.
  static const fs::path base = [] {
    const fs::path path = GV_WINE_BASE;
    // The .made file, not the directory, tells a finished prefix, so a directory left half made
    // does not pass for one. It is looked for again after the script has run.
    if (!fs::exists(path / ".made")) {
      // Declared before the child so that it outlives it: the error message below still reads the
      // child's stderr.
      TempDir logs;
      Child make(
          {.argv = {"/bin/bash", GV_WINE_SH, path.string(), GV_WINPROBE, "font", "MS Sans Serif", "-11"},
           .env = {},
           .log_dir = logs.Path(),
           .name = "wineboot"});
      const auto code = make.Wait(kMakePrefixTimeout);
      // A timeout leaves code empty, and an empty optional is unequal to 0, so it counts as a
      // failure here too.
      if (code != 0 || !fs::exists(path / ".made")) Fail("cannot make the Wine prefix: " + make.Stderr());
    }
    return path;
  }();
  return base;
}

// Gives each caller a fresh directory filled from the base. Hard links cannot cross file systems,
// so GV_WINE_PREFIXES has to be on the same one as the base.
fs::path CopyPrefix(const fs::path& base) {
  fs::create_directories(GV_WINE_PREFIXES);
  std::string tmpl = (fs::path(GV_WINE_PREFIXES) / "prefix-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs tmpl's own writable buffer; afterwards tmpl
  // holds the name of the new directory.
  if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp in " + std::string(GV_WINE_PREFIXES));
  const fs::path copy = tmpl;
  for (const fs::directory_entry& e : fs::directory_iterator(base)) {
    const fs::path name = e.path().filename();
    if (name == "drive_c") {
      // A hard link shares its contents with the base, so a file rewritten in place under drive_c
      // would change in the base and in every other copy as well.
      fs::copy(e.path(), copy / name,
               fs::copy_options::recursive | fs::copy_options::create_hard_links |
                   fs::copy_options::copy_symlinks);
    } else if (e.is_directory()) {
      // Links have to stay links: dosdevices holds z:, which points at the root of the build
      // machine, and following it would copy the whole file system.
      fs::copy(e.path(), copy / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } else if (e.is_regular_file() && name != "wineserver") {  // the running server's, not ours
      fs::copy_file(e.path(), copy / name);
    }
  }
  return copy;
}

// Writes a section only for a setting that differs from its default, so whatever is not asked for
// keeps the base prefix's value.
std::string RegFile(const WineSettings& s) {
  std::ostringstream reg;
  reg << "REGEDIT4\n\n";
  if (s.virtual_desktop) {
    // Two keys work together: Explorer's "Desktop" names an entry, and the entry of that name
    // under Desktops gives the size, here 1280x1024.
    reg << "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"Default\"\n\n";
    reg << "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"Default\"=\"" << kScreenWidth << "x"
        << kScreenHeight << "\"\n\n";
  }
  if (s.dpi != 0) {
    char dword[16];
    // A dword in a .reg file is written in hexadecimal: a dpi of 120 becomes 00000078, and 144
    // becomes 00000090.
    std::snprintf(dword, sizeof dword, "%08x", static_cast<unsigned>(s.dpi));
    reg << "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:" << dword << "\n\n";
    reg << "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\n"
        << "\"LogPixels\"=dword:" << dword << "\n\n";
  }
  if (!s.sans_serif.empty()) {
    // The face goes between the quotes as it is, so it must contain no quote or backslash.
    reg << "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n"
        << "\"MS Sans Serif\"=\"" << s.sans_serif << "\"\n\n";
  }
  return reg.str();
}

// Reads "x,y,width,height": the last two numbers are a size, not the right and bottom edges of a
// Windows RECT. Text after the fourth number is not looked at.
Rect ParseRect(const std::string& v) {
  Rect r;
  if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4) Fail("not a rect: " + v);
  return r;
}

// Serves for sizes too: Window reads the client area's width and height through it as x and y.
Point ParsePoint(const std::string& v) {
  Point p;
  if (std::sscanf(v.c_str(), "%d,%d", &p.x, &p.y) != 2) Fail("not a point: " + v);
  return p;
}

// Empty parts in the middle are kept, but one at the very end is lost: "a||b" gives three parts,
// "a|b|" gives two and "" gives none. Callers that check the number of fields therefore need a
// last field that is not empty.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// gv_winprobe's "key=value" lines; keys that repeat (child) keep every value.
std::multimap<std::string, std::string> ParseLines(const std::string& out) {
  // Entries with equal keys stay in the order they were inserted, which is what lets Window,
  // Controls and Accessible return their items in the order printed.
  std::multimap<std::string, std::string> values;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // A Windows program may end its lines with CR LF; a CR left in place would spoil comparisons
    // such as the one with "1".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cuts at the first '=' only, so "text=a=b" gives the key "text" and the value "a=b". Lines
    // with no '=' are skipped.
    const auto eq = line.find('=');
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return values;
}

// Meant for keys that are printed once: with repeated keys, find may return any of their entries.
// A missing key throws, so optional ones have to be counted first.
std::string Value(const std::multimap<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  if (it == values.end()) Fail("gv_winprobe said nothing of " + key);
  return it->second;
}

// gv_winprobe's btnface=R,G,B.
Rgb ParseFace(const std::multimap<std::string, std::string>& values) {
  // Read as int because %d needs one, then narrowed to bytes; the numbers are expected to lie in 0
  // to 255.
  int r = 0, g = 0, b = 0;
  if (std::sscanf(Value(values, "btnface").c_str(), "%d,%d,%d", &r, &g, &b) != 3)
    Fail("gv_winprobe: bad btnface");
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// gv_winaccess's text, with \\, \p, \r and \n for '\', '|', CR and LF; "-" for none.
std::optional<std::string> Unescaped(const std::string& field) {
  // None and empty are different results: "-" gives no value, while an empty field gives an empty
  // string.
  if (field == "-") return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    // Taking both characters in one step keeps an escaped backslash from starting another escape:
    // \\n gives a backslash and an n, not an LF, and a\pb gives a|b.
    const char c = field[++i];
    out += c == 'p' ? '|' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

AccessibleNode ParseNode(const std::string& line) {
  // The line is split before the fields are unescaped; the other way round, a '|' inside a name
  // would be taken for a separator.
  const auto f = Split(line, '|');
  if (f.size() != 10) Fail("gv_winaccess: bad node line " + line);
  AccessibleNode n;
  // A field that is not a number throws from std::stoi itself rather than through Fail.
  n.depth = std::stoi(f[0]);
  n.kind = f[1];
  // The class name and the role text are plain strings, so for them "-" and an empty field both
  // end up as "".
  n.class_name = Unescaped(f[2]).value_or("");
  if (f[3] != "-") n.role = std::stol(f[3]);
  n.role_text = Unescaped(f[4]).value_or("");
  n.name = Unescaped(f[5]);
  // The state is hexadecimal, unlike the role: "100004" is kStateFocusable with kStateFocused.
  if (f[6] != "-") n.state = std::stoul(f[6], nullptr, 16);
  n.default_action = Unescaped(f[7]);
  if (f[8] != "-") n.location = ParseRect(f[8]);
  if (f[9] != "-") n.children = std::stoi(f[9]);
  return n;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const AccessibleNode& n) {
  // Two spaces for each level, so nodes printed one to a line read as a tree. The depth must not
  // be negative, since it is cast to an unsigned length.
  os << std::string(static_cast<std::size_t>(2 * n.depth), ' ') << n.kind << " of " << n.class_name
     << ": role ";
  if (n.role) {
    os << *n.role << " (" << n.role_text << ")";
  } else {
    os << "none";
  }
  os << ", name " << (n.name ? "\"" + *n.name + "\"" : "none") << ", state ";
  if (n.state) {
    // std::hex stays set on the stream, so without std::dec the location and the number of
    // children after it would come out in hexadecimal.
    os << "0x" << std::hex << *n.state << std::dec;
  } else {
    os << "none";
  }
  os << ", default action " << (n.default_action ? "\"" + *n.default_action + "\"" : "none");
  os << ", location ";
  if (n.location) {
    os << *n.location;
  } else {
    os << "none";
  }
  os << ", children ";
  if (n.children) {
    os << *n.children;
  } else {
    os << "none";
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const WindowInfo& w) {
  // Covers the geometry, the style and the children; fields such as the process, the work area and
  // the close box are not printed.
  os << "window " << w.window << ", client " << w.client_width << "x" << w.client_height << " at ("
     << w.origin.x << "," << w.origin.y << "), style 0x" << std::hex << w.style << std::dec
     << (w.zoomed ? ", zoomed" : "") << (w.iconic ? ", iconic" : "");
  for (const ChildWindow& c : w.children) os << "; " << c.class_name << " \"" << c.text << "\" " << c.rect;
  return os;
}

WinePrefix::WinePrefix(const WineSettings& settings) : path_(CopyPrefix(BasePrefix())) {
  // With default settings the copy is used as it is, and no Wine process is started until the test
  // starts one.
  if (!settings.virtual_desktop && settings.dpi == 0 && settings.sans_serif.empty()) return;
  const fs::path reg = path_ / "settings.reg";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // regedit opens it.
  std::ofstream(reg) << RegFile(settings);
  // Wine maps Z: to the root of the build machine, which makes the Linux path readable for
  // regedit; /s keeps it from asking for confirmation.
  const Outcome applied = Run({"regedit", "/s", "Z:" + reg.string()}, "");
  if (applied.code != 0) Fail("regedit did not apply " + reg.string());
  // The settings are read when the server and the desktop start: end the ones regedit started.
  EndServer();
}

WinePrefix::~WinePrefix() {
  // The server writes the registry into the prefix as it ends, so it has to be gone before the
  // directory is removed.
  EndServer();
  std::error_code ec;
  // The error_code form does not throw, which matters in a destructor. Removing the hard links
  // leaves the base's own files in place.
  fs::remove_all(path_, ec);
}

std::vector<std::string> WinePrefix::Environment(const std::string& display) const {
  // WINEPREFIX decides which server a program joins, so everything started with this environment
  // shares the prefix's one server and registry.
  return {"WINEPREFIX=" + path_.string(), "WINEARCH=win32", "WINEDEBUG=-all",
          // No Mono or Gecko to offer to download, and no menu entries for the user's desktop.
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "DISPLAY=" + display};
}

void WinePrefix::EndServer() const {
  // -k tells the server to end and -w waits until it has; without the second, the caller could go
  // on while the old server is still writing. The exit codes are not looked at, so a prefix with
  // no server running is no error.
  for (const char* what : {"-k", "-w"}) {
    Child server({.argv = {GV_WINESERVER, what},
                  .env = Environment(""),
                  .log_dir = logs_.Path(),
                  .name = "wineserver"});
    server.Wait(kWineTimeout);
  }
}

std::unique_ptr<Child> WinePrefix::Start(const std::vector<std::string>& argv, const std::string& display,
                                         const std::string& name) const {
  // Wine is the program actually executed, and the Windows program is its first argument. Start
  // does not wait; the caller owns the child.
  std::vector<std::string> command = {GV_WINE};
  command.insert(command.end(), argv.begin(), argv.end());
  return std::make_unique<Child>(
      Child::Options{.argv = command, .env = Environment(display), .log_dir = logs_.Path(), .name = name});
}

// argv must not be empty. On a timeout this records a test failure and still returns, with code
// empty; an empty code equals neither 0 nor 2, so the callers below treat it as a failure and
// throw.
WinePrefix::Outcome WinePrefix::Run(const std::vector<std::string>& argv, const std::string& display,
                                    Millis timeout) const {
  const auto child = Start(argv, display, "run");
  Outcome outcome;
  outcome.code = child->Wait(timeout);
  outcome.out = child->Stdout();
  if (!outcome.code) ADD_FAILURE() << argv.front() << " did not end in " << timeout.count() << " ms";
  return outcome;
}

std::optional<WindowInfo> WinePrefix::Window(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "window", title}, display);
  // Code 2 stands for no such window, an ordinary answer while WaitForWindow polls; any other code
  // but 0 throws.
  if (o.code == 2) return std::nullopt;
  if (o.code != 0) Fail("gv_winprobe window failed: " + o.out);
  const auto v = ParseLines(o.out);
  WindowInfo w;
  w.window = ParseRect(Value(v, "window"));
  const Point client = ParsePoint(Value(v, "client"));
  w.client_width = client.x;
  w.client_height = client.y;
  w.origin = ParsePoint(Value(v, "origin"));
  w.class_name = Value(v, "class");
  w.style = std::stoul(Value(v, "style"), nullptr, 16);
  w.zoomed = Value(v, "zoomed") == "1";
  w.iconic = Value(v, "iconic") == "1";
  w.foreground = Value(v, "foreground") == "1";
  // Printed only for some windows, so it is counted first: Value would throw on a missing key.
  if (v.count("closebox") != 0) w.close_box = ParseRect(Value(v, "closebox"));
  w.work_area = ParseRect(Value(v, "workarea"));
  w.logpixelsy = std::stoi(Value(v, "logpixelsy"));
  w.btn_face = ParseFace(v);
  w.pid = std::stoul(Value(v, "pid"));
  const auto [first, last] = v.equal_range("child");
  for (auto it = first; it != last; ++it) {
    const auto f = Split(it->second, '|');
    // The fields are class, text, rectangle, style in hexadecimal and visibility as 0 or 1.
    if (f.size() != 5) Fail("gv_winprobe: bad child line " + it->second);
    w.children.push_back({f[0], f[1], ParseRect(f[2]), std::stoul(f[3], nullptr, 16), f[4] == "1"});
  }
  return w;
}

WindowInfo WinePrefix::WaitForWindow(const std::string& title, const std::string& display,
                                     Millis timeout) const {
  std::optional<WindowInfo> w;
  // Each poll is a whole run of gv_winprobe with its own limit of kWineTimeout, so a slow run is
  // not cut short by timeout. The lambda keeps the last answer in w, which therefore holds a
  // window once the wait has succeeded.
  if (!WaitUntil([&] { return (w = Window(title, display)).has_value(); }, timeout)) {
    Fail("no visible window titled \"" + title + "\" in " + std::to_string(timeout.count()) + " ms");
  }
  return *w;
}

FontMetrics WinePrefix::Font(const std::string& face, const std::string& height,
                             const std::string& display) const {
  // The height is handed on as text. As in CreateFont, a negative one such as "-11" asks for a
  // character height, a positive one for a cell height.
  const Outcome o = Run({GV_WINPROBE, "font", face, height}, display);
  if (o.code != 0) Fail("gv_winprobe font failed: " + o.out);
  const auto v = ParseLines(o.out);
  return {.height = std::stoi(Value(v, "height")),
          .face = Value(v, "face"),
          .tm_height = std::stoi(Value(v, "tmHeight")),
          .tm_ascent = std::stoi(Value(v, "tmAscent")),
          .tm_descent = std::stoi(Value(v, "tmDescent")),
          .logpixelsy = std::stoi(Value(v, "logpixelsy"))};
}

void WinePrefix::Show(const std::string& title, int command, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "show", title, std::to_string(command)}, display);
  // No code is excused here: 2, which Window turns into an empty result, throws like the rest.
  if (o.code != 0) Fail("gv_winprobe show " + title + " failed");
}

void WinePrefix::Redraw(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "redraw", title}, display);
  if (o.code != 0) Fail("gv_winprobe redraw " + title + " failed");
}

std::string WinePrefix::Focus(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "focus", title}, display);
  if (o.code != 0) Fail("gv_winprobe focus " + title + " failed");
  return Value(ParseLines(o.out), "focus");
}

void WinePrefix::FocusWindow(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "focusform", title}, display);
  if (o.code != 0) Fail("gv_winprobe focusform " + title + " failed");
}

std::pair<int, int> WinePrefix::Ink(const std::string& face, int height, const std::string& text,
                                    const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "ink", face, std::to_string(height), text}, display);
  if (o.code != 0) Fail("gv_winprobe ink failed: " + o.out);
  // The two numbers are returned in the order printed: "12,9" gives {12, 9}.
  const auto f = Split(Value(ParseLines(o.out), "ink"), ',');
  if (f.size() != 2) Fail("gv_winprobe: bad ink line " + o.out);
  return {std::stoi(f[0]), std::stoi(f[1])};
}

void WinePrefix::DpiChange(const std::string& title, int dpi, const Rect& suggested,
                           const std::string& display) const {
  const Outcome o =
      Run({GV_WINPROBE, "dpichange", title, std::to_string(dpi), std::to_string(suggested.x),
           std::to_string(suggested.y), std::to_string(suggested.width), std::to_string(suggested.height)},
          display);
  if (o.code != 0) Fail("gv_winprobe dpichange " + title + " failed: " + o.out);
}

void WinePrefix::SetButtonFace(const std::string& title, Rgb face, const std::string& display) const {
  const Outcome o = Run(
      {GV_WINPROBE, "btnface", title, std::to_string(face.r), std::to_string(face.g), std::to_string(face.b)},
      display);
  if (o.code != 0) Fail("gv_winprobe btnface " + title + " failed");
}

void WinePrefix::SpoilButton(const std::string& title, Rgb color, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "spoil", title, std::to_string(color.r), std::to_string(color.g),
                         std::to_string(color.b)},
                        display);
  if (o.code != 0) Fail("gv_winprobe spoil " + title + " failed");
}

void WinePrefix::SysColorChange(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "syscolorchange", title}, display);
  if (o.code != 0) Fail("gv_winprobe syscolorchange " + title + " failed");
}

bool WinePrefix::ButtonThemed(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "theme", title}, display);
  if (o.code != 0) Fail("gv_winprobe theme " + title + " failed: " + o.out);
  const std::string themed = Value(ParseLines(o.out), "theme");
  // Any other answer has to throw; otherwise a window with no button to ask would pass for one
  // whose button is not themed.
  if (themed != "0" && themed != "1") Fail("gv_winprobe theme " + title + ": no button in its process");
  return themed == "1";
}

std::map<std::string, std::string> WinePrefix::VersionInfo(const std::string& file) const {
  const Outcome o = Run({GV_WINPROBE, "version", file}, "");
  if (o.code != 0)
    Fail("gv_winprobe version " + file + " failed with " + std::to_string(o.code.value_or(-1)));
  std::map<std::string, std::string> info;
  // If a key is repeated, the last value printed wins.
  for (const auto& [key, value] : ParseLines(o.out)) info[key] = value;
  return info;
}

std::vector<Control> WinePrefix::Controls(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "controls", title}, display);
  // An empty result can thus mean either no such window or a window with nothing inside it.
  if (o.code == 2) return {};
  if (o.code != 0) Fail("gv_winprobe controls " + title + " failed");
  std::vector<Control> controls;
  const auto v = ParseLines(o.out);
  const auto [first, last] = v.equal_range("control");
  for (auto it = first; it != last; ++it) {
    const auto f = Split(it->second, '|');
    if (f.size() != 4) Fail("gv_winprobe: bad control line " + it->second);
    controls.push_back({f[0], f[1], f[2] == "1", f[3] == "1"});
  }
  return controls;
}

std::string WinePrefix::Icon(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "icon", title}, display);
  if (o.code != 0) Fail("gv_winprobe icon " + title + " failed: " + o.out);
  return Value(ParseLines(o.out), "icon");
}

std::string WinePrefix::RecordTexts(const std::string& title, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "record", title}, display);
  if (o.code != 0) Fail("gv_winprobe record " + title + " failed: " + o.out);
  // This is a Windows path as gv_winprobe printed it, so a test has to map it to a Linux one
  // before opening the file.
  return Value(ParseLines(o.out), "file");
}

bool WinePrefix::Click(const std::string& title, const std::string& text, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "click", title, text}, display);
  // Code 0 is a click made and 2 is no such button; a timeout matches neither and throws.
  if (o.code != 0 && o.code != 2) Fail("gv_winprobe click " + title + " " + text + " failed");
  return o.code == 0;
}

int WinePrefix::Processes(const std::string& image) const {
  const Outcome o = Run({GV_WINPROBE, "count", image}, "");
  if (o.code != 0) Fail("gv_winprobe count " + image + " failed");
  return std::stoi(Value(ParseLines(o.out), "count"));
}

void WinePrefix::Enter(const std::string& title, int count, const std::string& display) const {
  const Outcome o = Run({GV_WINPROBE, "enter", title, std::to_string(count)}, display);
  if (o.code != 0) Fail("gv_winprobe enter " + title + " failed with " + std::to_string(o.code.value_or(-1)));
}

MemoryCounters WinePrefix::Memory(unsigned long pid) const {
  // The pid is the one Windows programs see, as in WindowInfo::pid, not the Linux process's. No
  // window is involved, so no display is given.
  const Outcome o = Run({GV_WINPROBE, "memory", std::to_string(pid)}, "");
  if (o.code != 0) Fail("gv_winprobe memory " + std::to_string(pid) + " failed: " + o.out);
  const auto v = ParseLines(o.out);
  return {.private_usage = std::stoull(Value(v, "private")),
          .committed_private = std::stoull(Value(v, "committedprivate")),
          .working_set = std::stoull(Value(v, "workingset")),
          .peak_working_set = std::stoull(Value(v, "peakworkingset"))};
}

std::vector<AccessibleNode> WinePrefix::Accessible(const std::string& title,
                                                   const std::string& display) const {
  const Outcome o = Run({GV_WINACCESS, "tree", title}, display);
  if (o.code == 2) return {};
  if (o.code != 0) Fail("gv_winaccess tree " + title + " failed: " + o.out);
  const auto v = ParseLines(o.out);
  std::vector<AccessibleNode> nodes;
  const auto [first, last] = v.equal_range("node");
  // The tree comes back as a flat list in the order printed; each node's depth tells how it is
  // nested.
  for (auto it = first; it != last; ++it) nodes.push_back(ParseNode(it->second));
  return nodes;
}

unsigned long WinePrefix::DoDefaultAction(const std::string& title, const std::string& class_name,
                                          const std::string& display) const {
  const Outcome o = Run({GV_WINACCESS, "press", title, class_name}, display);
  if (o.code != 0) Fail("gv_winaccess press " + title + " " + class_name + " failed: " + o.out);
  // Exit code 0 only says that the action was tried. A failing HRESULT, such as 80020003, is
  // returned rather than thrown, so the caller has to check it.
  return std::stoul(Value(ParseLines(o.out), "pressed"), nullptr, 16);
}

void WinePrefix::Refuse(unsigned long pid) const {
  const Outcome o = Run({GV_WINPROBE, "refuse", std::to_string(pid)}, "");
  if (o.code != 0) Fail("gv_winprobe refuse " + std::to_string(pid) + ": the program has no refusal to arm");
}

fs::path CopyAs(const fs::path& program, const fs::path& dir, const std::string& name) {
  const fs::path copy = dir / name;
  // A real copy, not a link, that replaces an earlier file of that name. Only the program file
  // itself is copied, not what lies beside it.
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  return copy;
}

}  // namespace gvtest
