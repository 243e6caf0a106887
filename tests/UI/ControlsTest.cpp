/*
 * Checks the GUI's leaf controls and text layout through a RecordingPainter, which records each
 * drawing call instead of drawing it. Each test builds a control, sizes it with onResize, feeds it
 * mouse or keyboard events, draws it and compares the recorded calls with expected rectangles,
 * atlas sources and colours. painter.beginFrame() comes before every redraw so that only that
 * frame's calls are checked. Widget::focused is one pointer shared by all widgets, so a test that
 * checks focus has to reset it.
 */
#include <gtest/gtest.h>

#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/Controls.h"
#include "UI/GuiText.h"
#include "UI/Layout.h"

namespace {

class Controls : public ::testing::Test {
protected:
    GuiMaterials materials;
    RecordingPainter painter;
};

TEST_F(Controls, ButtonFiresOnEveryLeftReleaseOverItWhereverThePressBegan) {
    int fired = 0;
    Button button("OK", [&] { ++fired; });
    button.onResize({20, 13});
    const struct {
        const char* name;
        glm::ivec2 pressAt, releaseAt;
        uint8_t button;
        int fires;
        bool focused;
    } cases[] = {
        {"press outside, release on it", {30, 5}, {5, 5}, 1, 1, false},
        {"press on it, release outside", {5, 5}, {30, 5}, 1, 0, true},
        {"right button", {5, 5}, {5, 5}, 3, 0, true},
        {"left click on it", {5, 5}, {5, 5}, 1, 1, true},
    };
    for (const auto& c : cases) {
        fired = 0;
        // Focus is static and shared, so without this reset a focus set by one case would still be
        // there in the next case's isFocused check.
        Widget::focused = nullptr;
        // The pointer is moved before each press and release because the button judges a press or
        // release by the last pointer position it was given.
        button.onMouseMoved(c.pressAt);
        button.onMouseDown(c.button);
        button.onMouseMoved(c.releaseAt);
        button.onMouseUp(c.button);
        EXPECT_EQ(fired, c.fires) << c.name;
        EXPECT_EQ(button.isFocused(), c.focused) << c.name;
    }
}

TEST_F(Controls, ButtonDrawsItsCapsAndStretchedMiddleForItsState) {
    Button button("ab", [] {});  // text 11 x 7
    // 17 = 11 for the text plus a 3-pixel cap on each side.
    EXPECT_EQ(button.getMinSize(), glm::ivec2(17, 13));
    button.onResize({20, 13});
    const struct {
        const char* name;
        glm::ivec2 mouse;
        bool press;
        int row, textY;
    } cases[] = {
        {"normal", {-1, -1}, false, 0, 2},
        {"hovered", {5, 5}, false, 13, 2},
        {"pressed", {5, 5}, true, 26, 4},
    };
    for (const auto& c : cases) {
        button.onMouseMoved(c.mouse);
        if (c.press) button.onMouseDown(1);
        painter.beginFrame();
        button.draw(painter);
        const std::vector<PaintOp> parts = painter.of(PaintOp::Kind::Material);
        ASSERT_EQ(parts.size(), 3u);
        // The atlas holds one 13-pixel row per state (normal 0, hovered 13, pressed 26); the left
        // cap is atlas columns 0 to 2 and the right cap starts at column 45.
        EXPECT_EQ(parts[0].source, glm::ivec4(0, c.row, 3, 13)) << c.name;
        EXPECT_EQ(parts[0].destination, glm::ivec4(0, 0, 3, 13));
        EXPECT_EQ(parts[1].source, glm::ivec4(3, c.row, 1, 13)) << c.name;
        // The middle is one atlas column stretched to fill the gap: 20 - 3 - 3 = 14.
        EXPECT_EQ(parts[1].destination, glm::ivec4(3, 0, 14, 13));
        EXPECT_EQ(parts[2].source, glm::ivec4(45, c.row, 3, 13)) << c.name;
        EXPECT_EQ(parts[2].destination, glm::ivec4(17, 0, 3, 13));
        const std::vector<PaintOp> text = painter.of(PaintOp::Kind::Text);
        ASSERT_EQ(text.size(), 1u);
        // Text x is (20 - 11) / 2 = 4 after rounding down; pressing moves it 2 pixels lower.
        EXPECT_EQ(text[0].destination, glm::ivec4(4, c.textY, 11, 7)) << c.name;
    }
    // Moving off while held draws it normal again.
    button.onMouseMoved({30, 5});
    painter.beginFrame();
    button.draw(painter);
    EXPECT_EQ(painter.of(PaintOp::Kind::Material)[0].source.y, 0);
}

TEST_F(Controls, TextFieldEditsItsBoundStringByteWise) {
    std::string text;
    int returns = 0;
    TextField field(text, [&] { ++returns; });
    // Key 8 is Backspace. On an empty string it does nothing.
    field.onKeyDown(8);
    EXPECT_EQ(text, "");
    field.onTextInput("ab");
    field.onTextInput("\xc3\xa9");  // one two-byte character
    field.onKeyDown(8);
    // Backspace takes off one byte and not one character, so half of the two-byte character stays.
    EXPECT_EQ(text, "ab\xc3");
    field.onKeyDown(27);
    // Escape (27) does not call the callback and Return (13) calls it once; after both, the field
    // still takes text input.
    field.onKeyDown(13);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(field.isTextInput());

    std::string plain;
    TextField withoutCallback(plain);
    withoutCallback.onKeyDown(13);  // nothing to call
    EXPECT_EQ(plain, "");
}

TEST_F(Controls, TextFieldDrawsFrameTextAndCaretOnlyWhileFocused) {
    std::string text;
    TextField field(text);
    EXPECT_EQ(field.getMinSize(), glm::ivec2(70, 13));
    field.onResize({70, 13});

    field.draw(painter);
    // With no focus there are two rectangles: the frame and its inside, inset 1 pixel on each
    // side.
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{0, 0, 70, 13}, {1, 1, 68, 11}}));
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[0].color, rgba(0.2176f, 0.2176f, 0.2176f));

    field.focus();
    painter.beginFrame();
    field.draw(painter);
    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].color, rgba(1, 1, 1));
    // The caret sits at text x 2 plus the measured width; empty text measures 1, so x is 3.
    EXPECT_EQ(rects[2].destination, glm::ivec4(3, 3, 1, 7));  // empty text measures 1 wide
    EXPECT_EQ(rects[2].color, rgba(0.4563f, 0.4563f, 0.4563f));

    std::string password = "abc";
    TextField masked(password, {}, true);
    masked.onResize({70, 13});
    masked.focus();
    painter.beginFrame();
    masked.draw(painter);
    const PaintOp shown = painter.of(PaintOp::Kind::Text).at(0);
    EXPECT_TRUE(shown.masked);
    EXPECT_EQ(shown.destination.x, 2);
    EXPECT_EQ(shown.destination.y, 3);
    // "abc" measures 5 * 3 + 1 = 16, so the caret is at 2 + 16 = 18. Masking changes only the
    // drawing, never the bound string.
    EXPECT_EQ(painter.rects().back(), glm::ivec4(18, 3, 1, 7));
    EXPECT_EQ(password, "abc");
}

