/*
 * Tests the list box and slider widgets by driving their mouse and wheel handlers, then reading
 * back scroll offsets, the bound selection and the paint operations recorded by the painter. The
 * fixture routes the GUI clock to its `now` field. Each test sets the time seen by double-click
 * detection by changing that field between clicks. In these cases rows are 11 pixels high, and a
 * 122 by 110 list shows ten of them beside a two-pixel scroll track.
 */
#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "UI/GuiClock.h"
#include "UI/ListBox.h"
#include "UI/Slider.h"

namespace {

// Builds n distinct row values "world0" to "world<n-1>", so a row index can be read back from the
// selected text.
std::vector<std::string> names(int n) {
    std::vector<std::string> result;
    for (int i = 0; i < n; ++i) result.push_back("world" + std::to_string(i));
    return result;
}

class Lists : public ::testing::Test {
protected:
    Lists() {
        // The lambda captures this, so the clock reads `now` on every call; the destructor clears
        // it before `now` goes away.
        GuiClock::set([this] { return now; });
    }
    ~Lists() override { GuiClock::set({}); }

    // A full click at x 10: the move sets the hovered row from y, then button 1 is pressed and
    // released.
    void clickRow(Widget& list, int y) {
        list.onMouseMoved({10, y});
        list.onMouseDown(1);
        list.onMouseUp(1);
    }

    uint32_t now = 5000;
    GuiMaterials materials;
    RecordingPainter painter;
};

TEST_F(Lists, WheelScrollsByRowsWithinTheContent) {
    std::string selected;
    ListBox<std::string> list(names(15), selected, [](std::string) {});
    list.onResize({122, 110});
    const struct {
        int steps, expected;
    } steps[] = {{-1, 11}, {-3, 44}, {-5, 55}, {1, 44}, {10, 0}};
    for (const auto& s : steps) {
        list.onScroll(s.steps);
        EXPECT_EQ(list.getScrollOffset(), s.expected) << s.steps;
    }

    // Five rows take 55 pixels, less than the view, so the offset stays 0.
    ListBox<std::string> shortList(names(5), selected, [](std::string) {});
    shortList.onResize({122, 110});
    shortList.onScroll(-3);
    EXPECT_EQ(shortList.getScrollOffset(), 0);
}

TEST_F(Lists, ClickSelectsAndASecondClickWithin999MsActivates) {
    std::string selected;
    std::vector<std::string> activated;
    ListBox<std::string> list(names(15), selected, [&](std::string v) { activated.push_back(v); });
    list.onResize({122, 110});

    // At offset 0, y 25 falls in row 25 / 11 = 2.
    clickRow(list, 25);
    EXPECT_EQ(selected, "world2");
    EXPECT_TRUE(activated.empty());
    now += 999;
    clickRow(list, 25);
    EXPECT_EQ(activated, std::vector<std::string>{"world2"});

    // A 1000 ms gap is too late; 999 is the longest gap that still activates.
    now += 1000;
    clickRow(list, 25);
    EXPECT_EQ(activated.size(), 1u);

    // A click below the last row selects nothing but counts as the last click.
    list.onScroll(-1);  // offset 11: y 25 is row 3
    // This comes at the same time as the last click but on a different row, so it only selects;
    // the activation list checked later shows no activation.
    clickRow(list, 25);
    EXPECT_EQ(selected, "world3");

    // A click below the last row selects nothing but restarts the double
    // click: without it the next click would come 5 s after construction.
    ListBox<std::string> few(names(2), selected, [&](std::string v) { activated.push_back(v); });
    few.onResize({122, 110});
    selected = "world1";
    now += 5000;
    // y 60 is row 5, past the two rows, so the selection stays.
    clickRow(few, 60);
    EXPECT_EQ(selected, "world1");
    now += 10;
    // Row 1 holds the selected "world1" and comes 10 ms after the empty click, so it activates.
    clickRow(few, 12);
    EXPECT_EQ(activated, (std::vector<std::string>{"world2", "world1"}));
}

TEST_F(Lists, ASelectionHeldAtConstructionActivatesOnTheFirstQuickClick) {
    std::string selected = "world0";
    int activations = 0;
    ListBox<std::string> list(names(3), selected, [&](std::string) { ++activations; });
    list.onResize({122, 110});
    // There was no click yet: 999 ms after construction at 5000 still counts as a double click on
    // the held selection.
    now += 999;
    clickRow(list, 0);
    EXPECT_EQ(activations, 1);
    // The clock wraps: the difference is taken in 32-bit unsigned arithmetic.
    now = 0xFFFFFF00u;
    // Far from the last click, so this only selects.
    clickRow(list, 0);
    now = 0x00000010u;
    // 0x10 − 0xFFFFFF00 wraps to 0x110, which is 272 ms, so this activates.
    clickRow(list, 0);
    EXPECT_EQ(activations, 2);
}

struct Account {
    std::string user, host;
    int session;
    // Equality ignores session, so the selected value with session 7 matches the row with session
    // 2.
    bool operator==(const Account& other) const { return user == other.user && host == other.host; }
    explicit operator std::string() const { return user + "@" + host; }
};

TEST_F(Lists, RowsUseTheValueTypesOwnTextAndEquality) {
    Account selected{"ann", "b.org", 7};
    ListBox<Account> list({{"bob", "a.org", 1}, {"ann", "b.org", 2}}, selected, [](Account) {});
    list.onResize({122, 110});
    list.draw(painter);
    EXPECT_EQ(painter.texts(), (std::vector<std::string>{"bob@a.org", "ann@b.org"}));
    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    ASSERT_EQ(rects.size(), 3u);  // background, track, the selected row
    // Row 1 starts at y 1 × 11 = 11 and is 120 wide: the 122 pixels less the track.
    EXPECT_EQ(rects[2].destination, glm::ivec4(0, 11, 120, 11));
    EXPECT_EQ(rects[2].color, rgba(0, 0.2176f, 0.2176f));

    // y 3 at offset 0 is row 0; the row's value is copied into `selected`.
    clickRow(list, 3);
    EXPECT_EQ(selected.user, "bob");
}

TEST_F(Lists, DrawsRowsCutAtTheTopAndAThumbForLongLists) {
    std::string selected;
    ListBox<std::string> list(names(15), selected, [](std::string) {});
    EXPECT_EQ(list.getMinSize(), glm::ivec2(122, 110));
    list.onResize({122, 110});
    list.onScroll(-1);
    list.onScroll(-1);  // offset 22
    list.draw(painter);
    // Row 1's top edge is at -11 (skipped); row 2 starts at 0.
    EXPECT_EQ(painter.texts().front(), "world2");
    EXPECT_EQ(painter.of(PaintOp::Kind::Text).front().destination.y, 2);
    // The thumb is scaled from 165 content to 110: top 110 × 22 / 165 = 14, height 110 × 110 / 165
    // = 73, both truncated.
    EXPECT_EQ(painter.rects().back(), glm::ivec4(120, 110 * 22 / 165, 2, 110 * 110 / 165));
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect).back().color, rgba(1, 0.2176f, 0));

    // A row whose top edge is between -10 and -1 is still drawn, cut off.
    painter.beginFrame();
    ListBox<std::string> shorter(names(15), selected, [](std::string) {});
    shorter.onResize({122, 105});
    // Six steps would reach 66, but the maximum is 60.
    shorter.onScroll(-6);  // at most 165 - 105 = 60
    EXPECT_EQ(shorter.getScrollOffset(), 60);
    shorter.draw(painter);
    EXPECT_EQ(painter.texts().front(), "world5");
    // Row 5's top is 55 − 60 = −5 and its text sits 2 below, at −3; row 4 would start at −16 and
    // is skipped.
    EXPECT_EQ(painter.of(PaintOp::Kind::Text).front().destination.y, -3);

    ListBox<std::string> wide(std::vector<std::string>{std::string(30, 'x')}, selected, [](std::string) {});
    // A 30-character row widens the minimum from 122 to 152; the height stays.
    EXPECT_EQ(wide.getMinSize(), glm::ivec2(152, 110));
}

