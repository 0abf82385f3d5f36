// Bytes of a D-Bus message as a bus sends them, little-endian, each value aligned from the
// start of the message: for the tests that play a bus or feed the status client by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gvtest {

struct DbusBytes {
  std::string s;
  DbusBytes& Pad(std::size_t to) {
    while (s.size() % to != 0) s += '\0';
    return *this;
  }
  DbusBytes& Byte(char b) {
    s += b;
    return *this;
  }
  DbusBytes& U32(std::uint32_t v) {
    Pad(4);
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return *this;
  }
  DbusBytes& Str(std::string_view v) {
    U32(static_cast<std::uint32_t>(v.size()));
    s += v;
    s += '\0';
    return *this;
  }
  DbusBytes& Sig(std::string_view v) {
    s += static_cast<char>(v.size());
    s += v;
    s += '\0';
    return *this;
  }
  DbusBytes& Raw(std::string_view v) {
    s += v;
    return *this;
  }
};

}  // namespace gvtest
