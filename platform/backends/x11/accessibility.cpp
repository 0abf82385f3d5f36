// The accessible tree on X: the host side of the accessibility module (the calls it makes of
// the program's nodes), opening it when the session says assistive technology is on and the
// accessibility bus has answered, and the wait that covers the X connection, the status
// connection, the bus's check and the module's sources together.
#include "platform/backends/x11/accessibility.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/atspi/relay.h"
#include "platform/backends/x11/backend.h"
#include "platform/backends/x11/encoding.h"

namespace gv::x11 {

namespace {

static_assert(static_cast<int>(ws::Role::Frame) == GV_ATK_FRAME &&
              static_cast<int>(ws::Role::Image) == GV_ATK_IMAGE &&
              static_cast<int>(ws::Role::PushButton) == GV_ATK_PUSH_BUTTON &&
              static_cast<int>(ws::Role::Alert) == GV_ATK_ALERT &&
              static_cast<int>(ws::Role::Label) == GV_ATK_LABEL);
constexpr bool SameBit(ws::AccessibleState ours, gv_atk_state theirs) {
  return static_cast<unsigned>(ours) == static_cast<unsigned>(theirs);
}
static_assert(SameBit(ws::StateFocusable, GV_ATK_FOCUSABLE) && SameBit(ws::StateFocused, GV_ATK_FOCUSED) &&
              SameBit(ws::StateVisible, GV_ATK_VISIBLE) && SameBit(ws::StateShowing, GV_ATK_SHOWING) &&
              SameBit(ws::StateEnabled, GV_ATK_ENABLED) && SameBit(ws::StateActive, GV_ATK_ACTIVE) &&
              SameBit(ws::StateResizable, GV_ATK_RESIZABLE));
static_assert(static_cast<int>(ws::AccessibleChange::Shown) == GV_ATK_SHOWN &&
              static_cast<int>(ws::AccessibleChange::Activated) == GV_ATK_ACTIVATED &&
              static_cast<int>(ws::AccessibleChange::Deactivated) == GV_ATK_DEACTIVATED &&
              static_cast<int>(ws::AccessibleChange::FocusChanged) == GV_ATK_FOCUS_CHANGED &&
              static_cast<int>(ws::AccessibleChange::NameChanged) == GV_ATK_NAME_CHANGED &&
              static_cast<int>(ws::AccessibleChange::BoundsChanged) == GV_ATK_BOUNDS_CHANGED &&
              static_cast<int>(ws::AccessibleChange::Destroyed) == GV_ATK_DESTROYED &&
              static_cast<int>(ws::AccessibleChange::StatesChanged) == GV_ATK_STATES_CHANGED &&
              static_cast<int>(ws::AccessibleChange::ChildAdded) == GV_ATK_CHILD_ADDED);

// Each step of joining the accessibility bus (its address asked of the session bus, the bus's
// answer to the handshake, its answer to Hello) may take this long; a bus that has not answered
// by then is given up, and the program goes on unheard. The loop runs meanwhile.
constexpr std::chrono::seconds kJoinStep{5};

// Whether the environment says, as toolkits read it, that the bridge is never to be loaded
// (NO_AT_BRIDGE=1) or always (GNOME_ACCESSIBILITY=1).
bool EnvironmentSays(const char* name) {
  // Only the exact text 1 counts: unset, empty or "true" all give false.
  const char* value = std::getenv(name);
  return value && std::strcmp(value, "1") == 0;
}

// The directory the program's executable is in, with a slash at its end; empty if unknown.
std::string ExecutableDirectory() {
  std::string path(4096, '\0');
  // readlink adds no terminator and cuts a long path without saying so, which is why a result that
  // fills the buffer counts as unknown. With "/usr/bin/viewer" the slash is at 8, and the first 9
  // characters, "/usr/bin/", are returned.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The host calls are plain functions with no object passed to them, so they find theirs here. The
// object constructed last is the one they serve.
Accessibility* current = nullptr;

// The module sees a node only as an opaque pointer. Casting from ws::Accessible* itself, never
// from a derived class, is what lets Node get the same address back; null stays null.
gv_atk_node* NodeOf(ws::Accessible* node) { return reinterpret_cast<gv_atk_node*>(node); }
ws::Accessible& Node(gv_atk_node* node) { return *reinterpret_cast<ws::Accessible*>(node); }

}  // namespace

// The calls the module makes of the program's nodes.
struct AtkHost {
  static int TopCount() { return static_cast<int>(current->host_.Tops().size()); }
  static gv_atk_node* Top(int index) { return NodeOf(current->host_.Top(index)); }
  static int Role(gv_atk_node* node) { return static_cast<int>(Node(node).AccessibleRole()); }
  static const char* Name(gv_atk_node* node) {
    static std::string name;
    name = Node(node).AccessibleName();
    return name.c_str();
  }
  static gv_atk_rect ScreenRect(gv_atk_node* node) {
    const TRect r = current->host_.ScreenRect(Node(node));
    return {r.Left, r.Top, r.Width(), r.Height()};
  }
  static gv_atk_node* Parent(gv_atk_node* node) { return NodeOf(Node(node).AccessibleParent()); }
  static int ChildCount(gv_atk_node* node) { return Node(node).AccessibleChildCount(); }
  static gv_atk_node* Child(gv_atk_node* node, int index) {
    return NodeOf(Node(node).AccessibleChild(index));
  }
  static unsigned States(gv_atk_node* node) { return Node(node).AccessibleStates(); }
  static int ActionCount(gv_atk_node* node) { return Node(node).ActionCount(); }
  static const char* ActionName(gv_atk_node* node, int index) {
    static std::string name;
    name = Node(node).ActionName(index);
    return name.c_str();
  }
  static int DoAction(gv_atk_node* node, int index) { return current->host_.Request(Node(node), index) != 0; }
  static const char* Description(gv_atk_node* node) {
    static std::string description;
    description = Node(node).AccessibleDescription();
    return description.c_str();
  }
  static const char* ActionDescription(gv_atk_node* node, int index) {
    static std::string description;
    description = Node(node).ActionDescription(index);
    return description.c_str();
  }
  static gv_atk_node* RemovedFrom(gv_atk_node* node, int* index) {
    const ws::AccessibleHost::Place& place = current->host_.LastRemoved();
    const bool known = place.node == &Node(node);
    if (index) *index = known ? place.index : -1;
    return known ? NodeOf(place.parent) : nullptr;
  }
};

namespace {

gv_atk_host host_calls = {GV_ATK_ABI_VERSION,   "",
                          AtkHost::TopCount,    AtkHost::Top,
                          AtkHost::Role,        AtkHost::Name,
                          AtkHost::ScreenRect,  AtkHost::Parent,
                          AtkHost::ChildCount,  AtkHost::Child,
                          AtkHost::States,      AtkHost::ActionCount,
                          AtkHost::ActionName,  AtkHost::DoAction,
                          AtkHost::Description, AtkHost::ActionDescription,
                          AtkHost::RemovedFrom};

}  // namespace

Accessibility::Accessibility(ConnectionImpl& display) : d_(display), host_(*this) { current = this; }

Accessibility::~Accessibility() {
  // Stopped while current is still set, so that any host call made during the stop finds its
  // object.
  Stop();
  if (current == this) current = nullptr;
}

void Accessibility::Changed(ws::Accessible& node, ws::AccessibleChange change) {
  host_.Changed(node, change);  // first: what the module asks meanwhile never reaches a node gone
  if (module_) module_->changed(NodeOf(&node), static_cast<int>(change));
}

void Accessibility::Painted() {
  if (asked_) return;
  asked_ = true;
  if (EnvironmentSays("NO_AT_BRIDGE")) return;
  status_open_ = status_.Start();
  // GNOME_ACCESSIBILITY=1 joins without asking whether assistive technology is on, through the
  // same check of the bus.
  if (EnvironmentSays("GNOME_ACCESSIBILITY")) BeginJoin();
  if (status_open_) StatusRead();
}

void Accessibility::StatusRead() {
  status_.Read();
  if (status_.Fd() < 0) status_open_ = false;
  if (status_.On()) BeginJoin();
  Join();
}

void Accessibility::BeginJoin() {
  if (joining_ != Joining::No) return;
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) {
    // A sandbox says where the bus is: used as well only if it answers.
    CheckBus(given);
  } else if (status_open_) {
    joining_ = Joining::Address;
    deadline_ = std::chrono::steady_clock::now() + kJoinStep;
    status_.AskAddress();
  } else {
    GiveUp("no session bus says where the accessibility bus is");
    return;
  }
  Join();
}

void Accessibility::CheckBus(const std::string& address) {
  joining_ = Joining::Check;
  check_ = std::make_unique<atspi::BusCheck>(address);
  step_ = check_->Now();
  deadline_ = std::chrono::steady_clock::now() + kJoinStep;
}

void Accessibility::Join() {
  using Step = atspi::BusCheck::Step;
  const auto now = std::chrono::steady_clock::now();
  if (joining_ == Joining::Address) {
    if (status_.AddressAnswered() && !status_.Address().empty()) {
      CheckBus(status_.Address());
    } else if (status_.AddressAnswered() || !status_open_ || now >= deadline_) {
      GiveUp("the session bus does not say where the accessibility bus is");
      return;
    }
  }
  if (joining_ != Joining::Check) return;
  const Step step = check_->Now();
  if (step == Step::Answered) {
    const std::string entry = check_->Entry();
    check_.reset();
    joining_ = Joining::Over;
    // The bridge joins on this thread and waits for the bus there without a bound: it joins
    // through a relay of our own, connected to the entry that answered, which cuts it off if
    // the join is not over within a step's time.
    atspi::Relay relay;
    if (!relay.Start(entry, now + kJoinStep)) {
      GiveUp("no relay to the accessibility bus can be started");
      return;
    }
    // The bridge takes the bus from here before looking anywhere else: so it joins the one
    // that answered, never one another X client names on the root window, and never asks the
    // session bus itself.
    setenv("AT_SPI_BUS_ADDRESS", relay.Address().c_str(), 1);
    LoadModule(relay);
  } else if (step == Step::Failed || (step == step_ && now >= deadline_)) {
    GiveUp("the accessibility bus does not answer");
  } else if (step != step_) {
    step_ = step;
    deadline_ = now + kJoinStep;
  }
}

void Accessibility::GiveUp(const char* why) {
  joining_ = Joining::Over;
  check_.reset();
  // Without the module the program goes on as it is, unheard.
  std::fprintf(stderr, "%s: assistive technology is on, but the accessibility module cannot be started: %s\n",
               ws::ProgramName().c_str(), why);
}

bool Accessibility::LoadModule(atspi::Relay& relay) {
  if (load_tried_) return module_ != nullptr;
  load_tried_ = true;
  const std::string dir = ExecutableDirectory();
  std::string tried;
  void* library = nullptr;
  for (const std::string& path : {dir + "grayview-atk.so", dir + GV_ATK_MODULE_DIR "/grayview-atk.so"}) {
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) break;
    tried = dlerror();
  }
  const auto open = library ? reinterpret_cast<gv_atk_open_fn>(dlsym(library, GV_ATK_ENTRY)) : nullptr;
  static std::string application;
  application = d_.resName;
  host_calls.application = application.c_str();
  module_ = open ? open(&host_calls) : nullptr;
  const bool started = module_ && module_->start();
  // A bridge that the relay cut off late in its join may still say it joined.
  if (started && relay.Joined()) return true;
  // A module that failed to start is stopped all the same, so that what it had begun (its
  // objects, GLib's main context) is let go. It stays loaded: GLib keeps the types it made.
  const bool opened = module_ != nullptr;
  if (module_) module_->stop();
  module_ = nullptr;
  // Without the module the program goes on as it is, unheard.
  if (!library)
    std::fprintf(stderr,
                 "%s: assistive technology is on, but the accessibility module cannot be loaded: %s\n",
                 ws::ProgramName().c_str(), tried.c_str());
  else
    GiveUp(started  ? "the accessibility bus does not answer the bridge in time"
           : opened ? "the bridge cannot join the accessibility bus"
                    : "the module is not this program's");
  return false;
}

