/*
 * Forwards each Painter call unchanged to the wrapped GraphicsContext, so widgets draw without
 * knowing about the context. installItemIcons registers an item-stack drawer that recognises this
 * painter and lets the item draw itself into that painter's context.
 */
#include "UI/GraphicsContextPainter.h"

#include "Graphics/GraphicsContext.h"
#include "Item/Item.h"
#include "Item/ItemStack.h"
#include "UI/ItemStackDrawing.h"

// The colour lives in the static GraphicsContext::color, not in the painter, so every painter and
// any other drawing through the context share it.
void GraphicsContextPainter::setColor(const glm::vec4& color) { GraphicsContext::color = color; }

void GraphicsContextPainter::drawRect(int x, int y, int w, int h) { m_context.drawRect(x, y, w, h); }

void GraphicsContextPainter::drawMaterial(Material& material, int x, int y) { m_context.drawMaterial(material, x, y); }

void GraphicsContextPainter::drawMaterial(Material& material, int x, int y, int w, int h) {
    m_context.drawMaterial(material, x, y, w, h);
}

void GraphicsContextPainter::drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w,
                                          int h) {
    m_context.drawMaterial(material, sx, sy, sw, sh, x, y, w, h);
}

void GraphicsContextPainter::drawText(Material& font, int x, int y, const std::string& text, bool masked) {
    m_context.drawText(font, x, y, text, masked);
}

void GraphicsContextPainter::pushViewport() { m_context.pushViewport(); }

void GraphicsContextPainter::clipViewport(glm::ivec2 offset, glm::ivec2 size) { m_context.clipViewport(offset, size); }

void GraphicsContextPainter::popViewport() { m_context.popViewport(); }

ToolTip& GraphicsContextPainter::createToolTip() { return *m_context.createToolTip(); }

void GraphicsContextPainter::drawToolTip(int x, int y) { m_context.drawToolTip(x, y); }

void GraphicsContextPainter::installItemIcons() {
    setItemIconDrawer([](Painter& painter, const ItemStack& stack, int x, int y) {
        // Any other painter, or a stack with no item, draws no icon here, since Item::draw needs a
        // GraphicsContext.
        auto* gpu = dynamic_cast<GraphicsContextPainter*>(&painter);
        if (gpu && stack.getItem()) stack.getItem()->draw(gpu->context(), x, y, stack);
    });
}
