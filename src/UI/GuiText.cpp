/*
 * Measures, lays out and wraps bitmap-font text by one rule: each printable byte, 32 to 127,
 * advances the pen by the cell width minus one, so neighbouring glyphs share a column. wrapGuiText
 * tests candidate lines with measureGuiText, so wrapping and drawing agree on widths.
 */
#include "UI/GuiText.h"

#include <algorithm>

#include "Presentation/Material.h"

namespace {
bool isPrintable(unsigned char c) { return c >= 32 && c <= 127; }
}  // namespace

glm::ivec2 measureGuiText(GuiFontCells cells, const std::string& text) {
    // Worked with 8 x 10 cells: "ab\nc" has widest 2, so width 1 + 7 * 2 = 15 and height 10 + 9 =
    // 19.
    int widest = 0, line = 0, height = cells.height;
    for (unsigned char c : text) {
        if (isPrintable(c)) {
            widest = std::max(widest, ++line);
        } else if (c == '\n') {
            height += cells.height - 1;
            line = 0;
        }
    }
    return {1 + (cells.width - 1) * widest, height};
}

void layOutGuiText(GuiFontCells cells, const std::string& text, bool masked,
                   const std::function<void(const GuiGlyph&)>& glyph) {
    glm::ivec2 pen{0, 0};
    for (unsigned char c : text) {
        if (c == '\n') {
            pen = {0, pen.y + cells.height - 1};
            continue;
        }
        if (!isPrintable(c)) continue;
        const int shown = masked ? '*' : c;
        // Worked: 'A' (65) is column 65 % 32 = 1 and row 65 / 32 - 1 = 1, so its cell starts at
        // (width, height) in the font.
        glyph({{(shown % 32) * cells.width, (shown / 32 - 1) * cells.height}, pen});
        pen.x += cells.width - 1;
    }
}

std::vector<std::string> wrapGuiText(GuiFontCells cells, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        // Each pass handles one newline-separated paragraph, from start up to the next newline or
        // the text's end.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        size_t word = start;
        // word <= end also takes the last word, and an empty paragraph gives one empty word and so
        // one empty line.
        while (word <= end) {
            size_t blank = std::min(text.find(' ', word), end);
            const std::string next = text.substr(word, blank - word);
            const std::string joined = line.empty() ? next : line + " " + next;
            // A word moves to a new line only when the current line already holds one, so a word
            // wider than maxWidth still stays whole on a line of its own.
            if (!line.empty() && measureGuiText(cells, joined).x > maxWidth) {
                lines.push_back(line);
                line = next;
            } else {
                line = joined;
            }
            word = blank + 1;
        }
        lines.push_back(line);
        // Stops only after the paragraph that reaches the text's end, so a trailing newline yields
        // a final empty line.
        if (end == text.size()) return lines;
        start = end + 1;
    }
}

glm::ivec2 measureText(const Material& font, const std::string& text) {
    return measureGuiText(GuiFontCells::ofFont(font.width(), font.height()), text);
}
