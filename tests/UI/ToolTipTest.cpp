/*
 * Checks the size, inset and colours of drawToolTipBox, and that a painter draws only the last
 * tool tip made in a frame.
 */
#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "UI/ToolTipBox.h"

namespace {

TEST(ToolTipBox, IsAsWideAsTheLongestLinePlusFourWithLinesSixApart) {
    GuiMaterials materials;
    RecordingPainter painter;
    ToolTip tip;
    tip.addLine("ab");
    tip.addLine("abcd", {1, 1, 1, 1});
    drawToolTipBox(painter, tip, 30, 40);

    // A white outer rectangle with a black one inset by 1; the height is 4 plus 6 per line, so 16
    // for two lines.
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{30, 40, 25, 16}, {31, 41, 23, 14}}));
    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    EXPECT_EQ(rects[0].color, rgba(1, 1, 1));
    EXPECT_EQ(rects[1].color, rgba(0, 0, 0));
    const std::vector<PaintOp> lines = painter.of(PaintOp::Kind::Text);
    ASSERT_EQ(lines.size(), 2u);
    // Text starts 2 in from the box's corner; the line given no colour gets the grey, and the
    // second line keeps its white.
    EXPECT_EQ(lines[0].destination.x, 32);
    EXPECT_EQ(lines[0].destination.y, 42);
    EXPECT_EQ(lines[0].color, rgba(0.2176f, 0.2176f, 0.2176f));
    EXPECT_EQ(lines[1].destination.y, 48);
    EXPECT_EQ(lines[1].color, rgba(1, 1, 1));
}

TEST(ToolTipBox, AnEmptyTipIsAFourByFourWhiteSquareWithABlackCentre) {
    GuiMaterials materials;
    RecordingPainter painter;
    drawToolTipBox(painter, ToolTip(), 0, 0);
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{0, 0, 4, 4}, {1, 1, 2, 2}}));
}

TEST(ToolTipBox, OnlyTheLastTipMadeInAFrameIsDrawnAndNoneAfterANewFrame) {
    GuiMaterials materials;
    RecordingPainter painter;
    painter.createToolTip().addLine("first");
    painter.createToolTip().addLine("second");
    painter.drawToolTip(10, 10);
    EXPECT_EQ(painter.texts(), std::vector<std::string>{"second"});

    // beginFrame drops the pending tip, so drawToolTip then paints nothing.
    painter.beginFrame();
    painter.drawToolTip(10, 10);
    EXPECT_TRUE(painter.ops.empty());
}

}  // namespace
