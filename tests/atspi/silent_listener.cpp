// A screen reader that stops answering: it listens to the desktop's events and to every key,
// through the accessibility registry, as a screen reader does; it writes "listening" once the
// registry has it, and every key it hears. Shift it answers at once, so that a test can learn
// that the keys have begun to reach it; on the first other key it stops itself (SIGSTOP), so
// that the registry's call to it is never answered.
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <signal.h>

#include <cstdio>

namespace {

gboolean OnKey(AtspiDeviceEvent* event, gpointer) {
  std::printf("key %s %s\n", event->type == ATSPI_KEY_PRESSED_EVENT ? "press" : "release",
              event->event_string ? event->event_string : "");
  std::fflush(stdout);
  if (event->id == XK_Shift_L) return FALSE;
  raise(SIGSTOP);
  return TRUE;
}

void OnEvent(const AtspiEvent*) {}

}  // namespace

int main() {
  if (atspi_init() < 0) {
    std::fprintf(stderr, "cannot reach the accessibility bus\n");
    return 1;
  }
  // A program's bridge hands over its keys only once something listens to its events.
  AtspiEventListener* events = atspi_event_listener_new_simple(OnEvent, nullptr);
  if (!atspi_event_listener_register(events, "object:state-changed:focused", nullptr)) {
    std::fprintf(stderr, "cannot listen to events\n");
    return 1;
  }
  AtspiDeviceListener* keys = atspi_device_listener_new(OnKey, nullptr, nullptr);
  const AtspiKeyEventMask types = (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT);
  const auto sync =
      static_cast<AtspiKeyListenerSyncType>(ATSPI_KEYLISTENER_SYNCHRONOUS | ATSPI_KEYLISTENER_CANCONSUME);
  // The registry's answer is not taken at its word: here it says false and still passes the keys
  // on. The test sees the key come, or fails.
  GArray* every_key = g_array_new(FALSE, TRUE, sizeof(AtspiKeyDefinition));  // none named: all
  atspi_register_keystroke_listener(keys, every_key, 0, types, sync, nullptr);
  std::printf("listening\n");
  std::fflush(stdout);
  atspi_event_main();
  return 0;
}