TEST(GuiText, MaskedTextDrawsOneAsteriskGlyphPerPrintableByte) {
    std::vector<GuiGlyph> glyphs;
    // Only the printable bytes 'a', 'b' and 'c' give glyphs: \x01 and \xc3 are skipped, and the
    // newline only moves the pen.
    layOutGuiText({6, 7}, "ab\x01\n\xc3" "c", true, [&](const GuiGlyph& g) { glyphs.push_back(g); });
    ASSERT_EQ(glyphs.size(), 3u);
    // Atlas cells start at the space character (32), 32 to a row, so '*' (42) is column 10, at x
    // 60.
    for (const GuiGlyph& g : glyphs) EXPECT_EQ(g.source, glm::ivec2(60, 0));
    // For 6-wide cells the pen moves 5 pixels a glyph, and for 7-high cells it moves 6 pixels a
    // line.
    EXPECT_EQ(glyphs[1].destination, glm::ivec2(5, 0));
    EXPECT_EQ(glyphs[2].destination, glm::ivec2(0, 6));  // the newline: down 6, back to the start

    glyphs.clear();
    layOutGuiText({6, 7}, "A~", false, [&](const GuiGlyph& g) { glyphs.push_back(g); });
    EXPECT_EQ(glyphs[0].source, glm::ivec2(6, 7));    // 'A' = 65: row 1, column 1
    EXPECT_EQ(glyphs[1].source, glm::ivec2(180, 14));  // '~' = 126: row 2, column 30

    // Lines are measured apart: the widest one gives the width.
    EXPECT_EQ(measureGuiText({6, 7}, ""), glm::ivec2(1, 7));
    // The widest line "cde" gives 3 * 7 + 1 = 22, and two lines give 8 + 7 = 15.
    EXPECT_EQ(measureGuiText({8, 8}, "ab\ncde"), glm::ivec2(22, 15));
    EXPECT_EQ(measureGuiText({6, 7}, "abc\ncd\xff\x01\n"), glm::ivec2(16, 19));
    // Two leading newlines make three lines, 7 + 6 + 6 = 19 high; "abcd" gives 5 * 4 + 1 = 21.
    EXPECT_EQ(measureGuiText({6, 7}, "\n\nabcd"), glm::ivec2(21, 19));
}

