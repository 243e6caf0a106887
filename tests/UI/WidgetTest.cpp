/*
 * Tests the base widget's hit testing and its single static focus, then `routeGuiEvent` and
 * `guiEventFromSdl`. `Box` records what it receives in `log`, and the routing test compares its
 * last entry with the expected one. `Widget::focused` is one pointer shared by every test here,
 * and some tests assign it directly.
 */
#include <gtest/gtest.h>

#include "TestWidgets.h"
#include "UI/GuiInput.h"

namespace {

// One hit test: the widget's size, the mouse position given to it, and whether that position
// counts as inside.
struct InsideCase {
    glm::ivec2 size;
    glm::ivec2 mouse;
    bool inside;
};

TEST(Widget, InsideCountsLeftAndTopEdgesButNotRightAndBottom) {
    // A 10 x 10 box holds 0..9 on each axis, so 10 or -1 on either axis is outside. A box with
    // zero width, or zero size, holds no point, not even its origin.
    const InsideCase cases[] = {
        {{10, 10}, {0, 0}, true},   {{10, 10}, {9, 9}, true},    {{10, 10}, {10, 5}, false},
        {{10, 10}, {5, 10}, false}, {{10, 10}, {-1, 0}, false},  {{10, 10}, {0, -1}, false},
        {{0, 0}, {0, 0}, false},    {{0, 10}, {0, 5}, false},
    };
    for (const InsideCase& c : cases) {
        // A fresh box per case, so no hover from an earlier case carries over.
        Box box;
        box.onResize(c.size);
        box.onMouseMoved(c.mouse);
        EXPECT_EQ(box.isMouseInside(), c.inside) << c.size.x << "x" << c.size.y << " at " << c.mouse.x << ","
                                                 << c.mouse.y;
    }
}

// Without a mouse move the box is not hovered, so a press leaves `Widget::focused` null.
TEST(Widget, NewWidgetIsNotHoveredAndAPressTakesNoFocus) {
    Box box;
    box.onResize({10, 10});
    EXPECT_FALSE(box.isMouseInside());
    box.onMouseDown(1);
    EXPECT_EQ(Widget::focused, nullptr);
}

TEST(Widget, AnyButtonPressedInsideTakesTheFocus) {
    for (uint8_t button : {1, 2, 3}) {
        Box box;
        box.onResize({10, 10});
        box.onMouseMoved({5, 5});
        box.onMouseDown(button);
        EXPECT_TRUE(box.isFocused()) << int(button);
    }
}

// Focusing `second` drops `first`, and destroying the unfocused `other` leaves focus on `second`.
// Deleting the focused widget resets `Widget::focused` to null rather than leaving it pointing at
// freed memory.
TEST(Widget, FocusMovesAndDestroyingTheFocusedWidgetClearsIt) {
    Box first, second;
    first.focus();
    second.focus();
    EXPECT_FALSE(first.isFocused());
    EXPECT_TRUE(second.isFocused());
    {
        Box other;
    }
    EXPECT_EQ(Widget::focused, &second);
    auto* doomed = new Box;
    doomed->focus();
    delete doomed;
    EXPECT_EQ(Widget::focused, nullptr);
}

// Mouse presses and releases go to the root whatever has focus. Keys, text and wheel steps go only
// to the focused widget and are dropped when none is focused. An empty string means the log got no
// entry.
TEST(GuiInput, MouseGoesDownFromTheRootAndKeysTextAndWheelOnlyToTheFocus) {
    Box root, focus;
    const struct {
        GuiEvent event;
        bool focused;  // whether a widget is focused when it arrives
        std::string rootGets, focusGets;
    } cases[] = {
        {GuiEvent::mouseDown(3), true, "down 3", ""},
        {GuiEvent::mouseUp(1), true, "up 1", ""},
        {GuiEvent::keyDown(27), true, "", "key 27"},
        {GuiEvent::keyUp(13), true, "", "keyup 13"},
        {GuiEvent::typed("é"), true, "", "text é"},
        {GuiEvent::wheel(-2), true, "", "wheel -2"},
        {GuiEvent::keyDown(8), false, "", ""},
        {GuiEvent::typed("a"), false, "", ""},
        {GuiEvent::wheel(1), false, "", ""},
    };
    for (const auto& c : cases) {
        root.log.clear();
        focus.log.clear();
        Widget::focused = c.focused ? &focus : nullptr;
        routeGuiEvent(root, c.event);
        EXPECT_EQ(root.log.empty() ? "" : root.log.back(), c.rootGets);
        EXPECT_EQ(focus.log.empty() ? "" : focus.log.back(), c.focusGets);
    }
    // A mouse move from the root updates its stored position.
    routeGuiEvent(root, GuiEvent::mouseMoved({7, 3}));
    EXPECT_EQ(root.position(), glm::ivec2(7, 3));
}

}  // namespace

#include <SDL2/SDL_events.h>

namespace {

// SDL window pixels become virtual pixels by dividing by 4 and truncating toward zero: (7, 5)
// gives (1, 1), (1000, 799) gives (250, 199) and (-5, -3) gives (-1, 0). A quit event converts to
// nothing, and a wheel's y becomes its step count.
TEST(GuiInput, SdlMotionIsScaledToVirtualPixelsTowardZero) {
    const struct {
        int x, y;
        glm::ivec2 expected;
    } cases[] = {{7, 5, {1, 1}}, {3, 3, {0, 0}}, {1000, 799, {250, 199}}, {-5, -3, {-1, 0}}};
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = c.x;
        event.motion.y = c.y;
        const std::optional<GuiEvent> gui = guiEventFromSdl(event);
        ASSERT_TRUE(gui);
        EXPECT_EQ(gui->kind, GuiEvent::Kind::MouseMoved);
        EXPECT_EQ(gui->position, c.expected) << c.x << "," << c.y;
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(guiEventFromSdl(quit));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 3;
    EXPECT_EQ(guiEventFromSdl(wheel)->steps, 3);
}

}  // namespace
