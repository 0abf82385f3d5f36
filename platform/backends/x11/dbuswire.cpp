// D-Bus messages as bytes: the fixed header, the header fields, and the few body types the
// status client reads, each value aligned to its size as the format has it.
#include "platform/backends/x11/dbuswire.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gv::x11 {

namespace {

constexpr std::size_t kMaxMessage = 128u << 20;  // the format's own limit

// These numbers go on the wire as they are, so they can't be renumbered.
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

// Builds bytes in little-endian order on any host. Padding is counted from the start of the
// buffer, so each Writer must begin at a place that is a multiple of 8 in the final message.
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
  // Unlike String, the length is a single byte with no padding before it, so at most 255
  // characters fit.
  void Signature(std::string_view s) {
    Byte(static_cast<std::uint8_t>(s.size()));
    out_ += s;
    out_ += '\0';
  }
  // Overwrites four bytes already written, without padding or growing; the caller gives an aligned
  // offset.
  void SetU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
  std::size_t Size() const { return out_.size(); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads values of one message, each at its alignment from the message's start.
class Reader {
 public:
  // With swap false the first byte of a number is its lowest, with true its highest: 01 00 00 00
  // reads as 1 or as 16777216. The views handed out point into bytes, which must outlive them.
  Reader(std::string_view bytes, bool swap) : bytes_(bytes), swap_(swap) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  void Seek(std::size_t at) { at_ = at; }

  // Rounds up: from 5, Align(4) goes to 8, and from 8 it stays. A boundary past the end fails the
  // reader and leaves it at the end.
  void Align(std::size_t to) {
    const std::size_t next = (at_ + to - 1) / to * to;
    if (next > bytes_.size()) ok_ = false;
    at_ = std::min(next, bytes_.size());
  }
  std::uint8_t Byte() {
    if (at_ + 1 > bytes_.size()) return Fail();
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t U32() {
    Align(4);
    if (at_ + 4 > bytes_.size()) return Fail();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b =
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + static_cast<std::size_t>(i)]));
      v |= b << (swap_ ? 8 * (3 - i) : 8 * i);
    }
    at_ += 4;
    return v;
  }
  std::string_view Bytes(std::size_t n) {
    // The terminator isn't part of n but must be inside the message and be zero, so "hi" with
    // length 2 moves the reader by 3.
    if (at_ + n + 1 > bytes_.size() || bytes_[at_ + n] != '\0') {
      Fail();
      return {};
    }
    const std::string_view s = bytes_.substr(at_, n);
    at_ += n + 1;
    return s;
  }
  std::string_view String() { return Bytes(U32()); }
  std::string_view Signature() { return Bytes(Byte()); }

  // Moves past one value of the complete type that starts signature at `pos`; `pos` moves past
  // the type. Depth bounds what a malformed message can nest.
  void Skip(std::string_view sig, std::size_t& pos, int depth = 0) {
    if (pos >= sig.size() || depth > 64) {
      Fail();
      return;
    }
    const char c = sig[pos++];
    switch (c) {
      case 'y':
        Byte();
        return;
      case 'n':
      case 'q':
        Align(2);
        Advance(2);
        return;
      case 'b':
      case 'i':
      case 'u':
      case 'h':
        // All four are four bytes on the wire, booleans too.
        U32();
        return;
      case 'x':
      case 't':
      case 'd':
        Align(8);
        Advance(8);
        return;
      case 's':
      case 'o':
        String();
        return;
      case 'g':
        Signature();
        return;
      case 'v': {
        // A variant carries its own signature, so its value is skipped by that one and pos in the
        // outer signature doesn't move.
        const std::string_view inner = Signature();
        std::size_t p = 0;
        Skip(inner, p, depth + 1);
        return;
      }
      case 'a': {
        const std::uint32_t length = U32();
        const std::size_t element = pos;
        std::size_t after = pos;
        // Finds the end of the element type from the signature alone, since an empty array has no
        // element to walk through.
        SkipType(sig, after, depth + 1);
        // The array's length leaves out the padding before the first element, so end is computed
        // after aligning. The padding is there even when the array is empty.
        Align(AlignmentOf(sig[element]));
        const std::size_t end = at_ + length;
        if (length > kMaxMessage || end > bytes_.size()) {
          Fail();
          return;
        }
        while (ok_ && at_ < end) {
          // Each element starts again at the same place in the signature; pos itself moves on only
          // once the array is done.
          std::size_t p = element;
          Skip(sig, p, depth + 1);
        }
        pos = after;
        return;
      }
      case '(':
      case '{': {
        Align(8);
        const char close = c == '(' ? ')' : '}';
        while (ok_ && pos < sig.size() && sig[pos] != close) Skip(sig, pos, depth + 1);
        if (pos >= sig.size()) Fail();
        ++pos;
        return;
      }
      default:
        Fail();
        return;
    }
  }

  // Moves pos past one complete type of the signature, reading nothing.
  void SkipType(std::string_view sig, std::size_t& pos, int depth) {
    if (pos >= sig.size() || depth > 64) {
      Fail();
      return;
    }
    const char c = sig[pos++];
    if (c == 'a') {
      SkipType(sig, pos, depth + 1);
    } else if (c == '(' || c == '{') {
      const char close = c == '(' ? ')' : '}';
      while (ok_ && pos < sig.size() && sig[pos] != close) SkipType(sig, pos, depth + 1);
      if (pos >= sig.size()) Fail();
      ++pos;
    }
  }

  // Strings, paths and arrays give 4 because they start with a four-byte length. Bytes, signatures
  // and variants fall to 1, as does an unknown letter.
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
  // Failure sticks: ok_ is never set again, and standing at the end makes further reads fail and
  // stops loops that compare at_ with an end. Callers can therefore read several values and test
  // ok() once. The 0 is there for Byte and U32 to return.
  std::uint8_t Fail() {
    ok_ = false;
    at_ = bytes_.size();
    return 0;
  }
  void Advance(std::size_t n) {
    if (at_ + n > bytes_.size()) {
      Fail();
      return;
    }
    at_ += n;
  }

  std::string_view bytes_;
  bool swap_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// One entry of the header's array: a structure, hence the padding to 8, of a code and a variant.
