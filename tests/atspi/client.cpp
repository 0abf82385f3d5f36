/*
 * Reads and drives a program's accessible tree through libatspi, turning its GLib objects and
 * errors into plain C++ values. WaitForApplication finds a program's root by process id, and the
 * Node methods then walk, query and act on the tree with calls over the bus. A failed query gives
 * an empty or fallback value instead of throwing. An EventLog registers a listener whose callback,
 * OnEvent, turns library events into stored records. The callback runs when the GLib main context
 * is iterated, which Pump does between checks, so waits for events or tree changes go through
 * Pump.
 */
#include "tests/atspi/client.h"

#include <atspi/atspi.h>

#include <sstream>
#include <stdexcept>

namespace gvtest::atspi {
namespace {

struct RoleNumber {
  Role role;
  AtspiRole atspi;
  const char* name;
};

// Read in both directions: FromAtspi maps a library role to ours, and RoleName gives the text for
// dumps. A role without a row here reads as Role::Other and prints as "other".
constexpr RoleNumber kRoles[] = {
    {Role::Alert, ATSPI_ROLE_ALERT, "alert"},
    {Role::Frame, ATSPI_ROLE_FRAME, "frame"},
    {Role::Icon, ATSPI_ROLE_ICON, "icon"},
    {Role::Image, ATSPI_ROLE_IMAGE, "image"},
    {Role::Label, ATSPI_ROLE_LABEL, "label"},
    {Role::PushButton, ATSPI_ROLE_PUSH_BUTTON, "push button"},
    {Role::Application, ATSPI_ROLE_APPLICATION, "application"},
};

Role FromAtspi(AtspiRole r) {
  for (const RoleNumber& n : kRoles)
    if (n.atspi == r) return n.role;
  return Role::Other;
}

AtspiStateType ToAtspi(State s) {
  switch (s) {
    case State::Active:
      return ATSPI_STATE_ACTIVE;
    case State::Enabled:
      return ATSPI_STATE_ENABLED;
    case State::Focusable:
      return ATSPI_STATE_FOCUSABLE;
    case State::Focused:
      return ATSPI_STATE_FOCUSED;
    case State::Resizable:
      return ATSPI_STATE_RESIZABLE;
    case State::Sensitive:
      return ATSPI_STATE_SENSITIVE;
    case State::Showing:
      return ATSPI_STATE_SHOWING;
    case State::Visible:
      return ATSPI_STATE_VISIBLE;
  }
  // Reached only by a value outside the enumerators above, as each case returns.
  return ATSPI_STATE_INVALID;
}

// A string the library hands over, freed here; empty on an error.
std::string Take(gchar* s, GError* error) {
  // Either argument may be null. The error is freed even when a string came with it, so the caller
  // must not use either pointer afterwards.
  if (error != nullptr) g_error_free(error);
  if (s == nullptr) return {};
  std::string r = s;
  g_free(s);
  return r;
}

}  // namespace

const char* RoleName(Role r) {
  for (const RoleNumber& n : kRoles)
    if (n.role == r) return n.name;
  return "other";
}

void Init() {
  // The static makes the set-up run once however often Init is called. If the lambda throws, the
  // static stays uninitialised and the next call tries again.
  static const bool done = [] {
    if (atspi_init() < 0) throw std::runtime_error("cannot reach the accessibility bus");
    // Milliseconds for an answer; the second for an application still starting.
    atspi_set_timeout(20000, 30000);
    return true;
  }();
  (void)done;
}

bool Pump(const std::function<bool()>& pred, Millis timeout) {
  return WaitUntil(
      [&] {
        // Dispatches what is pending without blocking, until nothing is left. Events already
        // queued have thus reached their listeners before pred looks at the result.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return pred();
      },
      timeout);
}

// A Node owns one reference to its object, and copying takes another. Null is allowed and stands
// for no node, which is what the searches return when nothing matches.
Node::Node(const Node& other) : p_(other.p_) {
  if (p_ != nullptr) g_object_ref(p_);
}

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    if (other.p_ != nullptr) g_object_ref(other.p_);
    if (p_ != nullptr) g_object_unref(p_);
    p_ = other.p_;
  }
  return *this;
}

