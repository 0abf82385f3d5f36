/* The boundary between the X backend and its accessibility module (grayview-atk.so), which it
 * opens only when assistive technology is on: the module links ATK, its AT-SPI bridge and GLib,
 * the program none of them. Plain C, so that nothing but these declarations has to agree on
 * both sides. The module calls the host only from the loop's dispatch and while a key is
 * offered to assistive technology (key below, whose wait answers the reader's questions), on the
 * program's one thread; the host calls both only from its loop between two of the window
 * system's events (a modal box's loop too), never while one is being handled, so that the tree
 * the module reads is as the program left it. */
#ifndef GV_ATKABI_H
#define GV_ATKABI_H

#include <poll.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GV_ATK_ABI_VERSION 3
#define GV_ATK_ENTRY "gv_atk_open"

/* A node of the program's tree, as the host hands it out: opaque to the module. */
typedef struct gv_atk_node gv_atk_node;

/* As the window system's vocabulary numbers them (platform/windowsystem/accessible.h). */
enum gv_atk_role { GV_ATK_FRAME, GV_ATK_IMAGE, GV_ATK_PUSH_BUTTON, GV_ATK_ALERT, GV_ATK_LABEL };
enum gv_atk_state {
  GV_ATK_FOCUSABLE = 1,
  GV_ATK_FOCUSED = 2,
  GV_ATK_VISIBLE = 4,
  GV_ATK_SHOWING = 8,
  GV_ATK_ENABLED = 16,
  GV_ATK_ACTIVE = 32,
  GV_ATK_RESIZABLE = 64
};
enum gv_atk_change {
  GV_ATK_SHOWN,
  GV_ATK_ACTIVATED,
  GV_ATK_DEACTIVATED,
  GV_ATK_FOCUS_CHANGED,
  GV_ATK_NAME_CHANGED,
  GV_ATK_BOUNDS_CHANGED,
  GV_ATK_DESTROYED,
  GV_ATK_STATES_CHANGED,
  GV_ATK_CHILD_ADDED
};

typedef struct gv_atk_rect {
  int x, y, width, height;
} gv_atk_rect;

/* What the program gives the module. Strings are UTF-8 and stay valid until the next call of
 * the same function. */
typedef struct gv_atk_host {
  int version;
  const char* application; /* the program's name */
  /* The top-level nodes (frames, alerts) shown and not yet destroyed, oldest first. */
  int (*top_count)(void);
  gv_atk_node* (*top)(int index);
  int (*role)(gv_atk_node* node);
  const char* (*name)(gv_atk_node* node);
  /* Where the node is on the screen, in pixels; a top-level's with its window manager's frame. */
  gv_atk_rect (*screen_rect)(gv_atk_node* node);
  gv_atk_node* (*parent)(gv_atk_node* node); /* null for a top-level node */
  int (*child_count)(gv_atk_node* node);
  gv_atk_node* (*child)(gv_atk_node* node, int index);
  unsigned (*states)(gv_atk_node* node);
  int (*action_count)(gv_atk_node* node);
  const char* (*action_name)(gv_atk_node* node, int index);
  /* Queues the action for the program's loop, which does it after this returns; nonzero when
   * the node has the action. */
  int (*do_action)(gv_atk_node* node, int index);
  const char* (*description)(gv_atk_node* node);
  const char* (*action_description)(gv_atk_node* node, int index);
  /* Where the node that GV_ATK_DESTROYED was last told of was: its parent (null for a top-level
   * node) and, in *index, its place among the parent's children or the top-level nodes (-1 if
   * unknown). Asks nothing of the node. */
  gv_atk_node* (*removed_from)(gv_atk_node* node, int* index);
} gv_atk_host;

/* A key pressed or released in one of the program's windows, as the window system gave it. */
typedef struct gv_atk_key {
  int press;          /* nonzero for a press, zero for a release */
  unsigned state;     /* the X modifier and button state */
  unsigned keysym;    /* the keysym, shift level applied */
  unsigned keycode;   /* the hardware keycode */
  unsigned long time; /* the server's time of the event, in milliseconds */
  const char* text;   /* what the key types, UTF-8, "" if nothing */
  const char* name;   /* the keysym's name ("Escape", "space"), "" if it has none */
} gv_atk_key;

/* What the module gives the program. */
typedef struct gv_atk_module {
  int version;
  /* Joins the desktop's accessibility (the bridge registers the program) on the bus that
   * AT_SPI_BUS_ADDRESS names; nonzero on success. When it fails the host calls stop all the
   * same, to let go of what it had begun. */
  int (*start)(void);
  /* What changed of a node, to be told to assistive technology. With GV_ATK_DESTROYED the
   * node is being destroyed and already out of the host's lists: the module asks nothing of it,
   * then or later, but where it was (removed_from). */
  void (*changed)(gv_atk_node* node, int change);
  /* One turn of the module's loop, in two halves around the program's poll: prepare gives the
   * descriptors to wait on (the module's own array, valid until dispatch) and how long, in
   * milliseconds (-1 for ever); dispatch takes them back with what poll said and runs what is
   * ready. */
  int (*prepare)(struct pollfd** fds, int* timeout);
  void (*dispatch)(const struct pollfd* fds, int count);
  /* Offers a key to assistive technology's key listeners before the program sees it; nonzero
   * when one of them consumed it, and then the program does nothing with it. Returns at once
   * while nothing listens; else waits as the bridge waits for the registry's answer, which is
   * bounded. */
  int (*key)(const gv_atk_key* key);
  /* Leaves the desktop's accessibility, before the program's windows go. */
  void (*stop)(void);
} gv_atk_module;

typedef const gv_atk_module* (*gv_atk_open_fn)(const gv_atk_host* host);

#ifdef __cplusplus
}
#endif

#endif
