// The stored-description reader. The text is a tree of components:
//
//   # comment to the end of the line
//   Form1: TForm1 {
//     Caption = 'It''s a form'     (a string; '' is one quote)
//     Left = -12                   (an integer, 64-bit)
//     Color = clBtnFace            (an identifier)
//     Font.Style = [fsBold, fsItalic]
//     Picture.Data = @PHOTO        (the bytes of an embedded resource)
//     Button1: TButton {           (a nested component: name, class, body)
//       OnClick = Button1Click     (an event bound to a method of the root)
//     }
//   }
//
// Line breaks are whitespace; every error names the line it was found on. Whatever the input,
// the reader only ever fails with EReadError (or EClassNotFound): nesting is limited, so is
// every number, and every piece of text must be closed before the end.

#include "platform/classes/reader.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/classes/resources.h"

namespace gv {

// ---------------------------------------------------------------------------------------------
// Published members

TPublishedMembers& TPublishedMembers::Field(std::string name, FieldSetter setter) {
  for (auto& [n, s] : fields_)
    if (n == name) {
      s = std::move(setter);
      return *this;
    }
  fields_.emplace_back(std::move(name), std::move(setter));
  return *this;
}

TPublishedMembers& TPublishedMembers::Method(std::string name, MethodBinder binder) {
  for (auto& [n, b] : methods_)
    if (n == name) {
      b = std::move(binder);
      return *this;
    }
  methods_.emplace_back(std::move(name), std::move(binder));
  return *this;
}

const TPublishedMembers::FieldSetter* TPublishedMembers::FindField(std::string_view name) const {
  for (const auto& [n, s] : fields_)
    if (n == name) return &s;
  return nullptr;
}

const TPublishedMembers::MethodBinder* TPublishedMembers::FindMethod(std::string_view name) const {
  for (const auto& [n, b] : methods_)
    if (n == name) return &b;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The reader

namespace {

// Deep enough for any real window, shallow enough that the recursion stays small.
constexpr int kMaxDepth = 32;
// Words quoted in messages are cut to this length so that hostile input cannot make them huge.
constexpr std::size_t kMaxQuoted = 40;

std::string Shorten(std::string_view word) {
  if (word.size() <= kMaxQuoted) return std::string(word);
  return std::string(word.substr(0, kMaxQuoted)) + "...";
}

std::string AtLine(int line, std::string_view message) {
  return "Line " + std::to_string(line) + ": " + std::string(message);
}

[[noreturn]] void Fail(int line, std::string_view message) { throw EReadError(AtLine(line, message)); }

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

std::string DescribeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u > 0x20 && u < 0x7F) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[u >> 4] + kHex[u & 0xF];
}

struct Token {
  enum class Type { End, Name, Integer, String, Symbol };
  Type type = Type::End;
  std::string_view source;  // the token as written
  std::string text;         // Name: the name; String: the decoded text
  std::int64_t integer = 0;
  int line = 1;

