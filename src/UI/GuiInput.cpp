/*
 * Dispatches one GuiEvent: the three mouse kinds go to the root widget, the rest to
 * Widget::focused.
 */
#include "UI/GuiInput.h"

#include "UI/Widget.h"

void routeGuiEvent(Widget& root, const GuiEvent& event) {
    Widget* focused = Widget::focused;
    switch (event.kind) {
    // Mouse events reach the root whether or not anything has the focus.
    case GuiEvent::Kind::MouseMoved:
        root.onMouseMoved(event.position);
        return;
    case GuiEvent::Kind::MouseDown:
        root.onMouseDown(event.button);
        return;
    case GuiEvent::Kind::MouseUp:
        root.onMouseUp(event.button);
        return;
    case GuiEvent::Kind::KeyDown:
        // With no focused widget, keys, text and wheel steps are dropped here and in the three
        // cases below.
        if (focused) focused->onKeyDown(event.key);
        return;
    case GuiEvent::Kind::KeyUp:
        if (focused) focused->onKeyUp(event.key);
        return;
    case GuiEvent::Kind::Text:
        if (focused) focused->onTextInput(event.text);
        return;
    case GuiEvent::Kind::Wheel:
        if (focused) focused->onScroll(event.steps);
        return;
    }
}
