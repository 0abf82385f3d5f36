// An assistive technology's view of the desktop, through the AT-SPI client library: the
// applications on the accessibility bus, their trees, and the events they send. Each query is
// a round trip to the application unless the library holds the answer from the application's
// own cache; extents and actions always ask it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/harness.h"

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;

namespace gvtest::atspi {

// The roles and states the tests look for, as AT-SPI numbers them (AtspiRole, AtspiStateType):
// kept here so that the tests need not include the library's headers.
enum class Role { Alert, Frame, Icon, Image, Label, PushButton, Application, Other };
enum class State { Active, Enabled, Focusable, Focused, Resizable, Sensitive, Showing, Visible };
const char* RoleName(Role r);

// Connects to the accessibility bus the first time and answers within generous timeouts, so a
// loaded machine makes a slow answer, not a missing one.
void Init();

// Runs what the library has received (events, the desktop's changes) until pred holds or
// timeout has passed.
bool Pump(const std::function<bool()>& pred, Millis timeout = kTimeout);

// A node of an application's tree; holds a reference of its own.
class Node {
 public:
  Node() = default;
  explicit Node(AtspiAccessible* adopted) : p_(adopted) {}
  Node(const Node& other);
  Node& operator=(const Node& other);
  ~Node();
  explicit operator bool() const { return p_ != nullptr; }
  AtspiAccessible* Get() const { return p_; }

  Role GetRole() const;
  std::string Name() const;
  std::string Description() const;
  // The text it shows through the Text interface, if it has one.
  std::string Text() const;
  std::vector<Node> Children() const;
  pid_t Pid() const;
  // On the screen, in root window pixels; nothing if the query fails.
  std::optional<Rect> Extents() const;
  bool Has(State s) const;
  // The names of the interfaces it gives ("Component", "Image", "Action", ...).
  std::vector<std::string> Interfaces() const;
  std::map<std::string, std::string> Attributes() const;
  // What its Image interface says; nothing without one.
  struct ImageInfo {
    std::string description;
    int x, y, width, height;  // in screen pixels
  };
  std::optional<ImageInfo> Image() const;
  std::vector<std::string> Actions() const;
  // The description of the action of that name; empty if it has none such.
  std::string ActionDescription(const std::string& action) const;
  // Performs the action of that name; false if it has none such or the call fails.
  bool Do(const std::string& action) const;

  // The first node below this one with that role and name, in depth-first order.
  Node Find(Role role, const std::string& name) const;
  Node FindRole(Role role) const;
  // Every name, description and text of this node and those below it, one to a line (a text
  // that repeats the name once).
  std::string AllText() const;
  // The tree below this node, one node to a line: role, name and extents.
  std::string Dump(int depth = 0) const;

 private:
  AtspiAccessible* p_ = nullptr;
};

// The application of that process, once it has joined the accessibility bus.
Node WaitForApplication(pid_t pid, Millis timeout = kTimeout);

// The events of a kind the client listens to, as they arrive: listening starts with the object,
// before the program is started, so that none is missed.
class EventLog {
 public:
  struct Event {
    std::string type;  // such as "window:activate", "object:state-changed:focused"
    Role role;
    std::string name;
    int detail1;
    // Whether the source leads to an application as a reader finds it: the role of what its
    // application is, Role::Other if none.
    Role application = Role::Other;
    Role child = Role::Other;  // of the child a children-changed event names
  };

  explicit EventLog(const std::vector<std::string>& types);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  std::vector<Event> Events() const;
  void Clear();
  // Pumps until an event matching pred has arrived.
  bool WaitFor(const std::function<bool(const Event&)>& pred, Millis timeout = kTimeout);
  std::string Describe() const;
  // Called by the library for each event, on the thread that pumps.
  void Add(Event e);

 private:
  std::vector<std::string> types_;
  AtspiEventListener* listener_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace gvtest::atspi
