// Inside the platform's backends only: the little of the D-Bus wire format the status client speaks:
// method calls with string arguments out; replies and signals in, their string arguments, the
// boolean values of a property dictionary (a{sv}) and a list of names (as) taken, the rest skipped.
// Also the escaping of bus addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gv::atspi {

enum class WireType : std::uint8_t { Invalid = 0, Call = 1, Return = 2, Error = 3, Signal = 4 };

struct WireCall {
  std::string destination, path, interface, member;
  std::vector<std::string> args;  // each a string
  bool autoStart = true;          // false: the bus must not start the destination to answer
  bool replyWanted = true;
};
// The call as bytes, in little-endian order.
std::string MarshalCall(const WireCall& call, std::uint32_t serial);

struct WireMessage {
  WireType type = WireType::Invalid;
  std::uint32_t serial = 0, replySerial = 0;
  std::string sender;  // the bus names the sender of every message it passes on
  std::string interface, member, signature;
  struct Body {
    std::vector<std::string> strings;                      // the top-level string arguments
    std::vector<std::pair<std::string, bool>> properties;  // the booleans of an a{sv}
    std::vector<std::string> invalidated;                  // the names of an as
  } body;
};

struct WireParse {
  enum Status { Complete, Incomplete, Bad } status = Incomplete;
  // Complete: the message's length. Incomplete: the length the message will have, once its
  // fixed header has come (0 before).
  std::size_t length = 0;
};
// Takes the first message of bytes, in either byte order. Bad for anything the format does not
// allow: the reader checks every length, padding byte, string and signature it passes.
WireParse ParseMessage(std::string_view bytes, WireMessage& out);

// A value of a bus address (a path), escaped as addresses have them, and back; nothing when
// an escape is malformed.
std::string EscapeAddressValue(std::string_view value);
std::optional<std::string> UnescapeAddressValue(std::string_view value);
// The entries of a bus address, which ';' separates, empty ones left out.
std::vector<std::string> AddressEntries(std::string_view address);
// The socket an entry names: "unix:path=FILE" or "unix:abstract=NAME"; nothing for any other
// transport, a malformed escape, no name, or a file name with a nul in it.
struct UnixAddress {
  std::string path;
  bool abstract = false;
};
std::optional<UnixAddress> ParseUnixAddress(std::string_view entry);
// Each byte as two lower-case hexadecimal digits, as the handshake names the user.
std::string HexOf(std::string_view bytes);

}  // namespace gv::atspi
