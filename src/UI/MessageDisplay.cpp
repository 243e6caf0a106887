/*
 * Shows the tree that makeMessageTree builds for one message and its OK action.
 */
#include "UI/MessageDisplay.h"

#include "UI/Controls.h"

MessageDisplay::MessageDisplay(const std::string& message, std::function<void()> onOk) {
    setWidget(makeMessageTree(message, std::move(onOk)));
}
