// grayview-atk.so: the program's accessible tree as ATK objects, joined to the desktop's
// accessibility by the AT-SPI bridge, and GLib's main context turned from the program's loop.
// The X backend opens it only once assistive technology is on; it knows the program only
// through the host's calls (atkabi.h).
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backends/atspi/atkabi.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const gv_atk_host* host = nullptr;

// ---- one node

struct GvNode {
  AtkObject parent;
  gv_atk_node* node;         // null once the program's node is gone
  AtkObject* former_parent;  // once it is gone: where it was, with a reference
  int former_index;
  char* name;         // what get_name returned last
  char* description;  // what get_description returned last
  char* action;       // what get_action_name returned last
  char* action_description;
};
struct GvNodeClass {
  AtkObjectClass parent;
};

GType gv_node_get_type();
GType gv_action_node_get_type();
GType gv_image_node_get_type();
GType gv_window_node_get_type();
GType gv_label_node_get_type();

// Every node of the program the module has met, with the reference the map holds.
std::unordered_map<gv_atk_node*, AtkObject*>& Objects() {
  static std::unordered_map<gv_atk_node*, AtkObject*> objects;
  return objects;
}

AtkObject* application = nullptr;

gv_atk_node* NodeOf(gpointer object) { return reinterpret_cast<GvNode*>(object)->node; }

bool IsTopLevelRole(int role) { return role == GV_ATK_FRAME || role == GV_ATK_ALERT; }

// The object of a node of the program, made when first asked for.
AtkObject* ObjectFor(gv_atk_node* node) {
  if (!node) return nullptr;
  auto& objects = Objects();
  if (const auto it = objects.find(node); it != objects.end()) return it->second;
  // Each node's type gives the interfaces its role has, and no other: a reader takes an Action
  // interface to mean that something can be done.
  const int role = host->role(node);
  GType type = gv_node_get_type();
  if (IsTopLevelRole(role))
    type = gv_window_node_get_type();
  else if (role == GV_ATK_LABEL)
    type = gv_label_node_get_type();
  else if (role == GV_ATK_IMAGE)
    type = gv_image_node_get_type();
  else if (host->action_count(node) > 0)
    type = gv_action_node_get_type();
  auto* object = static_cast<AtkObject*>(g_object_new(type, nullptr));
  reinterpret_cast<GvNode*>(object)->node = node;
  atk_object_initialize(object, nullptr);
  objects.emplace(node, object);
  return object;
}

AtkObject* Existing(gv_atk_node* node) {
  const auto it = Objects().find(node);
  return it == Objects().end() ? nullptr : it->second;
}

AtkRole RoleOf(int role) {
  switch (role) {
    case GV_ATK_FRAME:
      return ATK_ROLE_FRAME;
    case GV_ATK_IMAGE:
      // As toolkits give their pictures: readers present an icon even when it has no name or
      // description, where an unnamed image is passed over as an empty container.
      return ATK_ROLE_ICON;
    case GV_ATK_PUSH_BUTTON:
      return ATK_ROLE_PUSH_BUTTON;
    case GV_ATK_ALERT:
      return ATK_ROLE_ALERT;
    case GV_ATK_LABEL:
      return ATK_ROLE_LABEL;
    default:
      return ATK_ROLE_UNKNOWN;
  }
}

// Keeps a copy of what the host said in *slot, for as long as the object lives or until the
// next call.
const char* Keep(char** slot, const char* text) {
  g_free(*slot);
  *slot = g_strdup(text ? text : "");
  return *slot;
}

const gchar* NodeGetName(AtkObject* object) {
  auto* self = reinterpret_cast<GvNode*>(object);
  if (!self->node) return "";
  return Keep(&self->name, host->name(self->node));
}

const gchar* NodeGetDescription(AtkObject* object) {
  auto* self = reinterpret_cast<GvNode*>(object);
  if (!self->node) return "";
  return Keep(&self->description, host->description(self->node));
}

// What every node says of itself beyond its name: the toolkit, and a window's type, as toolkits
// give them.
AtkAttributeSet* NodeGetAttributes(AtkObject* object) {
  AtkAttributeSet* set = nullptr;
  const auto add = [&set](const char* name, const char* value) {
    auto* attribute = g_new(AtkAttribute, 1);
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(value);
    set = g_slist_append(set, attribute);
  };
  add("toolkit", "grayview");
  if (gv_atk_node* node = NodeOf(object)) {
    const int role = host->role(node);
    if (role == GV_ATK_FRAME) add("window-type", "normal");
    if (role == GV_ATK_ALERT) add("window-type", "dialog");
  }
  return set;
}

