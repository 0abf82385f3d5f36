// Fuzz target: the status client's reader of what the session bus sends and of the bus address
// the session publishes. Every input must end in a message, a wait for more bytes, or a clear
// refusal; and what the reader takes must agree with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/backends/atspi/dbuswire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The bytes as they come from the socket: one message after another, as the client takes them.
  for (std::string_view rest = bytes;;) {
    gv::atspi::WireMessage message;
    const gv::atspi::WireParse parsed = gv::atspi::ParseMessage(rest, message);
    if (parsed.status != gv::atspi::WireParse::Complete) {
      if (parsed.status == gv::atspi::WireParse::Incomplete && parsed.length != 0 &&
          parsed.length <= rest.size())
        std::abort();  // it asked for bytes it already has
      break;
    }
    if (parsed.length == 0 || parsed.length > rest.size()) std::abort();
    // A complete message reads the same from exactly its own bytes, and any prefix of it is
    // incomplete, never taken as something else.
    gv::atspi::WireMessage again;
    if (gv::atspi::ParseMessage(rest.substr(0, parsed.length), again).status !=
        gv::atspi::WireParse::Complete)
      std::abort();
    if (gv::atspi::ParseMessage(rest.substr(0, parsed.length - 1), again).status !=
        gv::atspi::WireParse::Incomplete)
      std::abort();
    rest.remove_prefix(parsed.length);
  }

  // The same bytes as a published bus address.
  for (const std::string& entry : gv::atspi::AddressEntries(bytes)) {
    if (const auto address = gv::atspi::ParseUnixAddress(entry)) {
      if (address->path.empty()) std::abort();
      // What the address names escapes back to a value that names the same.
      if (gv::atspi::UnescapeAddressValue(gv::atspi::EscapeAddressValue(address->path)) != address->path)
        std::abort();
    }
  }
  return 0;
}
