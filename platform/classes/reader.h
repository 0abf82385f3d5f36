// Stored descriptions: a window's layout as text, turned into live components.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/classes.h"

namespace gv {

// A root class's published members: fields that the reader sets to the components of the same
// name, and methods that it binds to events by name.
class TPublishedMembers {
 public:
  using FieldSetter = std::function<void(TComponent& root, TComponent* component)>;  // throws on a wrong type
  using MethodBinder = std::function<TNotifyEvent(TComponent& root)>;

  explicit TPublishedMembers(std::string className) : class_name_(std::move(className)) {}
  const std::string& ClassName() const { return class_name_; }

  TPublishedMembers& Field(std::string name, FieldSetter setter);
  TPublishedMembers& Method(std::string name, MethodBinder binder);
  const FieldSetter* FindField(std::string_view name) const;
  const MethodBinder* FindMethod(std::string_view name) const;

 private:
  std::string class_name_;
  std::vector<std::pair<std::string, FieldSetter>> fields_;
  std::vector<std::pair<std::string, MethodBinder>> methods_;
};

// Reads a stored description into root: root's own properties, then each nested component,
// created by class name with root as owner and the enclosing component as parent, its
// properties set, its field bound and its events bound to root's published methods. The
// description's root class must be published.ClassName(). Any unknown class, property, field
// or method name, and any syntax error, raises EReadError naming it and the line.
void ReadComponent(std::string_view text, TComponent& root, const TPublishedMembers& published);

}  // namespace gv