AtkRole NodeGetRole(AtkObject* object) {
  gv_atk_node* node = NodeOf(object);
  return node ? RoleOf(host->role(node)) : ATK_ROLE_INVALID;
}

AtkObject* NodeGetParent(AtkObject* object) {
  gv_atk_node* node = NodeOf(object);
  if (!node) return reinterpret_cast<GvNode*>(object)->former_parent;
  gv_atk_node* parent = host->parent(node);
  return parent ? ObjectFor(parent) : application;
}

gint NodeGetNChildren(AtkObject* object) {
  gv_atk_node* node = NodeOf(object);
  return node ? host->child_count(node) : 0;
}

AtkObject* NodeRefChild(AtkObject* object, gint index) {
  gv_atk_node* node = NodeOf(object);
  if (!node || index < 0 || index >= host->child_count(node)) return nullptr;
  AtkObject* child = ObjectFor(host->child(node, index));
  return child ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint NodeGetIndexInParent(AtkObject* object) {
  gv_atk_node* node = NodeOf(object);
  if (!node) return reinterpret_cast<GvNode*>(object)->former_index;
  gv_atk_node* parent = host->parent(node);
  const int count = parent ? host->child_count(parent) : host->top_count();
  for (int i = 0; i < count; ++i)
    if ((parent ? host->child(parent, i) : host->top(i)) == node) return i;
  return -1;
}

AtkStateSet* NodeRefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  gv_atk_node* node = NodeOf(object);
  if (!node) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const unsigned states = host->states(node);
  const struct {
    unsigned bit;
    AtkStateType state;
  } table[] = {{GV_ATK_FOCUSABLE, ATK_STATE_FOCUSABLE}, {GV_ATK_FOCUSED, ATK_STATE_FOCUSED},
               {GV_ATK_VISIBLE, ATK_STATE_VISIBLE},     {GV_ATK_SHOWING, ATK_STATE_SHOWING},
               {GV_ATK_ENABLED, ATK_STATE_ENABLED},     {GV_ATK_ENABLED, ATK_STATE_SENSITIVE},
               {GV_ATK_ACTIVE, ATK_STATE_ACTIVE},       {GV_ATK_RESIZABLE, ATK_STATE_RESIZABLE}};
  for (const auto& entry : table)
    if (states & entry.bit) atk_state_set_add_state(set, entry.state);
  return set;
}

// ---- where it is: AtkComponent

gv_atk_rect RectIn(gv_atk_node* node, AtkCoordType coords) {
  gv_atk_rect r = host->screen_rect(node);
  gv_atk_node* origin = nullptr;
  if (coords == ATK_XY_PARENT) {
    origin = host->parent(node);
  } else if (coords == ATK_XY_WINDOW) {
    for (gv_atk_node* up = host->parent(node); up; up = host->parent(up)) origin = up;
  }
  if (origin) {
    const gv_atk_rect o = host->screen_rect(origin);
    r.x -= o.x;
    r.y -= o.y;
  }
  return r;
}

void ComponentGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coords) {
  gv_atk_node* node = NodeOf(component);
  const gv_atk_rect r = node ? RectIn(node, coords) : gv_atk_rect{-1, -1, 0, 0};
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.width;
  if (height) *height = r.height;
}

AtkLayer ComponentGetLayer(AtkComponent* component) {
  gv_atk_node* node = NodeOf(component);
  return node && IsTopLevelRole(host->role(node)) ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ComponentGetExtents;
  iface->get_layer = ComponentGetLayer;
}

// ---- what can be done with it: AtkAction

gint ActionGetN(AtkAction* action) {
  gv_atk_node* node = NodeOf(action);
  return node ? host->action_count(node) : 0;
}

const gchar* ActionGetName(AtkAction* action, gint index) {
  auto* self = reinterpret_cast<GvNode*>(action);
  if (!self->node || index < 0 || index >= host->action_count(self->node)) return nullptr;
  return Keep(&self->action, host->action_name(self->node, index));
}

