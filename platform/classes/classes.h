// The class library's base classes: exceptions, persistent objects, streams and components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

// Every failure of the platform and the program is an Exception (or a descendant).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class EReadError : public Exception {  // a stream or stored description that cannot be read
  using Exception::Exception;
};
class EClassNotFound : public EReadError {  // a class name that nothing registered
  using EReadError::EReadError;
};
class EConvertError : public Exception {  // an assignment between incompatible objects
  using Exception::Exception;
};
class EInvalidGraphic : public Exception {  // a graphic that cannot be used
  using Exception::Exception;
};
class EOutOfResources : public Exception {  // the display refused a resource
  using Exception::Exception;
};
class EInvalidOperation : public Exception {  // an operation that the object's state does not allow
  using Exception::Exception;
};
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// An object whose state can be copied from another through Assign.
class TPersistent : public TObject {
 public:
  // Copies Source's state; when this class does not know Source, Source.AssignTo(*this) is
  // asked, and EConvertError follows if neither side knows the other.
  virtual void Assign(const TPersistent& Source);
  virtual std::string_view ClassName() const = 0;

 protected:
  virtual void AssignTo(TPersistent& Dest) const;
};

// A sequential reader of bytes.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Position() const = 0;
  virtual std::size_t Size() const = 0;
  std::size_t Remaining() const { return Size() - Position(); }
  // Reads exactly count bytes or throws EReadError("Stream read error").
  void ReadBuffer(void* buffer, std::size_t count);
};

// A stream over bytes that someone else keeps alive (an embedded resource, a test's buffer).
class TBytesStream final : public TStream {
 public:
  explicit TBytesStream(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Position() const override { return position_; }
  std::size_t Size() const override { return bytes_.size(); }

 private:
  std::span<const std::byte> bytes_;
  std::size_t position_ = 0;
};

// A property value as the stored description writes it.
struct TPropertyValue {
  enum class Kind { Integer, String, Identifier, Set, Binary };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;           // Integer
  std::string text;                   // String and Identifier
  std::vector<std::string> items;     // Set
  std::span<const std::byte> binary;  // Binary: an embedded resource's bytes

  std::int64_t AsInteger(std::string_view property) const;  // EReadError when not an integer
  int AsInt(std::string_view property) const;               // ... or out of int's range
  bool AsBoolean(std::string_view property) const;          // True or False
  const std::string& AsString(std::string_view property) const;
  const std::string& AsIdentifier(std::string_view property) const;
};

// A component: named, owned by another component that destroys it, and built from a stored
// description through SetProperty and SetEvent.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  virtual void SetName(std::string name) { name_ = std::move(name); }
  std::span<TComponent* const> Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

  // Sets one stored property ("Left", "Font.Height", "Picture.Data", ...). The default throws
  // EReadError naming the property and the class, as every class does for names it lacks.
  virtual void SetProperty(std::string_view name, const TPropertyValue& value);
  // Binds one stored event ("OnClick"); the default throws EReadError naming the event.
  virtual void SetEvent(std::string_view name, TNotifyEvent handler);
  // Called by the description reader with the component it is nested in (a control takes it
  // as its parent); the default ignores it.
  virtual void SetParentComponent(TComponent* parent) { (void)parent; }
  // Called once all stored properties of this component and its children are set.
  virtual void Loaded() {}

 protected:
  [[noreturn]] void UnknownProperty(std::string_view name) const;

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;  // owned: destroyed with this component, newest first
};

// Creates a component of one class, owned by owner.
using TComponentFactory = TComponent* (*)(TComponent* owner);

// The registry of component classes that stored descriptions create by name ("TImage",
// "TButton"). Registering a name again replaces its factory, registering nullptr removes it;
// finding a name that nothing registered gives nullptr.
void RegisterComponentClass(std::string_view className, TComponentFactory factory);
TComponentFactory FindComponentClass(std::string_view className);

}  // namespace gv
