// The system's font rule files as text: which can be read together in one document, and which
// only fine-tune the fonts of certain families.
#include "platform/backends/x11/rulefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace gv::x11 {

namespace {

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

std::size_t SkipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
    ++at;
  return at;
}

// Whether only white space and comments are left of text from at.
bool OnlyComments(std::string_view text, std::size_t at) {
  for (at = SkipSpace(text, at); at < text.size(); at = SkipSpace(text, at)) {
    if (!StartsWith(text, at, "<!--")) return false;
    const std::size_t end = text.find("-->", at + 4);
    if (end == std::string_view::npos) return false;
    at = end + 3;
  }
  return true;
}

struct CloseFd {
  void operator()(const int* fd) const { close(*fd); }
};

// A file's bytes, if it is a regular file of at most a megabyte that reads whole.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::unique_ptr<const int, CloseFd> closer{&fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

// The value of an attribute in an element's opening tag (from just after its name to its '>'),
// nothing if the tag has no such attribute, and false in *wellFormed where the tag is not of the
// plain form name="value" (or 'value') with blanks between.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name, bool* wellFormed) {
  std::optional<std::string_view> found;
  for (std::size_t at = SkipSpace(tag, 0); at < tag.size(); at = SkipSpace(tag, at)) {
    const std::size_t equals = tag.find('=', at);
    if (equals == std::string_view::npos || equals + 1 >= tag.size()) return *wellFormed = false, found;
    const char quote = tag[equals + 1];
    const std::size_t end = tag.find(quote, equals + 2);
    if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return *wellFormed = false, found;
    if (tag.substr(at, equals - at) == name) found = tag.substr(equals + 2, end - equals - 2);
    at = end + 1;
  }
  return found;
}

// The first test of a <match> element's contents that a font passes only where one of a
// property's values equals a constant: a <test> of one property, as any of its values (qual
// "any"), by equality, of the font (target "font" or "default"), against one plain <string>,
// <bool>, <int> or <double>.
std::optional<FontTest> TestOf(std::string_view body) {
  for (std::size_t at = body.find("<test"); at != std::string_view::npos; at = body.find("<test", at + 5)) {
    const std::size_t close = body.find('>', at);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view tag = body.substr(at + 5, close - at - 5);
    if (tag.empty() || (tag[0] != ' ' && tag[0] != '\t' && tag[0] != '\n')) continue;
    bool wellFormed = true;
    const auto value = [&](std::string_view name) { return Attribute(tag, name, &wellFormed); };
    const auto name = value("name"), qual = value("qual"), compare = value("compare"),
               target = value("target");
    if (!wellFormed || !name || name->empty() || (qual && *qual != "any") || (compare && *compare != "eq") ||
        (target && *target != "font" && *target != "default"))
      continue;
    const std::size_t inner = SkipSpace(body, close + 1);
    struct Constant {
      std::string_view open, shut;
      FontTest::Kind kind;
    };
    static constexpr Constant kinds[] = {{"<string>", "</string>", FontTest::Kind::Text},
                                         {"<bool>", "</bool>", FontTest::Kind::Truth},
                                         {"<int>", "</int>", FontTest::Kind::Number},
                                         {"<double>", "</double>", FontTest::Kind::Number}};
    for (const auto& [open, shut, kind] : kinds) {
      if (!StartsWith(body, inner, open)) continue;
      const std::size_t from = inner + open.size(), end = body.find(shut, from);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view constant = body.substr(from, end - from);
      const bool plain = constant.find_first_of("<&") == std::string_view::npos &&
                         (kind != FontTest::Kind::Truth || constant == "true" || constant == "false") &&
                         StartsWith(body, SkipSpace(body, end + shut.size()), "</test>");
      if (plain) return FontTest{std::string(*name), kind, std::string(constant)};
    }
  }
  return std::nullopt;
}

}  // namespace

