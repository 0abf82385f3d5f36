// What assistive technology (a screen reader) is told of the program's windows: each form,
// control and message box describes itself as a node (role, name, place, children, states,
// actions), and tells the display what changed. The class library implements the nodes; each
// backend shows them its window system's way, or not at all where the system's own controls
// speak for themselves.
#pragma once

#include <string>

#include "platform/graphics/graphics.h"

namespace gv::ws {

class Window;

enum class Role {
  Frame,       // a form: a top-level window with a title
  Image,       // a picture: a control's, one drawn on a form, a box's icon
  PushButton,  // a button with a caption, pressed by its action
  Alert,       // a message box: a top-level window that tells of an error
  Label,       // a line or block of text that is not a control
};

enum AccessibleState : unsigned {
  StateFocusable = 1u,   // can take the keyboard focus
  StateFocused = 2u,     // has it: the focused control of the active window
  StateVisible = 4u,     // would be seen if its window were on the screen
  StateShowing = 8u,     // ... and its window is
  StateEnabled = 16u,    // takes input
  StateActive = 32u,     // a top-level window that has the keyboard focus
  StateResizable = 64u,  // a top-level window whose size the user may change
};

// One node of the tree. A top-level node (a frame, an alert) has no parent and names its
// window; every other node lies in its top-level's client area.
class Accessible {
 public:
  virtual Role AccessibleRole() const = 0;
  virtual std::string AccessibleName() const = 0;  // UTF-8; empty when it has none
  // What it is or does, beyond its name (a control's hint); empty when nothing says.
  virtual std::string AccessibleDescription() const { return {}; }
  // A top-level node's window once it has one; null for every other node.
  virtual const Window* AccessibleWindow() const { return nullptr; }
  // Where the node lies in its top-level window's client area, in pixels; a top-level node's
  // is the whole client area.
  virtual TRect AccessibleBounds() const = 0;
  virtual Accessible* AccessibleParent() const = 0;
  virtual int AccessibleChildCount() const { return 0; }
  virtual Accessible* AccessibleChild(int index) const {
    (void)index;
    return nullptr;
  }
  virtual unsigned AccessibleStates() const = 0;  // AccessibleState bits
  virtual int ActionCount() const { return 0; }
  virtual std::string ActionName(int index) const {
    (void)index;
    return {};
  }
  // What the action does, in words ("Clicks the button").
  virtual std::string ActionDescription(int index) const {
    (void)index;
    return {};
  }
  // Does the action as the user's input would (a button's "click" is a click). The backend
  // calls it from its loop, as it hands on an event, never inside the request that asked for
  // it: what the action runs may open a modal box, and the request is answered first.
  virtual void DoAction(int index) { (void)index; }

 protected:
  ~Accessible() = default;
};

enum class AccessibleChange {
  Shown,         // a top-level node's window was shown: a form, a message box opened
  Activated,     // a top-level node's window got the keyboard focus
  Deactivated,   // ... and lost it
  FocusChanged,  // a node gained or lost StateFocused (its states say which)
  NameChanged,   // a caption changed
  BoundsChanged,
  // The node is being destroyed: the backend forgets it and what it had asked of it, and calls
  // nothing of it any more. A node's children go before it. It is still among its parent's
  // children (or the top-level nodes) when this is told, so that its place there is known.
  Destroyed,
  StatesChanged,  // StateEnabled changed (a modal box opened or closed): its states say how
  ChildAdded,     // the node has just become one of its parent's children
};

}  // namespace gv::ws