// The padding comes before and never after, so the last field's end is the end of the array.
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
  // For "sa{sv}as", the signature of PropertiesChanged, the string goes to strings, the boolean
  // entries to properties and the last array to invalidated. An empty signature reads nothing.
  for (std::size_t pos = 0; r.ok() && pos < sig.size();) {
    if (sig[pos] == 's') {
      body.strings.emplace_back(r.String());
      ++pos;
    } else if (sig.substr(pos).starts_with("a{sv}")) {
      const std::uint32_t length = r.U32();
      // Entries are aligned to 8 and the length doesn't count the padding before the first. The
      // array of names below needs no such step: its strings are aligned to 4, where the length
      // already ends.
      r.Align(8);
      const std::size_t end = r.at() + length;
      while (r.ok() && r.at() < end) {
        r.Align(8);
        const std::string name(r.String());
        const std::string_view inner = r.Signature();
        if (inner == "b") {
          body.properties.emplace_back(name, r.U32() != 0);
        } else {
          // A property that isn't boolean still has to be walked past, or the next name would be
          // read from the middle of its value.
          std::size_t p = 0;
          r.Skip(inner, p);
        }
      }
      pos += 5;
    } else if (sig.substr(pos).starts_with("as")) {
      const std::uint32_t length = r.U32();
      const std::size_t end = r.at() + length;
      while (r.ok() && r.at() < end) body.invalidated.emplace_back(r.String());
      pos += 2;
    } else {
      r.Skip(sig, pos);
    }
  }
}

}  // namespace