TEST_F(Controls, WrappedTextBreaksAtBlanksAndNewlinesWithinTheWidth) {
    // Cells of 6 x 7: n characters measure 5n + 1, so 26 holds five.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"abcde", {"abcde"}},
        {"ab cd", {"ab cd"}},
        {"ab cd ef", {"ab cd", "ef"}},
        {"abcdefgh ij", {"abcdefgh", "ij"}},  // too long alone: whole on its line
        {"ab\ncd ef gh", {"ab", "cd ef", "gh"}},
        {"ab\n\ncd", {"ab", "", "cd"}},
    };
    // "ab cd ef" breaks after "ab cd", since its five characters just fill 26 and adding " ef"
    // would overflow.
    for (const Case& c : cases) EXPECT_EQ(wrapGuiText({6, 7}, c.text, 26), c.lines) << c.text;
}

TEST_F(Controls, SwitchFlipsOnEachLeftClickInsideAndReportsTheNewValue) {
    bool on = false;
    std::vector<bool> reported;
    Switch toggle(on, [&](bool value) { reported.push_back(value); });
    toggle.onResize(toggle.getMinSize());
    // A right click (button 3) and a left click at x 30, outside the switch, leave the value
    // alone; only the two left clicks inside flip it and report it.
    clickAt(toggle, {5, 3});
    clickAt(toggle, {5, 3}, 3);
    clickAt(toggle, {30, 3});
    EXPECT_TRUE(on);
    clickAt(toggle, {0, 0});
    EXPECT_FALSE(on);
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    on = true;  // the owner changes it: the next frame follows
    toggle.draw(painter);
    // The switch reads the bound bool when it draws, so setting it from outside shows at once: the
    // on state is the atlas row at y 8.
    EXPECT_EQ(painter.ops.at(0).source, glm::ivec4(0, 8, 27, 8));
    EXPECT_EQ(painter.ops.at(0).destination, glm::ivec4(0, 0, 27, 8));
}

