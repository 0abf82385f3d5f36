// The message box the application shows for errors.
#pragma once

#include <string_view>

namespace gv {

// Shows text with the error icon and one OK button, captioned caption, and waits until it is
// dismissed: OK clicked, Enter, Space, Escape or the window closed.
void ErrorMessageBox(std::string_view caption, std::string_view text);

}  // namespace gv
