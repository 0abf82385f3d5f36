// Persistent objects, streams, property values, components and the registry of component
// classes.
#include "platform/classes/classes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace gv {

void TPersistent::Assign(const TPersistent& Source) { Source.AssignTo(*this); }

// Getting here means that no override on either side took the pair, so this only reports.
// ClassName is virtual, so the message names the actual classes.
void TPersistent::AssignTo(TPersistent& Dest) const {
  throw EConvertError("Cannot assign a " + std::string(ClassName()) + " to a " +
                      std::string(Dest.ClassName()));
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // Remaining is checked first so that a request past the end fails before a byte is copied or the
  // position moves: with 3 bytes left, asking for 4 leaves all 3 unread.
  if (count > Remaining() || Read(buffer, count) != count) throw EReadError("Stream read error");
}

std::size_t TBytesStream::Read(void* buffer, std::size_t count) {
  // The cap keeps position_ from passing the size, so the subtraction cannot wrap. At position 8
  // of 10 bytes, a request for 4 copies 2, and the next one returns 0.
  const std::size_t n = std::min(count, bytes_.size() - position_);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

namespace {
[[noreturn]] void InvalidValue(std::string_view property) {
  throw EReadError("Invalid property value for " + std::string(property));
}
}  // namespace

std::int64_t TPropertyValue::AsInteger(std::string_view property) const {
  if (kind != Kind::Integer) InvalidValue(property);
  return integer;
}

int TPropertyValue::AsInt(std::string_view property) const {
  const std::int64_t v = AsInteger(property);
  // The range is tested on the 64-bit value because the cast would change a larger one silently:
  // 2147483648 is refused and does not become a negative int.
  if (v < INT_MIN || v > INT_MAX) InvalidValue(property);
  return static_cast<int>(v);
}

bool TPropertyValue::AsBoolean(std::string_view property) const {
  if (kind == Kind::Identifier && text == "True") return true;
  if (kind == Kind::Identifier && text == "False") return false;
  InvalidValue(property);
}

const std::string& TPropertyValue::AsString(std::string_view property) const {
  if (kind != Kind::String) InvalidValue(property);
  return text;
}

const std::string& TPropertyValue::AsIdentifier(std::string_view property) const {
  if (kind != Kind::Identifier) InvalidValue(property);
  return text;
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components go first, newest first, so that none outlives what it was built on.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    delete child;  // its destructor removes it from components_
  }
  if (owner_) std::erase(owner_->components_, this);
}

// Searches only directly owned components, in creation order, so the first of two equal names
// wins. A component whose name was never set matches an empty name.
TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_)
    if (c->Name() == name) return c;
  return nullptr;
}

void TComponent::SetProperty(std::string_view name, const TPropertyValue& value) {
  (void)value;
  UnknownProperty(name);
}

void TComponent::SetEvent(std::string_view name, TNotifyEvent handler) {
  (void)handler;
  UnknownProperty(name);
}

void TComponent::UnknownProperty(std::string_view name) const {
  throw EReadError("Property " + std::string(name) + " does not exist in " + std::string(ClassName()));
}

// ---------------------------------------------------------------------------------------------
// The component class registry

namespace {

std::map<std::string, TComponentFactory, std::less<>>& ComponentClasses() {
  // Function-local so that registrations from static initialisers of other units find it built.
  static std::map<std::string, TComponentFactory, std::less<>> classes;
  return classes;
}

}  // namespace

void RegisterComponentClass(std::string_view className, TComponentFactory factory) {
  auto& classes = ComponentClasses();
  if (factory == nullptr) {
    // The transparent comparator lets find take the view without building a string. Removing a
    // name that is not there does nothing.
    if (auto it = classes.find(className); it != classes.end()) classes.erase(it);
    return;
  }
  classes.insert_or_assign(std::string(className), factory);
}

TComponentFactory FindComponentClass(std::string_view className) {
  const auto& classes = ComponentClasses();
  auto it = classes.find(className);
  return it == classes.end() ? nullptr : it->second;
}

}  // namespace gv