Node::~Node() {
  if (p_ != nullptr) g_object_unref(p_);
}

Role Node::GetRole() const {
  GError* error = nullptr;
  const AtspiRole r = atspi_accessible_get_role(p_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return Role::Other;
  }
  return FromAtspi(r);
}

std::string Node::Name() const {
  GError* error = nullptr;
  gchar* s = atspi_accessible_get_name(p_, &error);
  return Take(s, error);
}

std::string Node::Description() const {
  GError* error = nullptr;
  gchar* s = atspi_accessible_get_description(p_, &error);
  return Take(s, error);
}

std::string Node::Text() const {
  AtspiText* text = atspi_accessible_get_text_iface(p_);
  if (text == nullptr) return {};
  GError* error = nullptr;
  // An end offset of -1 means up to the end of the text.
  gchar* s = atspi_text_get_text(text, 0, -1, &error);
  g_object_unref(text);
  return Take(s, error);
}

// Gives the children in index order. One that cannot be fetched is left out, so a position in the
// result can be lower than the child's index on the bus.
std::vector<Node> Node::Children() const {
  std::vector<Node> children;
  GError* error = nullptr;
  const gint n = atspi_accessible_get_child_count(p_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return children;
  }
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* c = atspi_accessible_get_child_at_index(p_, i, &error);
    if (error != nullptr) {
      g_error_free(error);
      // GLib wants the error pointer null on entry to a call, so it is reset before the next child
      // is asked for.
      error = nullptr;
    }
    // The fetched reference passes to the new Node, whose destructor releases it.
    if (c != nullptr) children.emplace_back(c);
  }
  return children;
}

pid_t Node::Pid() const {
  GError* error = nullptr;
  const guint pid = atspi_accessible_get_process_id(p_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return -1;
  }
  return static_cast<pid_t>(pid);
}

std::optional<Rect> Node::Extents() const {
  AtspiComponent* component = atspi_accessible_get_component_iface(p_);
  if (component == nullptr) return std::nullopt;
  GError* error = nullptr;
  // Screen coordinates, so that the result can be compared with window rectangles measured on the
  // screen.
  AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  if (error != nullptr) g_error_free(error);
  if (r == nullptr) return std::nullopt;
  const Rect rect{r->x, r->y, r->width, r->height};
  g_free(r);
  return rect;
}

bool Node::Has(State s) const {
  AtspiStateSet* set = atspi_accessible_get_state_set(p_);
  if (set == nullptr) return false;
  const bool has = atspi_state_set_contains(set, ToAtspi(s)) == TRUE;
  g_object_unref(set);
  return has;
}

std::vector<std::string> Node::Interfaces() const {
  std::vector<std::string> names;
  GArray* array = atspi_accessible_get_interfaces(p_);
  if (array == nullptr) return names;
  // The strings are copied before they are freed. Freeing the array releases only its element
  // storage, so each string needs its own g_free.
  for (guint i = 0; i < array->len; ++i) names.emplace_back(g_array_index(array, gchar*, i));
  for (guint i = 0; i < array->len; ++i) g_free(g_array_index(array, gchar*, i));
  g_array_free(array, TRUE);
  return names;
}

std::map<std::string, std::string> Node::Attributes() const {
  std::map<std::string, std::string> attributes;
  GError* error = nullptr;
  GHashTable* table = atspi_accessible_get_attributes(p_, &error);
  if (error != nullptr) g_error_free(error);
  if (table == nullptr) return attributes;
  GHashTableIter it;
  gpointer key = nullptr, value = nullptr;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &key, &value))
    attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
  // The table owns its keys and values, so it is released only after both have been copied into
  // the map.
  g_hash_table_unref(table);
  return attributes;
}