  bool Is(char symbol) const { return type == Type::Symbol && source[0] == symbol; }
  bool IsDotted() const { return source.find('.') != std::string_view::npos; }
  std::string Describe() const {
    switch (type) {
      case Type::End:
        return "the end of the text";
      case Type::Symbol:
        return "'" + std::string(source) + "'";
      default:
        return Shorten(source);
    }
  }
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    SkipBlanks();
    Token t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    const std::size_t start = pos_;
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      ReadName(t);
    } else if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(At(pos_ + 1)))) {
      ReadInteger(t);
    } else if (c == '\'') {
      ReadString(t);
    } else if (std::string_view(":{}=[],@").find(c) != std::string_view::npos) {
      t.type = Token::Type::Symbol;
      ++pos_;
    } else {
      Fail(line_, "Invalid character " + DescribeChar(c));
    }
    t.source = text_.substr(start, pos_ - start);
    return t;
  }

 private:
  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // A name, or a dotted path of names ("Font.Height").
  void ReadName(Token& t) {
    const std::size_t start = pos_;
    for (;;) {
      while (IsNameChar(At(pos_))) ++pos_;
      if (At(pos_) != '.') break;
      ++pos_;
      if (!IsNameStart(At(pos_))) Fail(line_, "Invalid name " + Shorten(text_.substr(start, pos_ - start)));
    }
    t.type = Token::Type::Name;
    t.text = std::string(text_.substr(start, pos_ - start));
  }

  void ReadInteger(Token& t) {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
    // Accumulate the magnitude unsigned, so that the most negative value fits too.
    const std::uint64_t limit = negative
                                    ? std::uint64_t{1} << 63
                                    : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    bool overflow = false;
    while (IsDigit(At(pos_))) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (magnitude > (limit - digit) / 10)
        overflow = true;
      else
        magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    if (IsNameChar(At(pos_)) || At(pos_) == '.') {
      while (IsNameChar(At(pos_)) || At(pos_) == '.') ++pos_;
      Fail(line_, "Invalid number " + Shorten(text_.substr(start, pos_ - start)));
    }
    if (overflow) Fail(line_, "Integer " + Shorten(text_.substr(start, pos_ - start)) + " is out of range");
    t.type = Token::Type::Integer;
    if (!negative)
      t.integer = static_cast<std::int64_t>(magnitude);
    else if (magnitude == std::uint64_t{1} << 63)
      t.integer = std::numeric_limits<std::int64_t>::min();
    else
      t.integer = -static_cast<std::int64_t>(magnitude);
  }

  // 'text' on one line, '' standing for one quote.
  void ReadString(Token& t) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
        Fail(line_, "Unterminated string");
      const char c = text_[pos_];
      if (c == '\'') {
        if (At(pos_ + 1) != '\'') break;
        t.text += '\'';
        pos_ += 2;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        Fail(line_, "Invalid character " + DescribeChar(c) + " in string");
      t.text += c;
      ++pos_;
    }
    ++pos_;
    t.type = Token::Type::String;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Runs a call into a component and puts the line in front of the message of any read error it
// raises, keeping the exception's class. Other failures (a picture the decoder rejects) are the
// component's own and pass unchanged.
template <class F>
decltype(auto) OnLine(int line, F&& call) {
  try {
    return call();
  } catch (const EClassNotFound& e) {
    throw EClassNotFound(AtLine(line, e.Message()));
  } catch (const EReadError& e) {
    throw EReadError(AtLine(line, e.Message()));
  }
}

bool IsEventName(std::string_view name) {
  return name.size() > 2 && name.starts_with("On") && name[2] >= 'A' && name[2] <= 'Z';
}

class Reader {
 public:
  Reader(std::string_view text, TComponent& root, const TPublishedMembers& published)
      : lexer_(text), root_(root), published_(published) {
    Advance();
  }

  void Read() {
    const Token name = ExpectName("a component name");
    Expect(':');
    const Token cls = ExpectName("a class name");
    if (cls.text != published_.ClassName())
      Fail(cls.line, "Root class " + Shorten(cls.text) + " is not " + published_.ClassName());
    Expect('{');
    OnLine(name.line, [&] { root_.SetName(name.text); });
    ReadBody(root_, name.text, 1);
    if (token_.type != Token::Type::End)
      Fail(token_.line, "Unexpected " + token_.Describe() + " after the end of " + name.text);
    for (TComponent* c : created_) c->Loaded();
    root_.Loaded();
  }

 private:
  void Advance() { token_ = lexer_.Next(); }

  [[noreturn]] void Expected(std::string_view what) const {
    Fail(token_.line, "Expected " + std::string(what) + " but found " + token_.Describe());
  }

  void Expect(char symbol) {
    if (!token_.Is(symbol)) Expected(std::string("'") + symbol + "'");
    Advance();
  }

  // A single name, no dots.
  Token ExpectName(std::string_view what) {
    if (token_.type != Token::Type::Name) Expected(what);
    if (token_.IsDotted())
      Fail(token_.line, "Invalid " + std::string(what.substr(2)) + " " + token_.Describe());
    Token t = std::move(token_);
    Advance();
    return t;
  }

