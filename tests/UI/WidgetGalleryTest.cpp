/*
 * Checks that the widget gallery fits and draws inside a 250 x 200 GUI and that its bindings stay
 * live. The gallery's minimum size is checked first, then it is laid out at that size and drawn
 * into a recording painter. Every recorded paint op must lie inside the frame, and a set of
 * expected texts must appear among the painted strings. A press and release over the button must
 * then raise `clicks`, and a fresh layout and draw must show the new count.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "WidgetGallery.h"
#include "World/GameContent.h"

namespace {

// Linear search over the painted strings; an exact match is needed, so "12" does not match "12
// chunks".
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(WidgetGallery, EveryWidgetFitsA1000By800WindowAndStaysLive) {
    GameContent content;
    GuiMaterials materials;
    WidgetGallery gallery(Material::white);
    Widget& root = gallery.root();
    const glm::ivec2 min = root.getMinSize();
    EXPECT_LE(min.x, 250);
    EXPECT_LE(min.y, 200);

    RecordingPainter painter({250, 200});
    root.onResize({250, 200});
    root.draw(painter);
    // Each op's viewport must end within the frame, e.g. an origin of x = 240 with width 12 ends
    // at 252 and fails.
    for (const PaintOp& op : painter.ops) {
        EXPECT_GE(op.viewport.origin.x, 0);
        EXPECT_GE(op.viewport.origin.y, 0);
        EXPECT_LE(op.viewport.origin.x + op.viewport.size.x, 250);
        EXPECT_LE(op.viewport.origin.y + op.viewport.size.y, 200);
    }
    const std::vector<std::string> texts = painter.texts();
    for (const char* text : {"Widget gallery", "Click me", "Clicked 0 times", "Ada", "secret", "12 chunks", "Harbour",
                             "Test world", "Page 1/10", "Result 1", "12"})
        EXPECT_TRUE(has(texts, text)) << text;

    // The button counts clicks and the builder shows the new count.
    const PaintOp button = *std::find_if(painter.ops.begin(), painter.ops.end(), [](const PaintOp& op) {
        return op.material == &Material::button;
    });
    // Moving 5 pixels into the button's viewport makes it hovered, which the press and release
    // need for the click to count.
    root.onMouseMoved(button.viewport.origin + glm::ivec2(5, 5));
    root.onMouseDown(1);
    root.onMouseUp(1);
    EXPECT_EQ(gallery.clicks, 1);
    painter.beginFrame();
    root.onResize({250, 200});
    root.draw(painter);
    EXPECT_TRUE(has(painter.texts(), "Clicked 1 times"));
}

}  // namespace