std::optional<Node::ImageInfo> Node::Image() const {
  AtspiImage* image = atspi_accessible_get_image_iface(p_);
  if (image == nullptr) return std::nullopt;
  GError* error = nullptr;
  ImageInfo info{};
  info.description = Take(atspi_image_get_image_description(image, &error), error);
  error = nullptr;
  AtspiPoint* size = atspi_image_get_image_size(image, &error);
  if (error != nullptr) g_error_free(error);
  error = nullptr;
  AtspiPoint* at = atspi_image_get_image_position(image, ATSPI_COORD_TYPE_SCREEN, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(image);
  // Position and size are needed together; with one missing, the other is still freed, as g_free
  // accepts null.
  if (size == nullptr || at == nullptr) {
    g_free(size);
    g_free(at);
    return std::nullopt;
  }
  info.x = at->x;
  info.y = at->y;
  // The size arrives as a point, its x being the width and its y the height.
  info.width = size->x;
  info.height = size->y;
  g_free(size);
  g_free(at);
  return info;
}

// Looks the name up in Actions() and uses its position there as the bus index. The first match
// wins, and an unknown name gives an empty string.
std::string Node::ActionDescription(const std::string& name) const {
  const std::vector<std::string> names = Actions();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    AtspiAction* action = atspi_accessible_get_action_iface(p_);
    if (action == nullptr) return {};
    GError* error = nullptr;
    gchar* s = atspi_action_get_action_description(action, static_cast<gint>(i), &error);
    g_object_unref(action);
    return Take(s, error);
  }
  return {};
}

std::vector<std::string> Node::Actions() const {
  std::vector<std::string> names;
  AtspiAction* action = atspi_accessible_get_action_iface(p_);
  if (action == nullptr) return names;
  GError* error = nullptr;
  const gint n = atspi_action_get_n_actions(action, &error);
  if (error != nullptr) {
    g_error_free(error);
    error = nullptr;
  }
  for (gint i = 0; i < n; ++i) {
    gchar* s = atspi_action_get_action_name(action, i, &error);
    // A name that cannot be read is still added, as an empty string. This keeps positions equal to
    // action indices, on which Do and ActionDescription rely: if index 0 fails and index 1 is
    // "click", the list is {"", "click"} and Do("click") runs action 1.
    names.push_back(Take(s, error));
    error = nullptr;
  }
  g_object_unref(action);
  return names;
}

// True only if the action exists and the call reports success without an error. It says nothing of
// the action's visible effect, which the caller has to wait for.
bool Node::Do(const std::string& name) const {
  const std::vector<std::string> names = Actions();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    AtspiAction* action = atspi_accessible_get_action_iface(p_);
    if (action == nullptr) return false;
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, static_cast<gint>(i), &error) == TRUE;
    g_object_unref(action);
    if (error != nullptr) g_error_free(error);
    return done && error == nullptr;
  }
  return false;
}

// Searches depth first in child order, testing a child before its descendants. The node it is
// called on is not tested itself.
Node Node::Find(Role role, const std::string& name) const {
  for (const Node& c : Children()) {
    if (c.GetRole() == role && c.Name() == name) return c;
    if (Node found = c.Find(role, name)) return found;
  }
  return {};
}

Node Node::FindRole(Role role) const {
  for (const Node& c : Children()) {
    if (c.GetRole() == role) return c;
    if (Node found = c.FindRole(role)) return found;
  }
  return {};
}

std::string Node::AllText() const {
  std::string all;
  const std::string name = Name();
  if (!name.empty()) all += name + "\n";
  // Text equal to the name is dropped, so a label whose name and text are both "OK" adds one line,
  // not two.
  for (const std::string& s : {Description(), Text()})
    if (!s.empty() && s != name) all += s + "\n";
  for (const Node& c : Children()) all += c.AllText();
  return all;
}

