#pragma once
// A screen with one message and an "OK" button whose action decides what
// comes next: how failures and results reach the user.
#include <functional>
#include <string>

#include "UI/WidgetDisplay.h"

class MessageDisplay : public WidgetDisplay {
public:
    MessageDisplay(const std::string& message, std::function<void()> onOk);
};