TEST_F(Lists, SliderFollowsTheMouseWhileDraggingAndClampsToItsRange) {
    int value = 10;
    int calls = 0;
    Slider<int> slider(value, {4, 32}, "$+ chunks", [&] { ++calls; });
    slider.onResize({100, 12});

    slider.onMouseMoved({50, 5});
    // Button 3 neither changes the value nor starts a drag.
    slider.onMouseDown(3);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(Widget::focused, nullptr);
    slider.onMouseDown(1);
    // The value comes from x: 4 + 50 × (32 − 4) / 100 = 18.
    EXPECT_EQ(value, 18);
    EXPECT_EQ(Widget::focused, nullptr);  // a slider never takes the focus
    const struct {
        int x, expected;
    } drags[] = {{-30, 4}, {200, 32}, {200, 32}, {25, 11}};
    for (const auto& d : drags) {
        slider.onMouseMoved({d.x, 40});
        EXPECT_EQ(value, d.expected) << d.x;
    }
    EXPECT_EQ(calls, 5);  // the press and every motion, changed or not
    slider.onMouseUp(1);
    slider.onMouseMoved({90, 5});
    EXPECT_EQ(value, 11);
    EXPECT_EQ(calls, 5);

    value = 18;
    slider.draw(painter);
    // At 18, (18 − 4) / 28 is one half, so the 4-wide thumb centres on 50 and starts at 48, inside
    // the 1-pixel frame.
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{0, 0, 100, 12}, {1, 1, 98, 10}, {48, 1, 4, 10}}));
    const PaintOp text = painter.of(PaintOp::Kind::Text).at(0);
    EXPECT_EQ(text.text, "18 chunks");
    // "$+" is replaced by the value, and the 46-wide label is centred: (100 − 46) / 2 = 27.
    EXPECT_EQ(text.destination, glm::ivec4(27, 2, 46, 7));
}

}  // namespace
