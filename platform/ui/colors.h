// Colours as stored descriptions give them.
#pragma once

#include <string_view>

#include "platform/classes/classes.h"
#include "platform/graphics/graphics.h"

namespace gv {

// A stored colour: a colour constant's name (clBtnFace) or a number 0x00BBGGRR; EReadError
// naming property for anything else.
TColor ColorFromValue(const TPropertyValue& value, std::string_view property);

}  // namespace gv
