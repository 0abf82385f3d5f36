// Data files embedded in the program at build time, found by name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace gv {

struct TResourceEntry {
  std::string_view name;
  std::span<const std::byte> bytes;
};

// Defined by the resource library an executable links (see cmake/Resources.cmake).
std::span<const TResourceEntry> EmbeddedResources();

// The bytes of the embedded resource called name; EReadError naming it when there is none.
std::span<const std::byte> FindResourceBytes(std::string_view name);

}  // namespace gv
