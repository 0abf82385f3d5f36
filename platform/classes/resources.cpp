// Finding a resource by name in the table the build made for the program
// (cmake/Resources.cmake).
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