bool Accessibility::DoPendingAction() { return host_.DoPendingAction(); }

bool Accessibility::Waits() const {
  return status_open_ || check_ != nullptr || module_ != nullptr || host_.HasPendingAction();
}

void Accessibility::Wait(int xfd) {
  fds_.clear();
  fds_.push_back({xfd, POLLIN, 0});
  const std::size_t status = fds_.size();
  if (status_open_) fds_.push_back({status_.Fd(), status_.Events(), 0});
  const std::size_t check = fds_.size();
  if (check_) fds_.push_back({check_->Fd(), check_->Events(), 0});
  const std::size_t own = fds_.size();
  int timeout = -1;
  if (module_) {
    pollfd* theirs = nullptr;
    const int count = module_->prepare(&theirs, &timeout);
    fds_.insert(fds_.end(), theirs, theirs + count);
  }
  if (host_.HasPendingAction()) timeout = 0;
  if (joining_ == Joining::Address || joining_ == Joining::Check) {
    // Until the step under way runs out of time, and a millisecond more, so that it has.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    const int until = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, INT_MAX));
    timeout = timeout < 0 ? until : std::min(timeout, until);
  }
  const int ready = poll(fds_.data(), fds_.size(), timeout);
  if (ready < 0 && errno != EINTR) {
    std::fprintf(stderr, "%s: cannot wait for events: %s\n", ws::ProgramName().c_str(), std::strerror(errno));
    std::exit(1);
  }
  const bool statusReady = status < check && ready > 0 && fds_[status].revents != 0;
  const bool checkReady = check < own && ready > 0 && fds_[check].revents != 0;
  if (module_) module_->dispatch(fds_.data() + own, static_cast<int>(fds_.size() - own));
  if (checkReady) check_->Read();
  if (statusReady)
    StatusRead();
  else
    Join();
}

