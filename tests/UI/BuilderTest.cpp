/*
 * Tests Builder, which makes its child through a factory from a watched value. The child is made
 * at the first call of any kind and made again at the next call after the value differs from the
 * one it was built from. Each call is passed on to the current child, and destroying the builder
 * deletes only a child that was actually made.
 */
#include <deque>

#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/Builder.h"
#include "UI/Controls.h"

namespace {

// A factory that counts its calls and remembers the boxes it made.
struct CountingFactory {
    int calls = 0;
    std::vector<int> madeFrom;
    // A deque keeps each element's address valid as more are pushed, so every box's flag pointer
    // stays usable.
    std::deque<bool> destroyed;  // one flag per box made, in order
    Box* last = nullptr;

    Builder<int>::Factory make() {
        return [this](const int& value) {
            ++calls;
            madeFrom.push_back(value);
            destroyed.push_back(false);
            // The box gets the address of its own flag, which the tests expect to turn true once
            // the builder deletes that box.
            last = new Box({value, value}, &destroyed.back());
            return last;
        };
    }
};

TEST(Builder, MakesItsChildOnceAtTheFirstCallWhateverThatCallIs) {
    int value = 5;
    CountingFactory factory;
    Builder<int> builder(value, factory.make());
    EXPECT_EQ(factory.calls, 0);
    builder.onMouseMoved({3, 4});
    EXPECT_EQ(factory.calls, 1);
    // The call that made the child is also passed on to it.
    EXPECT_EQ(factory.last->position(), glm::ivec2(3, 4));
    builder.onResize({9, 9});
    EXPECT_EQ(builder.getMinSize(), glm::ivec2(5, 5));
    builder.onKeyDown(13);
    builder.onScroll(2);
    EXPECT_EQ(factory.calls, 1);
    // Key and wheel calls after the first one reach the same child without a rebuild.
    EXPECT_EQ(factory.last->log, (std::vector<std::string>{"key 13", "wheel 2"}));
}

TEST(Builder, RebuildsAtTheNextCallAfterTheValueChangedAndPassesTheCallOn) {
    int value = 5;
    CountingFactory factory;
    Builder<int> builder(value, factory.make());
    builder.onResize({10, 10});
    value = 6;
    EXPECT_EQ(factory.calls, 1);
    // The change is seen only at this next call: the old box is deleted and a new one is made from
    // 6 and sized to the call's size.
    builder.onResize({20, 30});
    EXPECT_EQ(factory.destroyed, (std::deque<bool>{true, false}));
    EXPECT_EQ(factory.madeFrom, (std::vector<int>{5, 6}));
    EXPECT_EQ(factory.last->getCurrentSize(), glm::ivec2(20, 30));

    value = 7;
    // The value is compared with the one used at the last build and not tracked between calls; 6
    // equals 6, so nothing happens.
    value = 6;  // changed and changed back between two calls: no rebuild
    builder.onResize({20, 30});
    EXPECT_EQ(factory.calls, 2);
}

TEST(Builder, StringBuilderRebuildsOnAOneCharacterChange) {
    std::string text = "Page 1";
    int made = 0;
    Builder<std::string> builder(text, [&](const std::string& t) {
        ++made;
        return new Label(t);
    });
    builder.onResize({1, 1});
    // This turns "Page 1" into "Page 2", a change of one character at index 5.
    text[5] = '2';
    builder.onResize({1, 1});
    EXPECT_EQ(made, 2);
}

TEST(Builder, AFocusedChildDeletedByARebuildLeavesNothingFocused) {
    int value = 1;
    CountingFactory factory;
    Builder<int> builder(value, factory.make());
    builder.onResize({10, 10});
    builder.onMouseMoved({2, 2});
    builder.onMouseDown(1);
    // The mouse-down passes through the builder to the box under the pointer, and the box ends up
    // focused.
    EXPECT_EQ(Widget::focused, factory.last);  // the builder first, then its child
    value = 2;
    builder.onResize({10, 10});
    EXPECT_EQ(Widget::focused, nullptr);
}

TEST(Builder, TextReachesAFocusedFieldInsideButTheBuilderAsksForNoTextInput) {
    std::string typed;
    int value = 0;
    TextField* field = nullptr;
    Builder<int> builder(value, [&](const int&) { return field = new TextField(typed); });
    builder.onResize({70, 13});
    EXPECT_FALSE(builder.isTextInput());
    Widget::focused = field;
    field->onTextInput("x");
    // The builder itself takes no text, so "y" never reaches the focused field.
    builder.onTextInput("y");  // not passed on
    EXPECT_EQ(typed, "x");
}

TEST(Builder, DestructionDeletesTheCurrentChildOnly) {
    int value = 1;
    CountingFactory factory;
    {
        Builder<int> builder(value, factory.make());
        builder.onResize({1, 1});
    }
    EXPECT_EQ(factory.destroyed, std::deque<bool>{true});
    {
        // This builder gets no call, so its factory never runs and the count stays at 1.
        Builder<int> unused(value, factory.make());
    }
    EXPECT_EQ(factory.calls, 1);
}

}  // namespace