const gchar* ActionGetDescription(AtkAction* action, gint index) {
  auto* self = reinterpret_cast<GvNode*>(action);
  if (!self->node || index < 0 || index >= host->action_count(self->node)) return nullptr;
  return Keep(&self->action_description, host->action_description(self->node, index));
}

gboolean ActionDo(AtkAction* action, gint index) {
  gv_atk_node* node = NodeOf(action);
  return node && host->do_action(node, index) ? TRUE : FALSE;
}

void ActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ActionGetN;
  iface->get_name = ActionGetName;
  iface->get_localized_name = ActionGetName;
  iface->get_description = ActionGetDescription;
  iface->do_action = ActionDo;
}

// ---- a picture: AtkImage, its size and place as its node's, its description the node's

const gchar* ImageGetDescription(AtkImage* image) { return NodeGetDescription(ATK_OBJECT(image)); }

void ImageGetSize(AtkImage* image, gint* width, gint* height) {
  gv_atk_node* node = NodeOf(image);
  const gv_atk_rect r = node ? host->screen_rect(node) : gv_atk_rect{-1, -1, -1, -1};
  if (width) *width = r.width;
  if (height) *height = r.height;
}

void ImageGetPosition(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
  gv_atk_node* node = NodeOf(image);
  const gv_atk_rect r = node ? RectIn(node, coords) : gv_atk_rect{-1, -1, -1, -1};
  if (x) *x = r.x;
  if (y) *y = r.y;
}

gboolean ImageSetDescription(AtkImage*, const gchar*) { return FALSE; }

void ImageInit(AtkImageIface* iface) {
  iface->get_image_description = ImageGetDescription;
  iface->get_image_size = ImageGetSize;
  iface->get_image_position = ImageGetPosition;
  iface->set_image_description = ImageSetDescription;
}

// ---- a label's text: AtkText, read whole or in parts

gchar* TextGetText(AtkText* text, gint start, gint end) {
  gv_atk_node* node = NodeOf(text);
  const char* all = node ? host->name(node) : "";
  const glong length = g_utf8_strlen(all, -1);
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(all, start, end);
}

gint TextGetCharacterCount(AtkText* text) {
  gv_atk_node* node = NodeOf(text);
  return node ? static_cast<gint>(g_utf8_strlen(host->name(node), -1)) : 0;
}

gint TextGetCaretOffset(AtkText*) { return 0; }

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextGetText;
  iface->get_character_count = TextGetCharacterCount;
  iface->get_caret_offset = TextGetCaretOffset;
}

void WindowInit(AtkWindowIface*) {}

// Every node is a component; one with actions (a button) has the Action interface too, a picture
// the Image interface; a top-level is a window too, whose activation the bridge reports, and a
// label has its name as its text.
G_DEFINE_TYPE_WITH_CODE(GvNode, gv_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ComponentInit))

void NodeFinalize(GObject* object) {
  auto* self = reinterpret_cast<GvNode*>(object);
  if (self->former_parent) g_object_unref(self->former_parent);
  g_free(self->name);
  g_free(self->description);
  g_free(self->action);
  g_free(self->action_description);
  // GvNode's parent class, whatever the object's own class is (a window node's is GvNode's).
  G_OBJECT_CLASS(gv_node_parent_class)->finalize(object);
}

void gv_node_init(GvNode* self) {
  self->node = nullptr;
  self->former_parent = nullptr;
  self->former_index = -1;
  self->name = nullptr;
  self->description = nullptr;
  self->action = nullptr;
  self->action_description = nullptr;
}

void gv_node_class_init(GvNodeClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = NodeGetName;
  atk->get_description = NodeGetDescription;
  atk->get_attributes = NodeGetAttributes;
  atk->get_role = NodeGetRole;
  atk->get_parent = NodeGetParent;
  atk->get_n_children = NodeGetNChildren;
  atk->ref_child = NodeRefChild;
  atk->get_index_in_parent = NodeGetIndexInParent;
  atk->ref_state_set = NodeRefStateSet;
  G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
}

// GvNode with one interface more: a type for each role's set of interfaces.
#define GV_NODE_TYPE_WITH(Type, type_name, interface_type, interface_init)       \
  struct Type {                                                                  \
    GvNode parent;                                                               \
  };                                                                             \
  struct Type##Class {                                                           \
    GvNodeClass parent;                                                          \
  };                                                                             \
  G_DEFINE_TYPE_WITH_CODE(Type, type_name, gv_node_get_type(),                   \
                          G_IMPLEMENT_INTERFACE(interface_type, interface_init)) \
  void type_name##_init(Type*) {}                                                \
  void type_name##_class_init(Type##Class*) {}

