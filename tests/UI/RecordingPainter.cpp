/*
 * Implements the recording painter: each draw call becomes a PaintOp stamped with the current
 * colour and the top viewport, and the query methods filter the list of ops by kind. beginFrame
 * resets all per-frame state, so a test calls it before each draw it inspects; the constructor
 * calls it once so that the viewport stack starts at the full screen. Tool tips are drawn through
 * the shared drawToolTipBox, so their boxes and texts are recorded like any other widget's.
 * GuiMaterials sets fixed sizes on the static GUI materials and sets them back to zero when it
 * goes.
 */
#include "RecordingPainter.h"

#include "UI/GuiText.h"
#include "UI/ToolTipBox.h"

RecordingPainter::RecordingPainter(glm::ivec2 screen) : screen(screen) { beginFrame(); }

// Drops every recorded call and the tool tip, and leaves one viewport the size of the screen.
void RecordingPainter::beginFrame() {
    ops.clear();
    tip.reset();
    toolTipsMade = 0;
    viewports.reset(screen);
}

// The op is taken by value and its colour and viewport are filled in here, so callers leave them
// empty. For example drawRect(0, 0, 0, 5) has no width and is dropped, as is any call made while
// the top viewport is empty.
void RecordingPainter::record(PaintOp op) {
    // Only what shows: nothing in an empty viewport or of no area.
    if (viewports.top().isEmpty() || op.destination.z <= 0 || op.destination.w <= 0) return;
    op.color = color;
    op.viewport = viewports.top();
    ops.push_back(std::move(op));
}

void RecordingPainter::drawRect(int x, int y, int w, int h) {
    PaintOp op{PaintOp::Kind::Rect, {}, {x, y, w, h}, {}, nullptr, {}, false, {}};
    record(op);
}

// The whole material at its own size: the source starts at texel (0, 0) and the destination has
// the same size.
void RecordingPainter::drawMaterial(Material& material, int x, int y) {
    drawMaterial(material, 0, 0, material.width(), material.height(), x, y, material.width(), material.height());
}

// Source and destination have the same size, so the material is cut, not scaled.
void RecordingPainter::drawMaterial(Material& material, int x, int y, int w, int h) {
    drawMaterial(material, 0, 0, w, h, x, y, w, h);
}

void RecordingPainter::drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w, int h) {
    PaintOp op{PaintOp::Kind::Material, {}, {x, y, w, h}, {sx, sy, sw, sh}, &material, {}, false, {}};
    record(op);
}

// The rectangle is the size measureText gives, so tests can locate the text on the screen by it.
void RecordingPainter::drawText(Material& font, int x, int y, const std::string& text, bool masked) {
    const glm::ivec2 size = measureText(font, text);
    PaintOp op{PaintOp::Kind::Text, {}, {x, y, size.x, size.y}, {}, &font, text, masked, {}};
    record(op);
}

// A new tip replaces any earlier one; toolTipsMade counts the tips created since the frame began.
ToolTip& RecordingPainter::createToolTip() {
    tip = std::make_unique<ToolTip>();
    ++toolTipsMade;
    return *tip;
}

// Draws nothing when no tip was created this frame.
void RecordingPainter::drawToolTip(int x, int y) {
    if (tip) drawToolTipBox(*this, *tip, x, y);
}

// Returns copies in recording order.
std::vector<PaintOp> RecordingPainter::of(PaintOp::Kind kind) const {
    std::vector<PaintOp> result;
    for (const PaintOp& op : ops)
        if (op.kind == kind) result.push_back(op);
    return result;
}

std::vector<glm::ivec4> RecordingPainter::rects() const {
    std::vector<glm::ivec4> result;
    for (const PaintOp& op : of(PaintOp::Kind::Rect)) result.push_back(op.destination);
    return result;
}

std::vector<std::string> RecordingPainter::texts() const {
    std::vector<std::string> result;
    for (const PaintOp& op : of(PaintOp::Kind::Text)) result.push_back(op.text);
    return result;
}

GuiMaterials::GuiMaterials() {
    // The font holds 32 x 3 cells of 6 x 7 texels: 192 x 21.
    Material::fntGenericText.setSize(32 * 6, 3 * 7);
    Material::button.setSize(48, 39);
    Material::switchUI.setSize(27, 16);
    Material::infoIcon.setSize(8, 8);
    Material::downArrow.setSize(8, 10);
    Material::progress.setSize(10, 16);
    Material::flameStatus.setSize(8, 24);
    Material::potTemperature.setSize(64, 16);
    Material::white.setSize(1, 1);
    Material::cursor.setSize(8, 8);
    Material::recipeBookIcon.setSize(8, 8);
}

// Every material set above goes back to size 0, so the test sizes hold only while this object
// lives.
GuiMaterials::~GuiMaterials() {
    for (Material* m : {&Material::fntGenericText, &Material::button, &Material::switchUI, &Material::infoIcon,
                        &Material::downArrow, &Material::progress, &Material::flameStatus, &Material::potTemperature,
                        &Material::white, &Material::cursor, &Material::recipeBookIcon})
        m->setSize(0, 0);
}
