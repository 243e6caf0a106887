// The immediate GUI drawing of the graphics context: every call binds one
// material, pushes one quad record and draws 6 vertices. The viewport and
// text rules are the shared ones of UI/GuiViewport.h and UI/GuiText.h.
#include <algorithm>

#include "Graphics/GraphicsContext.h"
#include "Graphics/MaterialTextures.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Pipeline.h"
#include "Presentation/Material.h"
#include "Presentation/ToolTip.h"
#include "UI/GraphicsContextPainter.h"
#include "UI/GuiText.h"
#include "UI/ToolTipBox.h"

namespace {
// Turns the shared GuiViewport into the context's VirtualViewport and sets it on the command
// buffer.
void applyViewport(const GuiViewport& v, Vk::CommandBuffer& commands) {
    GraphicsContext::VirtualViewport{v.origin.x, v.origin.y, v.size.x, v.size.y}.apply(commands);
}
}  // namespace

// Maps a rectangle in virtual pixels of the top viewport to clip space, as scale x, scale y,
// offset x, offset y. For a 320 x 180 viewport and the rectangle (0, 0, 160, 90), the result is
// {1, 1, -1, -1}: half the viewport in each direction, starting at the corner at (-1, -1).
glm::vec4 GraphicsContext::makeRectMatrix(int x, int y, int w, int h) const {
    const glm::vec2 v(m_viewports.top().size);
    return {2.0f * float(w) / v.x, 2.0f * float(h) / v.y, 2.0f * float(x) / v.x - 1.0f, 2.0f * float(y) / v.y - 1.0f};
}

void GraphicsContext::drawGuiRect(const GuiRectInfo& info) {
    // A clipped-away child has an empty viewport: its transform would divide
    // by zero or mirror the quad, and the Vulkan viewport is its parent's.
    if (m_viewports.top().isEmpty()) return;
    cmdbuf().pushConstants(*m_guiPipeline, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(GuiRectInfo), &info);
    cmdbuf().draw(6, 1, 0, 0);
}

void GraphicsContext::drawQuad(Material& material, float sx, float sy, float sw, float sh, int x, int y, int w,
                               int h) {
    if (m_viewports.top().isEmpty()) return;
    Vk::DescriptorSet* set = MaterialTextures::descriptorSet(material);
    if (!set) return;  // not loaded (yet)
    cmdbuf().bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_guiPipeline, 0, *set);
    // The clamp to 1 avoids a division by zero for a material of zero size. For a 16 x 16 material
    // and the source (8, 0, 8, 8), texMatrix is {0.5, 0.5, 0.5, 0}.
    const float tw = float(std::max(1, material.width())), th = float(std::max(1, material.height()));
    GuiRectInfo info;
    info.rectMatrix = makeRectMatrix(x, y, w, h);
    info.texMatrix = {sw / tw, sh / th, sx / tw, sy / th};
    info.color = color;
    drawGuiRect(info);
}

void GraphicsContext::drawRect(int x, int y, int w, int h) {
    // The one-texel white texture; the colour comes entirely from color.
    drawQuad(Material::white, 0, 0, float(w), float(h), x, y, w, h);
}

void GraphicsContext::drawMaterial(Material& m, int x, int y) {
    drawQuad(m, 0, 0, float(m.width()), float(m.height()), x, y, m.width(), m.height());
}

void GraphicsContext::drawMaterial(Material& m, int x, int y, int w, int h) {
    // The source rectangle matches the destination size, so texels map 1:1 from the top-left
    // corner of the texture instead of being stretched.
    drawQuad(m, 0, 0, float(w), float(h), x, y, w, h);
}

void GraphicsContext::drawMaterial(Material& m, int sx, int sy, int sw, int sh, int x, int y, int w, int h) {
    drawQuad(m, float(sx), float(sy), float(sw), float(sh), x, y, w, h);
}

void GraphicsContext::drawText(Material& font, int x, int y, const std::string& text, bool masked) {
    // The cell size follows from the size of the font texture; each glyph is drawn as one
    // cell-sized quad taken from its source cell.
    const GuiFontCells cells = GuiFontCells::ofFont(font.width(), font.height());
    layOutGuiText(cells, text, masked, [&](const GuiGlyph& g) {
        drawQuad(font, float(g.source.x), float(g.source.y), float(cells.width), float(cells.height),
                 x + g.destination.x, y + g.destination.y, cells.width, cells.height);
    });
}

glm::ivec2 GraphicsContext::measureText(const Material& font, const std::string& text) {
    return ::measureText(font, text);
}

void GraphicsContext::pushViewport() { m_viewports.push(); }

void GraphicsContext::clipViewport(glm::ivec2 offset, glm::ivec2 size) {
    m_viewports.clip(offset, size);
    // An empty viewport keeps the parent's Vulkan viewport, and draw calls skip while it is on
    // top.
    if (!m_viewports.top().isEmpty()) applyViewport(m_viewports.top(), cmdbuf());
}

void GraphicsContext::popViewport() {
    m_viewports.pop();
    if (!m_viewports.top().isEmpty()) applyViewport(m_viewports.top(), cmdbuf());
}

ToolTip* GraphicsContext::createToolTip() {
    // Only one tooltip exists at a time: creating one deletes the previous one, and any pointer
    // returned earlier is left dangling.
    delete m_tooltip;
    m_tooltip = new ToolTip();
    return m_tooltip;
}

void GraphicsContext::drawToolTip(int x, int y) {
    if (!m_tooltip) return;
    GraphicsContextPainter painter(*this);
    drawToolTipBox(painter, *m_tooltip, x, y);
}
