#pragma once
// The dialog of UiServices::chooseFromList: a list too long for a menu, narrowed by typing.
// The field is "EditFilter", the list "LstItems"; the arrow and page keys in the field move
// through the list, so the hands stay on the keyboard.
#include <optional>

#include "platform/Ui.h"

namespace kv {

std::optional<int> RunListChoice(const ListChoiceRequest& request);

}  // namespace kv
