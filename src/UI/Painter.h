#pragma once
// What widgets draw with: the immediate GUI drawing calls of the graphics
// context. Coordinates are virtual pixels (4 x 4 window pixels) relative to
// the top-left corner of the top viewport; every call draws nothing while the
// top viewport is empty. The graphics context implements this on the GPU; the
// widget tests record the calls instead, so the toolkit runs without a window.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

class Material;
class ToolTip;

class Painter {
public:
    virtual ~Painter() = default;

    // The RGBA tint multiplied into every following drawing call; it stays
    // until set again, so every widget sets it before it draws.
    virtual void setColor(const glm::vec4& color) = 0;

    // Fills the rectangle with the tint.
    virtual void drawRect(int x, int y, int w, int h) = 0;
    // The whole material at its native size, top-left corner at (x, y).
    virtual void drawMaterial(Material& material, int x, int y) = 0;
    // The texels (0, 0, w, h) unscaled into (x, y, w, h); the texture repeats
    // beyond its edge, so a 1 x 1 material fills the rectangle.
    virtual void drawMaterial(Material& material, int x, int y, int w, int h) = 0;
    // The texels (sx, sy, sw, sh) stretched into (x, y, w, h).
    virtual void drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w, int h) = 0;
    // One line of text per "\n", in a font of 32 x 3 glyph cells for the
    // characters 32 to 127; a masked text shows an asterisk per printable
    // character. GuiText.h holds the pen rules (layOutGuiText) and the
    // measuring (measureText), which need no painter.
    virtual void drawText(Material& font, int x, int y, const std::string& text, bool masked) = 0;

    // The viewport stack: push a copy of the top, clip the top to a child's
    // rectangle (cut at the old right and bottom edges only), pop it again.
    virtual void pushViewport() = 0;
    virtual void clipViewport(glm::ivec2 offset, glm::ivec2 size) = 0;
    virtual void popViewport() = 0;

    // Replaces the frame's tool tip by a new empty one and returns it; the
    // painter owns it until the next frame begins.
    virtual ToolTip& createToolTip() = 0;
    // Draws the frame's tool tip, if any widget made one, with its top-left
    // corner at (x, y) (ToolTipBox.h).
    virtual void drawToolTip(int x, int y) = 0;
};