GV_NODE_TYPE_WITH(GvActionNode, gv_action_node, ATK_TYPE_ACTION, ActionInit)
GV_NODE_TYPE_WITH(GvImageNode, gv_image_node, ATK_TYPE_IMAGE, ImageInit)
GV_NODE_TYPE_WITH(GvWindowNode, gv_window_node, ATK_TYPE_WINDOW, WindowInit)
GV_NODE_TYPE_WITH(GvLabelNode, gv_label_node, ATK_TYPE_TEXT, TextInit)

// ---- the application: the root, whose children are the top-level nodes

struct GvApplication {
  AtkObject parent;
};
struct GvApplicationClass {
  AtkObjectClass parent;
};

const gchar* ApplicationGetName(AtkObject*) { return host->application; }
gint ApplicationGetNChildren(AtkObject*) { return host->top_count(); }
AtkObject* ApplicationRefChild(AtkObject*, gint index) {
  if (index < 0 || index >= host->top_count()) return nullptr;
  return static_cast<AtkObject*>(g_object_ref(ObjectFor(host->top(index))));
}
AtkObject* ApplicationGetParent(AtkObject*) { return nullptr; }

G_DEFINE_TYPE(GvApplication, gv_application, ATK_TYPE_OBJECT)
void gv_application_init(GvApplication*) {}
void gv_application_class_init(GvApplicationClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ApplicationGetName;
  atk->get_n_children = ApplicationGetNChildren;
  atk->ref_child = ApplicationRefChild;
  atk->get_parent = ApplicationGetParent;
}

AtkObject* UtilGetRoot() { return application; }
const gchar* UtilGetToolkitName() { return "grayview"; }
const gchar* UtilGetToolkitVersion() { return "1"; }

// ---- events

int TopIndex(gv_atk_node* node) {
  for (int i = 0; i < host->top_count(); ++i)
    if (host->top(i) == node) return i;
  return -1;
}

void Changed(gv_atk_node* node, int change) {
  if (!application) return;
  switch (change) {
    case GV_ATK_SHOWN: {
      AtkObject* object = ObjectFor(node);
      g_signal_emit_by_name(application, "children-changed::add", TopIndex(node), object);
      if (ATK_IS_WINDOW(object)) g_signal_emit_by_name(object, "create");
      atk_object_notify_state_change(object, ATK_STATE_VISIBLE, TRUE);
      atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
      return;
    }
    case GV_ATK_ACTIVATED:
    case GV_ATK_DEACTIVATED: {
      AtkObject* object = ObjectFor(node);
      const bool active = change == GV_ATK_ACTIVATED;
      atk_object_notify_state_change(object, ATK_STATE_ACTIVE, active);
      if (ATK_IS_WINDOW(object)) g_signal_emit_by_name(object, active ? "activate" : "deactivate");
      return;
    }
    case GV_ATK_FOCUS_CHANGED: {
      AtkObject* object = ObjectFor(node);
      const bool focused = (host->states(node) & GV_ATK_FOCUSED) != 0;
      atk_object_notify_state_change(object, ATK_STATE_FOCUSED, focused);
      // The focus tracker tells only of a focus that moved: losing it clears what it holds, so
      // that the same control taking it again is told again.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (focused)
        atk_focus_tracker_notify(object);
      else if (atk_get_focus_object() == object)
        atk_focus_tracker_notify(nullptr);
      G_GNUC_END_IGNORE_DEPRECATIONS
      return;
    }
    case GV_ATK_NAME_CHANGED:
      if (AtkObject* object = Existing(node)) g_object_notify(G_OBJECT(object), "accessible-name");
      return;
    case GV_ATK_BOUNDS_CHANGED:
      if (AtkObject* object = Existing(node)) {
        const gv_atk_rect r = host->screen_rect(node);
        AtkRectangle rect{r.x, r.y, r.width, r.height};
        g_signal_emit_by_name(object, "bounds-changed", &rect);
      }
      return;
    case GV_ATK_DESTROYED: {
      AtkObject* object = Existing(node);
      if (!object) return;
      // The node is half gone: nothing is asked of it. It keeps where it was, so that what is
      // told of it now comes from an object a reader can still place in the tree: the window's
      // destroy, then its leaving its parent (the application for a top-level) at its index.
      int index = -1;
      gv_atk_node* parent_node = host->removed_from(node, &index);
      AtkObject* parent = parent_node ? Existing(parent_node) : application;
      auto* self = reinterpret_cast<GvNode*>(object);
      self->node = nullptr;
      self->former_parent = parent ? static_cast<AtkObject*>(g_object_ref(parent)) : nullptr;
      self->former_index = index;
      Objects().erase(node);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (atk_get_focus_object() == object) atk_focus_tracker_notify(nullptr);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (ATK_IS_WINDOW(object)) g_signal_emit_by_name(object, "destroy");
      if (parent && index >= 0) g_signal_emit_by_name(parent, "children-changed::remove", index, object);
      atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
      g_object_unref(object);
      return;
    }
    case GV_ATK_STATES_CHANGED:
      if (AtkObject* object = Existing(node)) {
        const bool enabled = (host->states(node) & GV_ATK_ENABLED) != 0;
        atk_object_notify_state_change(object, ATK_STATE_ENABLED, enabled);
        atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, enabled);
      }
      return;
    case GV_ATK_CHILD_ADDED: {
      // Told to whoever knows the parent; one who does not finds the child when it asks.
      gv_atk_node* parent_node = host->parent(node);
      AtkObject* parent = parent_node ? Existing(parent_node) : nullptr;
      if (!parent) return;
      AtkObject* object = ObjectFor(node);
      g_signal_emit_by_name(parent, "children-changed::add", NodeGetIndexInParent(object), object);
      return;
    }
    default:
      return;
  }
}