// Arguments are all strings, so the signature is one s for each. The body is built apart because
// its size comes early in the header; its alignment still holds, as the header is padded to 8. The
// reply will name this serial, which the format doesn't allow to be 0.
std::string MarshalCall(const WireCall& call, std::uint32_t serial) {
  std::string signature(call.args.size(), 's');
  Writer body;
  for (const std::string& arg : call.args) body.String(arg);
  const std::string bodyBytes = body.Take();

  Writer w;
  w.Byte('l');
  w.Byte(static_cast<std::uint8_t>(WireType::Call));
  // The flags are negative: 1 says no reply is expected, 2 says don't start the service. A call
  // that wants a reply but no start gives 2.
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
  // The length sits at 12, after four single bytes, the body's size and the serial. It is set
  // before the final padding, which it must not count.
  w.SetU32(12, static_cast<std::uint32_t>(w.Size() - fieldsStart));
  w.Pad(8);
  std::string out = w.Take();
  out += bodyBytes;
  return out;
}

// Incomplete asks for more bytes and leaves out untouched; Complete gives the number of bytes this
// message took, and more may follow it. After Bad, out may be partly filled and shouldn't be used.
WireParse ParseMessage(std::string_view bytes, WireMessage& out) {
  if (bytes.size() < 16) return {WireParse::Incomplete, 0};
  if (bytes[0] != 'l' && bytes[0] != 'B') return {WireParse::Bad, 0};
  const bool little = bytes[0] == 'l';
  constexpr bool hostLittle = std::endian::native == std::endian::little;
  Reader head(bytes.substr(0, 16), little != hostLittle);
  head.Seek(4);
  const std::uint32_t bodyLength = head.U32();
  const std::uint32_t serial = head.U32();
  const std::uint32_t fieldsLength = head.U32();
  // Each length is checked alone before they are added, so the sum can't wrap even where size_t
  // has 32 bits.
  if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) return {WireParse::Bad, 0};
  // Rounds the header up to 8: with 109 bytes of fields, (16 + 109 + 7) / 8 * 8 is 128, so the
  // body starts after 3 bytes of padding.
  const std::size_t bodyStart = (16 + static_cast<std::size_t>(fieldsLength) + 7) / 8 * 8;
  const std::size_t total = bodyStart + bodyLength;
  if (total > kMaxMessage) return {WireParse::Bad, 0};
  if (bytes.size() < total) return {WireParse::Incomplete, 0};

  out = WireMessage{};
  out.type = static_cast<WireType>(static_cast<std::uint8_t>(bytes[1]));
  out.serial = serial;
  // Starts at the message's first byte, not at the fields, so that offsets and alignment agree,
  // and ends before the padding.
  Reader r(bytes.substr(0, 16 + fieldsLength), little != hostLittle);
  r.Seek(16);
  while (r.ok() && r.at() < 16 + fieldsLength) {
    r.Align(8);
    const std::uint8_t code = r.Byte();
    const std::string_view type = r.Signature();
    // Code and type must both fit; a known code with another type is skipped like an unknown
    // field.
    if (type == "s" && (code == kInterface || code == kMember)) {
      (code == kInterface ? out.interface : out.member) = r.String();
    } else if (type == "u" && code == kReplySerial) {
      out.replySerial = r.U32();
    } else if (type == "g" && code == kSignature) {
      out.signature = r.Signature();
    } else {
      std::size_t p = 0;
      r.Skip(type, p);
    }
  }
  if (!r.ok()) return {WireParse::Bad, 0};
  // The body's values are aligned from its own start, which is itself aligned to 8.
  Reader b(bytes.substr(bodyStart, bodyLength), little != hostLittle);
  ReadBody(b, out.signature, out.body);
  if (!b.ok()) return {WireParse::Bad, 0};
  return {WireParse::Complete, total};
}

std::string EscapeAddressValue(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    // "/tmp/a b" becomes "/tmp/a%20b". The zero byte is tested apart because strchr would find it
    // as the end of its list.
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
    // Both digits must be there: "%20" passes, while "%2" or a lone % gives no value at all and
    // not a partial one.
    if (i + 2 >= value.size()) return std::nullopt;
    const int hi = digit(value[i + 1]), lo = digit(value[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Unsigned first, or a byte above 127 could give a negative index. "10" comes out as "3130".
    const auto u = static_cast<unsigned char>(c);
    out += hex[u >> 4];
    out += hex[u & 15];
  }
  return out;
}

}  // namespace gv::x11
