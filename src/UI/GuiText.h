#pragma once
// The pen rules of GUI text in a bitmap font of 32 x 3 equal glyph cells for
// the characters 32 to 127 (row = character / 32 - 1, column = character mod
// 32). Each printable byte puts a glyph at the pen and moves it right by the
// cell width - 1; "\n" moves it down by the cell height - 1 and back to the
// line's start; every other byte is skipped without moving the pen.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

class Material;

struct GuiGlyph {
    glm::ivec2 source;       // texel corner of the glyph cell in the font
    glm::ivec2 destination;  // pen position, relative to the text's corner
};

struct GuiFontCells {
    int width;
    int height;
    // The cells of a font material of the given size in texels.
    static GuiFontCells ofFont(int fontWidth, int fontHeight) { return {fontWidth / 32, fontHeight / 3}; }
};

// The area drawText covers: width 1 + (cell width - 1) per printable byte of
// the longest line, height cell height + (cell height - 1) per newline. An
// empty text measures (1, cell height).
glm::ivec2 measureGuiText(GuiFontCells cells, const std::string& text);

// Calls `glyph` for each glyph drawText draws; a masked text draws the
// asterisk (row 0, column 10) for every printable byte.
void layOutGuiText(GuiFontCells cells, const std::string& text, bool masked,
                   const std::function<void(const GuiGlyph&)>& glyph);

// The text broken into lines no wider than `maxWidth`: at its newlines, and
// at blanks where the next word would not fit (the blank goes). A word wider
// than `maxWidth` stands alone on its line, whole.
std::vector<std::string> wrapGuiText(GuiFontCells cells, const std::string& text, int maxWidth);

// measureGuiText in the cells of a font material (its size in texels).
glm::ivec2 measureText(const Material& font, const std::string& text);