// ---- what a listener that comes late is told

// The bridge hooks its listeners only once assistive technology listens to the program, which
// may be after the window got the focus. Each time it starts to, the window that has the focus
// and the control in it that has it are told again, once the bridge has all its listeners.
guint (*bridge_add_listener)(GSignalEmissionHook listener, const gchar* event_type) = nullptr;
guint replay = 0;

void TellFocus(gv_atk_node* node) {
  if (host->states(node) & GV_ATK_FOCUSED) Changed(node, GV_ATK_FOCUS_CHANGED);
  for (int i = 0; i < host->child_count(node); ++i)
    if (gv_atk_node* child = host->child(node, i)) TellFocus(child);
}

gboolean TellWhereFocusIs(gpointer) {
  replay = 0;
  for (int i = 0; i < host->top_count(); ++i) {
    gv_atk_node* top = host->top(i);
    if ((host->states(top) & GV_ATK_ACTIVE) == 0) continue;
    Changed(top, GV_ATK_ACTIVATED);
    TellFocus(top);
  }
  return G_SOURCE_REMOVE;
}

guint AddListener(GSignalEmissionHook listener, const gchar* event_type) {
  if (replay == 0) replay = g_idle_add(TellWhereFocusIs, nullptr);
  return bridge_add_listener ? bridge_add_listener(listener, event_type) : 0;
}

// ---- keys: what the bridge's listeners hear first

// The bridge passes each key to the accessibility registry, which lets a screen reader consume
// the keys that are its own commands.
struct KeyListener {
  guint id;
  AtkKeySnoopFunc listener;
  gpointer data;
};
std::vector<KeyListener> key_listeners;
guint last_key_listener = 0;

guint AddKeyListener(AtkKeySnoopFunc listener, gpointer data) {
  if (!listener) return 0;
  key_listeners.push_back({++last_key_listener, listener, data});
  return last_key_listener;
}

void RemoveKeyListener(guint id) {
  std::erase_if(key_listeners, [id](const KeyListener& l) { return l.id == id; });
}

constexpr unsigned kControlMask = 1u << 2;  // X's ControlMask

// The key's string as toolkits give it: the typed text where it is printable (or typed with
// Control), else the keysym's name, so that Escape is "Escape".
std::string KeyString(const gv_atk_key& key) {
  const char* text = key.text ? key.text : "";
  const bool printable = text[0] != '\0' && ((key.state & kControlMask) != 0 ||
                                             g_unichar_isgraph(g_utf8_get_char_validated(text, -1)));
  return printable ? text : (key.name ? key.name : "");
}

