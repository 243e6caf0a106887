// A container whose child may be taller than the screen: centred when it
// fits, otherwise sliding with the pointer so that every row can be reached.
#include <gtest/gtest.h>

#include "TestWidgets.h"
#include "UI/PanningCenter.h"

namespace {

// The child's top edge in the container, for a pointer at the given height.
int childTopFor(PanningCenter& pan, int pointerY) {
    pan.onMouseMoved({0, pointerY});
    return pan.getChildren().front().position.y;
}

TEST(PanningCenter, AChildThatFitsIsCentredWhateverThePointerDoes) {
    auto* child = new Box({30, 40});
    PanningCenter pan(child);
    EXPECT_EQ(pan.getMinSize(), glm::ivec2(30, 0));
    pan.onResize({100, 100});
    for (int pointerY : {-5, 0, 50, 99, 400}) {
        EXPECT_EQ(childTopFor(pan, pointerY), 30) << pointerY;
        EXPECT_EQ(pan.getChildren().front().position.x, 35);
    }
    EXPECT_EQ(child->getCurrentSize(), glm::ivec2(30, 40));
}

TEST(PanningCenter, ATallerChildFollowsThePointerFromItsTopToItsBottom) {
    auto* child = new Box({30, 215});
    PanningCenter pan(child);
    pan.onResize({100, 200});
    // Before any motion and above the screen: the top; below it: the bottom.
    EXPECT_EQ(pan.getChildren().front().position.y, 0);
    const struct {
        int pointerY, top;
    } cases[] = {{-20, 0}, {0, 0}, {100, -8}, {199, -15}, {300, -15}};
    for (const auto& c : cases) EXPECT_EQ(childTopFor(pan, c.pointerY), c.top) << c.pointerY;
    // The pan holds through the screen's resizing every frame.
    pan.onResize({100, 200});
    EXPECT_EQ(pan.getChildren().front().position.y, -15);
    EXPECT_EQ(child->getCurrentSize(), glm::ivec2(30, 215));
}

TEST(PanningCenter, ThePointerIsPassedOnWhereTheChildIsDrawnForIt) {
    auto* child = new Box({30, 300});
    PanningCenter pan(child);
    pan.onResize({30, 101});
    clickAt(pan, {10, 100});  // the bottom edge: the child is 199 rows up
    EXPECT_EQ(child->position(), glm::ivec2(10, 299));
    EXPECT_TRUE(child->isMouseInside());
    EXPECT_EQ(child->log, (std::vector<std::string>{"down 1", "up 1"}));
    pan.onMouseMoved({10, 0});
    EXPECT_EQ(child->position(), glm::ivec2(10, 0));
}

TEST(PanningCenter, AOneRowScreenShowsTheTop) {
    PanningCenter pan(new Box({10, 50}));
    pan.onResize({10, 1});
    EXPECT_EQ(childTopFor(pan, 0), 0);
    EXPECT_EQ(childTopFor(pan, 5), 0);
}

}  // namespace