TEST_F(Controls, InfoIconAddsOneGreyLineWhileHovered) {
    InfoIcon icon("Burns fuel");
    icon.onResize(icon.getMinSize());
    icon.draw(painter);
    EXPECT_EQ(painter.toolTip(), nullptr);
    icon.onMouseMoved({7, 7});
    painter.beginFrame();
    icon.draw(painter);
    ASSERT_NE(painter.toolTip(), nullptr);
    ASSERT_EQ(painter.toolTip()->lines.size(), 1u);
    EXPECT_EQ(painter.toolTip()->lines[0].text, "Burns fuel");
    // The hint uses the same grey as the text field's unfocused frame.
    EXPECT_EQ(painter.toolTip()->lines[0].color, rgba(0.2176f, 0.2176f, 0.2176f));
}

TEST_F(Controls, LeavesDrawAtTheirNativeSizes) {
    Label label("Hi\nyou");
    IconLabel icon(Material::switchUI);
    DownArrow arrow;
    // "you" gives 5 * 3 + 1 = 16 wide, and two lines give 7 + 6 = 13 high.
    EXPECT_EQ(label.getMinSize(), glm::ivec2(16, 13));  // as wide as "you"
    EXPECT_EQ(icon.getMinSize(), glm::ivec2(27, 16));
    EXPECT_EQ(arrow.getMinSize(), glm::ivec2(12, 14));
    label.draw(painter);
    icon.draw(painter);
    arrow.draw(painter);
    ASSERT_EQ(painter.ops.size(), 3u);
    EXPECT_EQ(painter.ops[0].text, "Hi\nyou");
    EXPECT_EQ(painter.ops[1].destination, glm::ivec4(0, 0, 27, 16));
    // The arrow is drawn inset by 2 pixels inside its 12 x 14 size.
    EXPECT_EQ(painter.ops[2].destination, glm::ivec4(2, 2, 8, 10));
    for (const PaintOp& op : painter.ops) EXPECT_EQ(op.color, rgba(1, 1, 1));
}

TEST_F(Controls, MessageTreeCentresTheMessageOverAnOkButtonThatFiresOncePerRelease) {
    int oks = 0;
    Widget* tree = makeMessageTree("Connection failed", [&] { ++oks; });
    tree->onResize({250, 200});
    tree->draw(painter);
    const std::vector<PaintOp> texts = painter.of(PaintOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Connection failed");  // 86 x 7
    // 17 characters measure 86; x = (250 - 86) / 2 = 82, and the message plus the 13-high button
    // is 20 tall, so y = (200 - 20) / 2 = 90.
    EXPECT_EQ(texts[0].onScreen(), glm::ivec4(82, 90, 86, 7));
    EXPECT_EQ(texts[1].text, "OK");
    // The button (17 x 13) sits centred under the message, with no gap.
    const PaintOp leftCap = painter.of(PaintOp::Kind::Material).at(0);
    // Button x = (250 - 17) / 2 = 116 after rounding down, and y = 90 + 7 = 97, right under the
    // text.
    EXPECT_EQ(leftCap.viewport.origin, glm::ivec2(116, 97));
    clickAt(*tree, {120, 100});
    // The right click and the click outside the button do not fire it, so oks stays 1.
    clickAt(*tree, {120, 100}, 3);
    clickAt(*tree, {0, 0});
    EXPECT_EQ(oks, 1);
    delete tree;

    // A server's long text is shown whole, in centred lines that fit the
    // GUI of the first window.
    const std::string text = "Account created and automatically approved. You can now log in.";
    tree = makeMessageTree(text, [] {});
    tree->onResize({250, 200});
    painter.beginFrame();
    tree->draw(painter);
    std::string shown;
    for (const PaintOp& line : painter.of(PaintOp::Kind::Text)) {
        if (line.text == "OK") continue;
        shown += (shown.empty() ? "" : " ") + line.text;
        EXPECT_LE(line.destination.z, 240) << line.text;
        EXPECT_GE(line.onScreen().x, 0) << line.text;
    }
    // Joining the lines with single blanks gives back the text, which shows that wrapping breaks
    // only at blanks and drops no word.
    EXPECT_EQ(shown, text);
    delete tree;
}

}  // namespace