bool Accessibility::KeyConsumed(XEvent& event) {
  if (!module_) return false;
  XKeyEvent& key = event.xkey;
  // What the key types, Latin-1 as Xlib looks it up, in UTF-8.
  char typed[16];
  KeySym keysym = NoSymbol;
  const int n = XLookupString(&key, typed, sizeof typed, &keysym, nullptr);
  const std::string text =
      Utf8FromLatin1({typed, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof typed)))});
  const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr;
  const gv_atk_key offered{key.type == KeyPress ? 1 : 0,
                           key.state,
                           static_cast<unsigned>(keysym),
                           key.keycode,
                           static_cast<unsigned long>(key.time),
                           text.c_str(),
                           name ? name : ""};
  return module_->key(&offered) != 0;
}

void Accessibility::Stop() {
  if (module_) module_->stop();
  module_ = nullptr;
}

std::optional<ws::AccessibleScreen::Point> Accessibility::ClientOrigin(const ws::Window& window) const {
  const auto* client = dynamic_cast<const ClientWindow*>(&window);
  if (!client) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  ErrorTrap trap(d_.dpy);
  XTranslateCoordinates(d_.dpy, client->Id(), d_.root, 0, 0, &x, &y, &child);
  if (trap.Sync() != 0) return std::nullopt;
  return Point{x, y};
}

ws::FrameExtents Accessibility::Frame(const ws::Window& window) const {
  const auto* client = dynamic_cast<const ClientWindow*>(&window);
  return client ? client->impl().fit.Extents() : ws::FrameExtents{};
}

void Connection::AccessibleChanged(ws::Accessible& node, ws::AccessibleChange change) {
  impl_->accessibility->Changed(node, change);
}

}  // namespace gv::x11
