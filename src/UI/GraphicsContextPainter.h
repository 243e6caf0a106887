#pragma once
// The painter of a real frame: every call goes to the graphics context's GUI
// drawing call of the same name. Item icons are drawn by the items themselves
// (Item::draw), which need the context; installItemIcons hands them to the
// toolkit's item-stack drawing.
#include "UI/Painter.h"

class GraphicsContext;

class GraphicsContextPainter : public Painter {
public:
    explicit GraphicsContextPainter(GraphicsContext& context) : m_context(context) {}

    GraphicsContext& context() const { return m_context; }

    void setColor(const glm::vec4& color) override;
    void drawRect(int x, int y, int w, int h) override;
    void drawMaterial(Material& material, int x, int y) override;
    void drawMaterial(Material& material, int x, int y, int w, int h) override;
    void drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w, int h) override;
    void drawText(Material& font, int x, int y, const std::string& text, bool masked) override;
    void pushViewport() override;
    void clipViewport(glm::ivec2 offset, glm::ivec2 size) override;
    void popViewport() override;
    ToolTip& createToolTip() override;
    void drawToolTip(int x, int y) override;

    // Makes drawItemStack draw icons through Item::draw when it paints with
    // a GraphicsContextPainter. Once, at the client's start.
    static void installItemIcons();

private:
    GraphicsContext& m_context;
};