// Writes one line per node, indented two spaces per level: a node at depth 2 starts after four
// spaces. Extents and actions appear only where the node has them.
std::string Node::Dump(int depth) const {
  std::ostringstream os;
  os << std::string(static_cast<std::size_t>(2 * depth), ' ') << RoleName(GetRole()) << " \"" << Name()
     << "\"";
  if (const auto e = Extents()) os << " " << *e;
  const auto actions = Actions();
  for (const std::string& a : actions) os << " [" << a << "]";
  os << "\n";
  for (const Node& c : Children()) os << c.Dump(depth + 1);
  return os.str();
}

Node WaitForApplication(pid_t pid, Millis timeout) {
  Init();
  Node found;
  Pump(
      [&] {
        // The desktop's children are fetched anew on each try, as the program may join the bus at
        // any time during the wait. If it never does, the returned Node is empty.
        Node desktop(atspi_get_desktop(0));
        for (const Node& app : desktop.Children()) {
          if (app.Pid() == pid) {
            found = app;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Role and name are asked for when the event is delivered, so they describe the source as it is
// then, not necessarily as it was when the event was sent. The event belongs to this callback,
// which frees it at the end.
void OnEvent(AtspiEvent* event, void* self) {
  EventLog::Event e{.type = event->type != nullptr ? event->type : "",
                    .role = Role::Other,
                    .name = {},
                    .detail1 = event->detail1};
  if (event->source != nullptr) {
    // The event keeps its own reference to the source, so an extra one is taken for the Node to
    // release.
    g_object_ref(event->source);
    const Node source(event->source);
    e.role = source.GetRole();
    e.name = source.Name();
    GError* error = nullptr;
    if (AtspiAccessible* app = atspi_accessible_get_application(event->source, &error))
      e.application = Node(app).GetRole();
    if (error != nullptr) g_error_free(error);
  }
  // The event's extra value has a type that varies; only an accessible object, such as the child
  // in a children-changed event, fills in e.child.
  if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
    if (auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data))) {
      g_object_ref(child);
      e.child = Node(child).GetRole();
    }
  static_cast<EventLog*>(self)->Add(std::move(e));
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

EventLog::EventLog(const std::vector<std::string>& types) : types_(types) {
  Init();
  // The listener holds this object's address, so the log must stay where it is until the
  // destructor has deregistered the types kept in types_.
  listener_ = atspi_event_listener_new(OnEvent, this, nullptr);
  for (const std::string& t : types_) {
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener_, t.c_str(), &error)) {
      const std::string message = error != nullptr ? error->message : "";
      if (error != nullptr) g_error_free(error);
      throw std::runtime_error("cannot listen to " + t + ": " + message);
    }
  }
}

EventLog::~EventLog() {
  for (const std::string& t : types_) atspi_event_listener_deregister(listener_, t.c_str(), nullptr);
  g_object_unref(listener_);
}

void EventLog::Add(Event e) {
  const std::lock_guard lock(mutex_);
  events_.push_back(std::move(e));
}

// Returns a copy, so callers go through the events, and run their predicates on them, without
// holding the lock that Add needs.
std::vector<EventLog::Event> EventLog::Events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

void EventLog::Clear() {
  const std::lock_guard lock(mutex_);
  events_.clear();
}

// Looks at everything logged since the last Clear, including events from before this call. Clear
// the log before the step under test, or an older event may satisfy pred.
bool EventLog::WaitFor(const std::function<bool(const Event&)>& pred, Millis timeout) {
  return Pump(
      [&] {
        for (const Event& e : Events())
          if (pred(e)) return true;
        return false;
      },
      timeout);
}

std::string EventLog::Describe() const {
  std::ostringstream os;
  for (const Event& e : Events())
    os << e.type << " " << RoleName(e.role) << " \"" << e.name << "\" " << e.detail1 << " in "
       << RoleName(e.application) << " child " << RoleName(e.child) << "\n";
  return os.str();
}

}  // namespace gvtest::atspi
