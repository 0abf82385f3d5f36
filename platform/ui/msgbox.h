// The message box the application shows for errors.
#pragma once

#include <string_view>

namespace gv {

class TForm;

// Shows text with the error icon and one OK button, captioned caption, above owner (when it
// is shown), and waits until it is dismissed: OK clicked, Enter, Space, Escape or the window
// closed. The window system's own box where it has one, else one drawn as a modal form.
void ErrorMessageBox(std::string_view caption, std::string_view text, TForm* owner);

}  // namespace gv
