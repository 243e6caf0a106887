/*
 * Lays out rows, columns, centres, frames and panels and checks where each child lands, the
 * minimum sizes, how mouse motion, presses and releases reach the children, how drawing is clipped
 * to viewports, and that a layout owns its children. `placed` resizes a layout and reads each
 * child's position and size back as one vector. Children are passed as raw `new` pointers,
 * optionally preceded by a weight; a child given no weight keeps its minimum size along the row.
 */
#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/Layout.h"

namespace {

// Position and size of each child after laying a row out at `size`.
std::vector<glm::ivec4> placed(Layout& layout, glm::ivec2 size) {
    // The resize is what places the children, so their positions are read only after it.
    layout.onResize(size);
    std::vector<glm::ivec4> result;
    for (const Layout::Child& child : layout.getChildren())
        result.push_back({child.position.x, child.position.y, child.widget->getCurrentSize().x,
                          child.widget->getCurrentSize().y});
    return result;
}

// At width 10 three equal weights get 3 each, and the 1 left over goes to the first, giving 4, 3,
// 3; weights 2 and 1 get 6 and 3, and the leftover 1 gives 7, 3; 7 over weights 1 and 3 gives 1
// and 5, and the first gets the leftover 1. A fixed child keeps its width even past the row,
// leaving the weighted one -4.
TEST(Layout, RowSharesFreeWidthByWeightAndGivesTheRemainderInOrder) {
    const struct {
        const char* name;
        Row* row;
        int width;
        std::vector<glm::ivec4> expected;
    } cases[] = {
        {"three equal weights", new Row(1, new Box, 1, new Box, 1, new Box), 10,
         {{0, 0, 4, 5}, {4, 0, 3, 5}, {7, 0, 3, 5}}},
        {"weights 2 and 1", new Row(2, new Box, 1, new Box), 10, {{0, 0, 7, 5}, {7, 0, 3, 5}}},
        {"fixed then weighted", new Row(new Box({12, 1}), 1, new Box({40, 1})), 30, {{0, 0, 12, 5}, {12, 0, 18, 5}}},
        {"fixed wider than the row", new Row(new Box({14, 1}), 1, new Box), 10, {{0, 0, 14, 5}, {14, 0, -4, 5}}},
        {"all fixed", new Row(new Box({3, 1}), new Box({4, 1})), 20, {{0, 0, 3, 5}, {3, 0, 4, 5}}},
        {"remainder capped by weight", new Row(1, new Box, 3, new Box), 7, {{0, 0, 2, 5}, {2, 0, 5, 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placed(*c.row, {c.width, 5}), c.expected) << c.name;
        // Deleting the row also deletes the boxes it was given.
        delete c.row;
    }
}

// The same 4, 3, 3 split of 10 as the row's, down the height, with each child as wide as the
// column.
TEST(Layout, ColumnIsTheRowOnTheOtherAxis) {
    Column column(1, new Box, 1, new Box, 1, new Box);
    EXPECT_EQ(placed(column, {6, 10}), (std::vector<glm::ivec4>{{0, 0, 6, 4}, {0, 4, 6, 3}, {0, 7, 6, 3}}));
}

// A row adds widths (10 + 6 = 16) and takes the tallest height (9); a column does the reverse,
// giving 10 by 13. A frame adds 8 on each axis, 4 on every side, as the frame placement below
// shows.
TEST(Layout, MinimumSizes) {
    Row row(new Box({10, 4}), 1, new Box({6, 9}));
    Column column(new Box({10, 4}), new Box({6, 9}));
    Row empty;
    Center center(new Box({10, 4}));
    Frame frame(new Box({10, 4}));
    EXPECT_EQ(row.getMinSize(), glm::ivec2(16, 9));
    EXPECT_EQ(column.getMinSize(), glm::ivec2(10, 13));
    EXPECT_EQ(empty.getMinSize(), glm::ivec2(0, 0));
    EXPECT_EQ(center.getMinSize(), glm::ivec2(10, 4));
    EXPECT_EQ(frame.getMinSize(), glm::ivec2(18, 12));
}

// The centre places its child at (25 - 10) / 2 = 7 and (10 - 4) / 2 = 3; when the child is larger
// than the centre, the same halving gives -2 and -1, because integer division truncates towards
// zero.
TEST(Layout, CenterAndFramePlaceTheirChild) {
    Center center(new Box({10, 4}));
    EXPECT_EQ(placed(center, {25, 10}), (std::vector<glm::ivec4>{{7, 3, 10, 4}}));
    Center tooSmall(new Box({10, 4}));
    EXPECT_EQ(placed(tooSmall, {5, 1}), (std::vector<glm::ivec4>{{-2, -1, 10, 4}}));
    Frame frame(new Box({1, 1}));
    EXPECT_EQ(placed(frame, {50, 30}), (std::vector<glm::ivec4>{{4, 4, 42, 22}}));
}

// The second box starts at x 10, so it sees the mouse at (2, 5); the first sees (12, 5) although
// that is past its right edge.
TEST(Layout, EveryChildGetsMouseMotionInItsOwnCoordinates) {
    auto* first = new Box({10, 5});
    auto* second = new Box({10, 5});
    Row row(first, second);
    row.onResize({20, 5});
    row.onMouseMoved({12, 5});
    EXPECT_EQ(first->position(), glm::ivec2(12, 5));
    EXPECT_EQ(second->position(), glm::ivec2(2, 5));
}

// The panel spans y 0 to 10 and the box 10 to 20; at y 30 no child is under the mouse, so the
// column itself takes the focus, and at x 11, outside the column, nothing does.
TEST(Layout, PressFocusesTheInnermostWidgetUnderTheMouse) {
    auto* panel = new Panel({10, 10}, {1, 0, 0, 1});
    auto* other = new Box({10, 10});
    Column column(panel, other);
    column.onResize({10, 40});
    const struct {
        glm::ivec2 at;
        Widget* focused;
    } cases[] = {{{5, 5}, panel}, {{5, 15}, other}, {{5, 30}, &column}, {{11, 5}, nullptr}};
    for (const auto& c : cases) {
        Widget::focused = nullptr;
        column.onMouseMoved(c.at);
        column.onMouseDown(1);
        EXPECT_EQ(Widget::focused, c.focused) << c.at.x << "," << c.at.y;
    }
    // Releases reach every child, wherever the mouse is.
    column.onMouseUp(3);
    EXPECT_EQ(other->log.back(), "up 3");
}

// The painter's viewport is cut to 30 by 30 at (10, 20); the frame fills it in blue, and its row's
// first child, though 30 wide, is clipped to the row's 22 by 22 viewport. The late child starts
// beyond the row's width, so it records nothing, yet its draw is still called once.
TEST(Layout, ChildrenDrawInViewportsCutAtTheRightAndBottomEdges) {
    GuiMaterials materials;
    auto* inner = new Box({30, 30});
    auto* late = new Box({8, 8});
    Frame frame({0, 0, 1, 1}, new Row(inner, late));
    RecordingPainter painter({100, 100});
    painter.pushViewport();
    painter.clipViewport({10, 20}, {30, 30});
    frame.onResize({30, 30});
    frame.draw(painter);

    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    ASSERT_EQ(rects.size(), 2u);  // the late child lies wholly outside
    EXPECT_EQ(rects[0].onScreen(), glm::ivec4(10, 20, 30, 30));
    EXPECT_EQ(rects[0].color, rgba(0, 0, 1));
    // The row sits at (4, 4) in the frame, sized 22 x 22; its first child
    // is 30 wide but its viewport is cut at the row's right edge.
    EXPECT_EQ(rects[1].viewport, (GuiViewport{{14, 24}, {22, 22}}));
    EXPECT_EQ(rects[1].destination, glm::ivec4(0, 0, 30, 22));
    EXPECT_EQ(late->draws, 1);
}

// A panel is a single rectangle in the white material with the panel's colour, passed through even
// when fully transparent.
TEST(Layout, PanelFillsItsWholeRectangleWithWhiteInItsColour) {
    GuiMaterials materials;
    RecordingPainter painter;
    Panel panel({1, 1}, {0, 0, 0, 0});
    panel.onResize({40, 3});
    panel.draw(painter);
    ASSERT_EQ(painter.ops.size(), 1u);
    EXPECT_EQ(painter.ops[0].material, &Material::white);
    EXPECT_EQ(painter.ops[0].destination, glm::ivec4(0, 0, 40, 3));
    EXPECT_EQ(painter.ops[0].color, rgba(0, 0, 0, 0));
}

// Each Box sets its flag when it is destroyed, so all three set show that deleting the row also
// deleted the nested column, the centre and the centre's child.
TEST(Layout, DeletingALayoutDeletesTheWholeSubtree) {
    bool a = false, b = false, c = false;
    auto* nested = new Column(new Box({}, &b), new Center(new Box({}, &c)));
    delete new Row(new Box({}, &a), nested);
    EXPECT_TRUE(a && b && c);
}

}  // namespace