// What a rule file holds inside its <fontconfig> element, when the file is in the plain form of
// the system's rule files: before that element only an XML declaration without another encoding
// than UTF-8, comments and a document type without declarations of its own; after it, comments.
// Such contents can be read together with other files' in one document, which fontconfig parses
// once instead of once for each file. Nothing for anything else, and for contents that depend on
// where the file is (inclusions, directories relative to it): that file is read on its own.
std::optional<std::string> RuleContents(const std::string& path) {
  const std::optional<std::string> read = ReadSmallFile(path);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  std::size_t at = 0;
  for (;;) {
    at = SkipSpace(text, at);
    std::size_t end = std::string::npos;
    if (StartsWith(text, at, "<?xml")) {
      end = text.find("?>", at);
      if (end == std::string::npos) return std::nullopt;
      const std::string_view declaration = std::string_view(text).substr(at, end - at);
      if (declaration.find("encoding") != std::string_view::npos &&
          declaration.find("UTF-8") == std::string_view::npos &&
          declaration.find("utf-8") == std::string_view::npos)
        return std::nullopt;
      at = end + 2;
    } else if (StartsWith(text, at, "<!--")) {
      end = text.find("-->", at + 4);
      if (end == std::string::npos) return std::nullopt;
      at = end + 3;
    } else if (StartsWith(text, at, "<!DOCTYPE")) {
      end = text.find_first_of(">[", at);
      if (end == std::string::npos || text[end] == '[') return std::nullopt;
      at = end + 1;
    } else {
      break;
    }
  }
  constexpr std::string_view open = "<fontconfig>", close = "</fontconfig>";
  if (!StartsWith(text, at, open)) return std::nullopt;
  at += open.size();
  const std::size_t end = text.rfind(close);
  if (end == std::string::npos || end < at || !OnlyComments(text, end + close.size())) return std::nullopt;
  std::string contents = text.substr(at, end - at);
  for (const std::string_view where : {"<include", "relative", "<fontconfig"})
    if (contents.find(where) != std::string::npos) return std::nullopt;
  return contents;
}

// Nothing but comments, descriptions and matches on the font found (target "font") that each
// hold a test (TestOf). Such rules change nothing of a font that fails their tests, nor what is
// matched.
bool OnlyTunesSomeFonts(std::string_view contents, std::vector<FontTest>& tests) {
  std::vector<FontTest> found;
  for (std::size_t at = SkipSpace(contents, 0); at < contents.size(); at = SkipSpace(contents, at)) {
    std::size_t end = std::string_view::npos;
    if (StartsWith(contents, at, "<!--")) {
      end = contents.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (StartsWith(contents, at, "<description")) {
      end = contents.find("</description>", at);
      if (end == std::string_view::npos ||
          contents.substr(at + 1, end - at - 1).find('<') != std::string_view::npos)
        return false;
      at = end + 14;
    } else if (StartsWith(contents, at, "<match")) {
      const std::size_t close = contents.find('>', at);
      end = contents.find("</match>", at);
      if (close == std::string_view::npos || end == std::string_view::npos || close > end) return false;
      bool wellFormed = true;
      const std::string_view tag = contents.substr(at + 6, close - at - 6);
      if (tag.empty() || Attribute(tag, "target", &wellFormed) != "font" || !wellFormed) return false;
      const std::string_view body = contents.substr(close + 1, end - close - 1);
      if (body.find("<!") != std::string_view::npos) return false;  // comments, sections: read it
      std::optional<FontTest> test = TestOf(body);
      if (!test) return false;
      found.push_back(std::move(*test));
      at = end + 8;
    } else {
      return false;
    }
  }
  if (found.empty()) return false;
  tests.insert(tests.end(), found.begin(), found.end());
  return true;
}

std::optional<std::vector<std::string>> EditedProperties(std::string_view contents) {
  std::vector<std::string> names;
  for (std::size_t at = contents.find("<edit"); at != std::string_view::npos;
       at = contents.find("<edit", at + 5)) {
    const std::size_t close = contents.find('>', at);
    if (close == std::string_view::npos) return std::nullopt;
    bool wellFormed = true;
    const std::string_view tag = contents.substr(at + 5, close - at - 5);
    const std::optional<std::string_view> name = Attribute(tag, "name", &wellFormed);
    if (!wellFormed || !name) return std::nullopt;
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace gv::x11