int Key(const gv_atk_key* key) {
  if (!key || key_listeners.empty()) return 0;
  AtkKeyEventStruct event{};
  event.type = key->press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  event.state = key->state;
  event.keyval = key->keysym;
  event.length = key->text ? static_cast<gint>(std::strlen(key->text)) : 0;
  std::string string = KeyString(*key);  // the module's own: a listener may not keep it
  event.string = string.data();
  event.keycode = static_cast<guint16>(key->keycode);
  event.timestamp = static_cast<guint32>(key->time);
  // Every listener hears the key, as with the toolkits, and any one consuming it consumes it. A
  // listener may remove itself (or another) while it runs: each is called from a copy of the
  // list, and only if it is still on the list.
  const std::vector<KeyListener> listeners = key_listeners;
  gint consumed = 0;
  for (const KeyListener& l : listeners)
    if (std::any_of(key_listeners.begin(), key_listeners.end(),
                    [&](const KeyListener& k) { return k.id == l.id; }))
      consumed |= l.listener(&event, l.data);
  return consumed != 0 ? 1 : 0;
}

// ---- the loop

GMainContext* context = nullptr;
std::vector<GPollFD> gfds;
std::vector<pollfd> pfds;
gint max_priority = 0;

int Prepare(pollfd** fds, int* timeout) {
  g_main_context_prepare(context, &max_priority);
  gint wait = -1;
  gint count = 0;
  for (;;) {
    count = g_main_context_query(context, max_priority, &wait, gfds.data(), static_cast<gint>(gfds.size()));
    if (count <= static_cast<gint>(gfds.size())) break;
    gfds.resize(static_cast<std::size_t>(count));
  }
  pfds.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < pfds.size(); ++i) pfds[i] = {gfds[i].fd, static_cast<short>(gfds[i].events), 0};
  *fds = pfds.data();
  *timeout = wait;
  return count;
}

void Dispatch(const pollfd* fds, int count) {
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), gfds.size());
  for (std::size_t i = 0; i < n; ++i) gfds[i].revents = static_cast<gushort>(fds[i].revents);
  if (g_main_context_check(context, max_priority, gfds.data(), count)) g_main_context_dispatch(context);
}

// The bridge joins the bus. When it cannot, it loses two names it had copied, which nothing can
// reach to free: a sanitizer build counts what the bridge allocates here as no leak, whichever
// unwinder it runs with (GLib keeps no frame pointers, so the fast one cannot tell which
// function a block came from, and no suppression can name it).
bool JoinBridge() {
#if defined(__SANITIZE_ADDRESS__)
  const __lsan::ScopedDisabler bridgeAllocations;
#endif
  return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
}

int Start() {
  context = g_main_context_default();
  if (!g_main_context_acquire(context)) return 0;
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = UtilGetRoot;
  util->get_toolkit_name = UtilGetToolkitName;
  util->get_toolkit_version = UtilGetToolkitVersion;
  bridge_add_listener = util->add_global_event_listener;
  util->add_global_event_listener = AddListener;
  util->add_key_event_listener = AddKeyListener;
  util->remove_key_event_listener = RemoveKeyListener;
  // The bridge listens to the signals of the types it finds by name: they are all made first.
  g_type_ensure(gv_node_get_type());
  g_type_ensure(gv_action_node_get_type());
  g_type_ensure(gv_image_node_get_type());
  g_type_ensure(gv_window_node_get_type());
  g_type_ensure(gv_label_node_get_type());
  application = static_cast<AtkObject*>(g_object_new(gv_application_get_type(), nullptr));
  atk_object_initialize(application, nullptr);
  application->role = ATK_ROLE_APPLICATION;
  return JoinBridge() ? 1 : 0;
}

void Stop() {
  if (!application) return;
  atk_bridge_adaptor_cleanup();
  key_listeners.clear();
  if (replay != 0) g_source_remove(replay);
  replay = 0;
  for (auto& [node, object] : Objects()) {
    reinterpret_cast<GvNode*>(object)->node = nullptr;
    g_object_unref(object);
  }
  Objects().clear();
  g_clear_object(&application);
  g_main_context_release(context);
}

const gv_atk_module module = {GV_ATK_ABI_VERSION, Start, Changed, Prepare, Dispatch, Key, Stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const gv_atk_module* gv_atk_open(const gv_atk_host* h) {
  if (!h || h->version != GV_ATK_ABI_VERSION || host) return nullptr;
  host = h;
  return &module;
}