  // Properties and nested components up to and including the closing brace.
  void ReadBody(TComponent& component, const std::string& name, int depth) {
    for (;;) {
      if (token_.Is('}')) {
        Advance();
        return;
      }
      if (token_.type == Token::Type::End) Fail(token_.line, "Missing '}' at the end of " + name);
      if (token_.type != Token::Type::Name) Expected("a property or component name");
      Token member = std::move(token_);
      Advance();
      if (token_.Is('=')) {
        Advance();
        ReadProperty(component, member);
      } else if (token_.Is(':')) {
        Advance();
        ReadChild(component, member, depth + 1);
      } else {
        Expected("'=' or ':' after " + Shorten(member.text));
      }
    }
  }

  void ReadChild(TComponent& parent, const Token& name, int depth) {
    if (name.IsDotted()) Fail(name.line, "Invalid component name " + name.Describe());
    if (depth > kMaxDepth) Fail(name.line, "Component " + Shorten(name.text) + " is nested too deeply");
    const Token cls = ExpectName("a class name");
    Expect('{');
    if (root_.FindComponent(name.text) != nullptr)
      Fail(name.line, "Duplicate component name " + Shorten(name.text));
    const TComponentFactory factory = FindComponentClass(cls.text);
    if (factory == nullptr)
      throw EClassNotFound(AtLine(cls.line, "Class " + Shorten(cls.text) + " not found"));
    TComponent* component = OnLine(name.line, [&] { return factory(&root_); });
    if (component == nullptr) Fail(cls.line, "Class " + cls.text + " could not be created");
    created_.push_back(component);
    OnLine(name.line, [&] {
      component->SetParentComponent(&parent);
      component->SetName(name.text);
    });
    ReadBody(*component, name.text, depth);
    if (const auto* field = published_.FindField(name.text)) {
      try {
        (*field)(root_, component);
      } catch (const std::exception&) {
        Fail(name.line,
             "Field " + name.text + " of " + published_.ClassName() + " cannot hold a " + cls.text);
      }
    }
  }

  void ReadProperty(TComponent& component, const Token& name) {
    const TPropertyValue value = ReadValue(name);
    if (IsEventName(name.text) && value.kind == TPropertyValue::Kind::Identifier) {
      const auto* binder = published_.FindMethod(value.text);
      if (binder == nullptr)
        Fail(name.line, "Method " + Shorten(value.text) + " does not exist in " + published_.ClassName());
      OnLine(name.line, [&] { component.SetEvent(name.text, (*binder)(root_)); });
      return;
    }
    OnLine(name.line, [&] { component.SetProperty(name.text, value); });
  }

  TPropertyValue ReadValue(const Token& property) {
    TPropertyValue v;
    switch (token_.type) {
      case Token::Type::Integer:
        v.kind = TPropertyValue::Kind::Integer;
        v.integer = token_.integer;
        Advance();
        return v;
      case Token::Type::String:
        v.kind = TPropertyValue::Kind::String;
        v.text = std::move(token_.text);
        Advance();
        return v;
      case Token::Type::Name:
        v.kind = TPropertyValue::Kind::Identifier;
        v.text = ExpectName("a value").text;
        return v;
      default:
        break;
    }
    if (token_.Is('[')) {
      Advance();
      v.kind = TPropertyValue::Kind::Set;
      if (token_.Is(']')) {
        Advance();
        return v;
      }
      for (;;) {
        v.items.push_back(ExpectName("a set element").text);
        if (token_.Is(']')) break;
        if (!token_.Is(',')) Expected("',' or ']'");
        Advance();
      }
      Advance();
      return v;
    }
    if (token_.Is('@')) {
      Advance();
      const Token resource = ExpectName("a resource name");
      v.kind = TPropertyValue::Kind::Binary;
      v.binary = OnLine(resource.line, [&] { return FindResourceBytes(resource.text); });
      return v;
    }
    Expected("a value for " + Shorten(property.text));
  }

  Lexer lexer_;
  Token token_;
  TComponent& root_;
  const TPublishedMembers& published_;
  std::vector<TComponent*> created_;  // in the order of creation, for Loaded
};

}  // namespace

void ReadComponent(std::string_view text, TComponent& root, const TPublishedMembers& published) {
  Reader(text, root, published).Read();
}

}  // namespace gv
