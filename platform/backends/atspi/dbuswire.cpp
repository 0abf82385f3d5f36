// D-Bus messages as bytes: the fixed header, the header fields, and the few body types the
// status client reads, each value aligned to its size as the format has it.
#include "platform/backends/atspi/dbuswire.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gv::atspi {

namespace {

constexpr std::size_t kMaxMessage = 128u << 20;  // the format's own limit

enum Field : std::uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSender = 7,
  kSignature = 8
};

class Writer {
 public:
  void Pad(std::size_t to) {
    while (out_.size() % to != 0) out_ += '\0';
  }
  void Byte(std::uint8_t b) { out_ += static_cast<char>(b); }
  void U32(std::uint32_t v) {
    Pad(4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void String(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
    out_ += '\0';
  }
  void Signature(std::string_view s) {
    Byte(static_cast<std::uint8_t>(s.size()));
    out_ += s;
    out_ += '\0';
  }
  void SetU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
  std::size_t Size() const { return out_.size(); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

bool IsBasic(char c) { return c != '\0' && std::strchr("ybnqiuxtdhsog", c) != nullptr; }

// Moves pos past one complete type of the signature; false where it is malformed: an unknown
// code, an empty struct, a dict entry outside an array or without a basic key and one value, or
// containers nested deeper than the format allows (32 arrays, 32 structs).
bool CompleteType(std::string_view sig, std::size_t& pos, int arrays, int structs) {
  if (pos >= sig.size()) return false;
  const char c = sig[pos++];
  if (IsBasic(c) || c == 'v') return true;
  if (c == 'a') {
    if (arrays >= 32) return false;
    if (pos < sig.size() && sig[pos] == '{') {
      if (structs >= 32 || ++pos >= sig.size() || !IsBasic(sig[pos++])) return false;
      if (!CompleteType(sig, pos, arrays + 1, structs + 1)) return false;
      return pos < sig.size() && sig[pos++] == '}';
    }
    return CompleteType(sig, pos, arrays + 1, structs);
  }
  if (c == '(') {
    if (structs >= 32 || pos >= sig.size() || sig[pos] == ')') return false;
    while (pos < sig.size() && sig[pos] != ')')
      if (!CompleteType(sig, pos, arrays, structs + 1)) return false;
    return pos++ < sig.size();
  }
  return false;
}

// A signature of any number of complete types (a message body's), or of exactly one (a
// variant's).
bool ValidSignature(std::string_view sig, bool single) {
  std::size_t pos = 0;
  if (single) return CompleteType(sig, pos, 0, 0) && pos == sig.size();
  while (pos < sig.size())
    if (!CompleteType(sig, pos, 0, 0)) return false;
  return true;
}

constexpr std::size_t kMaxArray = 64u << 20;  // the format's limit on an array's bytes
constexpr int kMaxDepth = 64;                 // containers and variants inside one another

// Reads values of one message, each at its alignment from the start of the bytes it is given.
// Any fault (a value past the end, a padding byte not zero, a string without its nul or with
// one inside, a signature or boolean the format does not allow) makes it fail for good: ok()
// turns false and every later read gives nothing.
class Reader {
 public:
  Reader(std::string_view bytes, bool swap) : bytes_(bytes), swap_(swap) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  void Seek(std::size_t at) { at_ = std::min(at, bytes_.size()); }
  void Fail() {
    ok_ = false;
    at_ = bytes_.size();
  }

  void Align(std::size_t to) {
    while (ok_ && at_ % to != 0) {
      if (at_ >= bytes_.size() || bytes_[at_] != '\0') return Fail();
      ++at_;
    }
  }
  std::uint8_t Byte() {
    if (!ok_ || at_ >= bytes_.size()) {
      Fail();
      return 0;
    }
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t U32() {
    Align(4);
    if (!Has(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b =
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + static_cast<std::size_t>(i)]));
      v |= b << (swap_ ? 8 * (3 - i) : 8 * i);
    }
    at_ += 4;
    return v;
  }
  bool Boolean() {
    const std::uint32_t v = U32();
    if (v > 1) Fail();
    return v == 1;
  }
  std::string_view String() { return Text(U32()); }
  std::string_view Signature() {
    const std::string_view sig = Text(Byte());
    if (!ValidSignature(sig, false)) Fail();
    return ok_ ? sig : std::string_view();
  }
  // A variant's signature: one complete type.
  std::string_view VariantSignature() {
    const std::string_view sig = Text(Byte());
    if (!ValidSignature(sig, true)) Fail();
    return ok_ ? sig : std::string_view();
  }
  // An array's length, aligned to its elements; gives where the array ends.
  std::size_t ArrayStart(char element) {
    const std::uint32_t length = U32();
    Align(AlignmentOf(element));
    if (!ok_ || length > kMaxArray || length > bytes_.size() - at_) {
      Fail();
      return at_;
    }
    return at_ + length;
  }
  // After an array's elements: they must end where its length said.
  void ArrayEnd(std::size_t end) {
    if (at_ != end) Fail();
  }

  // Moves past one value of the complete type that starts the (valid) signature at `pos`;
  // `pos` moves past the type.
  void Skip(std::string_view sig, std::size_t& pos, int depth = 0) {
    if (!ok_) return;
    if (pos >= sig.size() || depth > kMaxDepth) return Fail();
    const char c = sig[pos++];
    switch (c) {
      case 'y':
        Byte();
        return;
      case 'n':
      case 'q':
        Fixed(2);
        return;
      case 'b':
        Boolean();
        return;
      case 'i':
      case 'u':
      case 'h':
        U32();
        return;
      case 'x':
      case 't':
      case 'd':
        Fixed(8);
        return;
      case 's':
      case 'o':
        String();
        return;
      case 'g':
        Signature();
        return;
      case 'v': {
        const std::string_view inner = VariantSignature();
        std::size_t p = 0;
        if (ok_) Skip(inner, p, depth + 1);
        return;
      }
      case 'a': {
        if (pos >= sig.size()) return Fail();
        const std::size_t element = pos;
        const std::size_t end = ArrayStart(sig[element]);
        std::size_t after = element;
        SkipType(sig, after);
        // Every element of a valid signature takes at least one byte, so this ends.
        while (ok_ && at_ < end) {
          std::size_t p = element;
          Skip(sig, p, depth + 1);
        }
        ArrayEnd(end);
        pos = after;
        return;
      }
      case '(':
      case '{': {
        Align(8);
        const char close = c == '(' ? ')' : '}';
        while (ok_ && pos < sig.size() && sig[pos] != close) Skip(sig, pos, depth + 1);
        if (pos >= sig.size()) return Fail();
        ++pos;
        return;
      }
      default:
        return Fail();
    }
  }

  // Moves pos past one complete type of a valid signature, reading nothing.
  static void SkipType(std::string_view sig, std::size_t& pos) { CompleteType(sig, pos, 0, 0); }

  static std::size_t AlignmentOf(char c) {
    switch (c) {
      case 'n':
      case 'q':
        return 2;
      case 'b':
      case 'i':
      case 'u':
      case 'h':
      case 's':
      case 'o':
      case 'a':
        return 4;
      case 'x':
      case 't':
      case 'd':
      case '(':
      case '{':
        return 8;
      default:
        return 1;
    }
  }

 private:
  bool Has(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      Fail();
      return false;
    }
    return true;
  }
  void Fixed(std::size_t size) {
    Align(size);
    if (Has(size)) at_ += size;
  }
  // n bytes and the nul after them, with no nul among them.
  std::string_view Text(std::size_t n) {
    if (!Has(n) || n == bytes_.size() - at_ || bytes_[at_ + n] != '\0' ||
        std::memchr(bytes_.data() + at_, '\0', n) != nullptr) {
      Fail();
      return {};
    }
    const std::string_view s = bytes_.substr(at_, n);
    at_ += n + 1;
    return s;
  }

  std::string_view bytes_;
  bool swap_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void HeaderField(Writer& w, Field code, char type, std::string_view value) {
  w.Pad(8);
  w.Byte(code);
  w.Signature(std::string_view(&type, 1));
  if (type == 'g')
    w.Signature(value);
  else
    w.String(value);
}

// The body: top-level strings, an a{sv}'s booleans, an as's names; everything else skipped.
void ReadBody(Reader& r, std::string_view sig, WireMessage::Body& body) {
  for (std::size_t pos = 0; r.ok() && pos < sig.size();) {
    if (sig[pos] == 's') {
      body.strings.emplace_back(r.String());
      ++pos;
    } else if (sig.substr(pos).starts_with("a{sv}")) {
      const std::size_t end = r.ArrayStart('{');
      while (r.ok() && r.at() < end) {
        r.Align(8);
        std::string name(r.String());
        const std::string_view inner = r.VariantSignature();
        if (inner == "b") {
          const bool value = r.Boolean();
          if (r.ok()) body.properties.emplace_back(std::move(name), value);
        } else {
          std::size_t p = 0;
          r.Skip(inner, p, 1);
        }
      }
      r.ArrayEnd(end);
      pos += 5;
    } else if (sig.substr(pos).starts_with("as")) {
      const std::size_t end = r.ArrayStart('s');
      while (r.ok() && r.at() < end) body.invalidated.emplace_back(r.String());
      r.ArrayEnd(end);
      pos += 2;
    } else {
      r.Skip(sig, pos);
    }
  }
}

}  // namespace

std::string MarshalCall(const WireCall& call, std::uint32_t serial) {
  std::string signature(call.args.size(), 's');
  Writer body;
  for (const std::string& arg : call.args) body.String(arg);
  const std::string bodyBytes = body.Take();

  Writer w;
  w.Byte('l');
  w.Byte(static_cast<std::uint8_t>(WireType::Call));
  w.Byte(static_cast<std::uint8_t>((call.replyWanted ? 0 : 1) | (call.autoStart ? 0 : 2)));
  w.Byte(1);
  w.U32(static_cast<std::uint32_t>(bodyBytes.size()));
  w.U32(serial);
  w.U32(0);  // the fields' length, set below
  const std::size_t fieldsStart = w.Size();
  HeaderField(w, kPath, 'o', call.path);
  HeaderField(w, kInterface, 's', call.interface);
  HeaderField(w, kMember, 's', call.member);
  HeaderField(w, kDestination, 's', call.destination);
  if (!signature.empty()) HeaderField(w, kSignature, 'g', signature);
  w.SetU32(12, static_cast<std::uint32_t>(w.Size() - fieldsStart));
  w.Pad(8);
  std::string out = w.Take();
  out += bodyBytes;
  return out;
}

WireParse ParseMessage(std::string_view bytes, WireMessage& out) {
  if (bytes.size() < 16) return {WireParse::Incomplete, 0};
  if (bytes[0] != 'l' && bytes[0] != 'B') return {WireParse::Bad, 0};
  if (bytes[3] != 1) return {WireParse::Bad, 0};  // the protocol's only version
  const bool little = bytes[0] == 'l';
  constexpr bool hostLittle = std::endian::native == std::endian::little;
  const bool swap = little != hostLittle;
  Reader head(bytes.substr(0, 16), swap);
  head.Seek(4);
  const std::uint32_t bodyLength = head.U32();
  const std::uint32_t serial = head.U32();
  const std::uint32_t fieldsLength = head.U32();
  if (bodyLength > kMaxMessage || fieldsLength > kMaxArray) return {WireParse::Bad, 0};
  const std::size_t fieldsEnd = 16 + static_cast<std::size_t>(fieldsLength);
  const std::size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
  const std::size_t total = bodyStart + bodyLength;
  if (total > kMaxMessage) return {WireParse::Bad, 0};
  if (bytes.size() < total) return {WireParse::Incomplete, total};

  out = WireMessage{};
  out.type = static_cast<WireType>(static_cast<std::uint8_t>(bytes[1]));
  if (out.type == WireType::Invalid) return {WireParse::Bad, 0};
  out.serial = serial;
  // The header fields (an a{yv}), and the padding after them to the body, which is all zero.
  Reader r(bytes.substr(0, bodyStart), swap);
  r.Seek(16);
  bool signed_ = false;
  while (r.ok() && r.at() < fieldsEnd) {
    r.Align(8);
    const std::uint8_t code = r.Byte();
    const std::string_view type = r.VariantSignature();
    if (type == "s" && (code == kInterface || code == kMember || code == kSender)) {
      (code == kInterface ? out.interface : code == kMember ? out.member : out.sender) = r.String();
    } else if (type == "u" && code == kReplySerial) {
      out.replySerial = r.U32();
    } else if (type == "g" && code == kSignature) {
      out.signature = r.Signature();
      signed_ = true;
    } else {
      std::size_t p = 0;
      r.Skip(type, p, 1);
    }
  }
  r.ArrayEnd(fieldsEnd);
  r.Align(8);
  if (!r.ok()) return {WireParse::Bad, 0};
  if (bodyLength > 0 && !signed_) return {WireParse::Bad, 0};
  // The body's values are aligned from its own start, which is itself aligned to 8, and they
  // fill it exactly.
  Reader b(bytes.substr(bodyStart, bodyLength), swap);
  ReadBody(b, out.signature, out.body);
  if (!b.ok() || b.at() != bodyLength) return {WireParse::Bad, 0};
  return {WireParse::Complete, total};
}

std::string EscapeAddressValue(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
        (c != '\0' && std::strchr("-_/.\\*", c) != nullptr)) {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::optional<std::string> UnescapeAddressValue(std::string_view value) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int hi = digit(value[i + 1]), lo = digit(value[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::vector<std::string> AddressEntries(std::string_view address) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at < address.size();) {
    const std::size_t end = std::min(address.find(';', at), address.size());
    if (end > at) entries.emplace_back(address.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

std::optional<UnixAddress> ParseUnixAddress(std::string_view entry) {
  if (!entry.starts_with("unix:")) return std::nullopt;
  UnixAddress address;
  for (std::string_view rest = entry.substr(5); !rest.empty();) {
    const std::size_t comma = std::min(rest.find(','), rest.size());
    const std::string_view pair = rest.substr(0, comma);
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, eq);
    std::optional<std::string> value = UnescapeAddressValue(pair.substr(eq + 1));
    if (!value) return std::nullopt;
    if (key == "path" || key == "abstract") {
      address.path = std::move(*value);
      address.abstract = key == "abstract";
    }
  }
  if (address.path.empty()) return std::nullopt;
  if (!address.abstract && address.path.find('\0') != std::string::npos) return std::nullopt;
  return address;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += hex[u >> 4];
    out += hex[u & 15];
  }
  return out;
}

}  // namespace gv::atspi
