#pragma once
// A painter that records what widgets draw, with the tint and the viewport
// of each call, and keeps the viewport and tool-tip rules of the real one.
// Calls that show nothing (no area, or an empty viewport) are not recorded.
// GuiMaterials gives the GUI materials fixed sizes for a test.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "Presentation/Material.h"
#include "UI/GuiViewport.h"
#include "UI/Painter.h"
#include "Presentation/ToolTip.h"

struct PaintOp {
    enum class Kind { Rect, Material, Text };
    Kind kind;
    glm::vec4 color;
    glm::ivec4 destination;  // x, y, w, h relative to the viewport
    glm::ivec4 source;       // texels, for materials
    const Material* material = nullptr;
    std::string text;
    bool masked = false;
    GuiViewport viewport;

    glm::ivec4 onScreen() const {
        return {destination.x + viewport.origin.x, destination.y + viewport.origin.y, destination.z, destination.w};
    }
};

class RecordingPainter : public Painter {
public:
    explicit RecordingPainter(glm::ivec2 screen = {250, 200});

    // What a new frame starts with: no calls, no tool tip, one viewport.
    void beginFrame();

    void setColor(const glm::vec4& newColor) override { color = newColor; }
    void drawRect(int x, int y, int w, int h) override;
    void drawMaterial(Material& material, int x, int y) override;
    void drawMaterial(Material& material, int x, int y, int w, int h) override;
    void drawMaterial(Material& material, int sx, int sy, int sw, int sh, int x, int y, int w, int h) override;
    void drawText(Material& font, int x, int y, const std::string& text, bool masked) override;
    void pushViewport() override { viewports.push(); }
    void clipViewport(glm::ivec2 offset, glm::ivec2 size) override { viewports.clip(offset, size); }
    void popViewport() override { viewports.pop(); }
    ToolTip& createToolTip() override;
    void drawToolTip(int x, int y) override;

    // Calls of one kind, in order.
    std::vector<PaintOp> of(PaintOp::Kind kind) const;
    std::vector<glm::ivec4> rects() const;
    std::vector<std::string> texts() const;
    const ToolTip* toolTip() const { return tip.get(); }
    int toolTipsMade = 0;

    std::vector<PaintOp> ops;

private:
    void record(PaintOp op);

    glm::ivec2 screen;
    glm::vec4 color{1, 1, 1, 1};
    GuiViewportStack viewports;
    std::unique_ptr<ToolTip> tip;
};

// The GUI materials at fixed test sizes for as long as it lives; the font's
// cells are 6 x 7, so a text of n characters measures (5n + 1, 7).
class GuiMaterials {
public:
    GuiMaterials();
    ~GuiMaterials();
};

// Readable failure messages for the vectors the tests compare.
namespace glm {
inline void PrintTo(const ivec2& v, std::ostream* out) { *out << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const ivec4& v, std::ostream* out) {
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const vec4& v, std::ostream* out) {
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
}  // namespace glm

// Colours compare exactly: the widgets set the very constants of their spec.
inline glm::vec4 rgba(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
