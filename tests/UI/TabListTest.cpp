/*
 * Checks TabList with two 10 by 10 pages in a 60 by 60 area: its minimum size, which clicks select
 * a tab and which reach the page, what it draws, and when hovering shows a title. All numbers
 * follow one layout: tabs 16 wide and 2 apart along the top, and the page area inset 2 at the
 * sides and 18 from the top, so a page gets the list's size less (4, 20).
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/TabList.h"

namespace {

class Tabs : public ::testing::Test {
protected:
    Tabs()
        : first(new Box({10, 10})), second(new Box({10, 10})),
          tabs(new TabList::Page(Material::recipeBookIcon, "Machine", first),
               new TabList::Page(Material::recipeBookIcon, "Recipes", second)) {
        tabs.onResize({60, 60});
    }

    // Declared first, so it is built before the painter and the tabs and destroyed after them.
    GuiMaterials materials;
    RecordingPainter painter;
    // Not owned here; kept only to inspect the pages after TabList has been given them.
    Box* first;
    Box* second;
    TabList tabs;
};

TEST_F(Tabs, MinimumSizeFitsTheStripAndTheLargestPage) {
    // Width: the strip's 36 beats the page's 10 + 4; height: 10 + 20 = 30. The larger pair gives
    // 40 + 4 = 44 wide and 50 + 20 = 70 tall.
    EXPECT_EQ(tabs.getMinSize(), glm::ivec2(36, 30));
    TabList larger(new TabList::Page(Material::recipeBookIcon, "a", new Box({40, 30})),
                   new TabList::Page(Material::recipeBookIcon, "b", new Box({10, 50})));
    EXPECT_EQ(larger.getMinSize(), glm::ivec2(44, 70));
}

TEST_F(Tabs, LeftClicksOnTheStripSelectAndNeverReachThePage) {
    clickAt(tabs, {20, 5});
    EXPECT_EQ(tabs.getSelected().widget, second);

    // x 16 is the gap between the tabs and x 50 lies past both, so neither changes the selection
    // nor sends a left press to the page.
    clickAt(tabs, {16, 5});
    clickAt(tabs, {50, 5});
    EXPECT_EQ(tabs.getSelected().widget, second);
    EXPECT_EQ(std::count(second->log.begin(), second->log.end(), "down 1"), 0);

    clickAt(tabs, {5, 5}, 3);  // a right click on a tab goes to the page
    EXPECT_EQ(tabs.getSelected().widget, second);
    EXPECT_EQ(second->log.at(second->log.size() - 2), "down 3");

    clickAt(tabs, {20, 16});  // below the strip: to the page, at (18, -2)
    EXPECT_EQ(second->log.at(second->log.size() - 2), "down 1");
    EXPECT_EQ(second->position(), glm::ivec2(18, -2));
    EXPECT_EQ(first->log.size(), 0u);  // the hidden page got nothing

    clickAt(tabs, {0, 0});
    EXPECT_EQ(tabs.getSelected().widget, first);
}

TEST_F(Tabs, DrawsTheStripAndOnlyTheSelectedPageInItsArea) {
    tabs.draw(painter);
    const std::vector<glm::ivec4> expected = {
        {0, 15, 60, 45},  {1, 16, 58, 43},                   // page frame and background
        {0, 0, 16, 16},   {1, 1, 14, 15},                    // selected tab
        {18, 0, 16, 16},  {18, 0, 16, 15}, {19, 1, 14, 14},  // other tab
        {0, 0, 56, 40},                                      // the selected page's box
    };
    EXPECT_EQ(painter.rects(), expected);
    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    // rects[3] is the selected tab's inner fill, which reaches y 16 over the frame's top line;
    // rects[6] is the other tab's darker fill.
    EXPECT_EQ(rects[3].color, rgba(0.0063f, 0.0063f, 0.2f));
    EXPECT_EQ(rects[6].color, rgba(0, 0, 0.0063f));
    EXPECT_EQ(rects.back().viewport, (GuiViewport{{2, 18}, {56, 40}}));
    const std::vector<PaintOp> icons = painter.of(PaintOp::Kind::Material);
    ASSERT_EQ(icons.size(), 2u);
    // The second tab starts at x 18, and its icon sits 4 in from the tab, so at x 22.
    EXPECT_EQ(icons[1].destination, glm::ivec4(22, 4, 8, 8));
    EXPECT_EQ(first->draws, 1);
    EXPECT_EQ(second->draws, 0);
    EXPECT_EQ(second->getCurrentSize(), glm::ivec2(56, 40));  // resized though hidden
}

TEST_F(Tabs, HoveringATabShowsItsTitleInWhiteExceptOnItsLeftmostColumn) {
    tabs.onMouseMoved({18, 3});
    tabs.draw(painter);
    EXPECT_EQ(painter.toolTip(), nullptr);
    tabs.onMouseMoved({19, 3});
    // Clears what the first draw recorded, so only this frame's tool tip is checked.
    painter.beginFrame();
    tabs.draw(painter);
    ASSERT_NE(painter.toolTip(), nullptr);
    ASSERT_EQ(painter.toolTip()->lines.size(), 1u);
    EXPECT_EQ(painter.toolTip()->lines[0].text, "Recipes");
    EXPECT_EQ(painter.toolTip()->lines[0].color, rgba(1, 1, 1));
}

}  // namespace
