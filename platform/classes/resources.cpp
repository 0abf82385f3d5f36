#include "platform/classes/resources.h"

#include <string>

#include "platform/classes/classes.h"

namespace gv {

std::span<const std::byte> FindResourceBytes(std::string_view name) {
  for (const TResourceEntry& entry : EmbeddedResources())
    if (entry.name == name) return entry.bytes;
  throw EReadError("Resource " + std::string(name) + " not found");
}

}  // namespace gv
