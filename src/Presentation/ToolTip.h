#pragma once
// The lines of one tool tip, filled each frame by the item or controller under
// the cursor: a title and further lines, each with its colour. Drawing them
// belongs to the client's GUI.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

class ToolTip {
public:
    struct Line {
        std::string text;
        glm::vec4 color;
        bool operator==(const Line&) const = default;
    };

    // The grey of ordinary lines.
    static constexpr glm::vec4 defaultColor{0.2176f, 0.2176f, 0.2176f, 1.0f};

    void addLine(std::string text) { addLine(std::move(text), defaultColor); }
    void addLine(std::string text, glm::vec4 color) { lines.push_back({std::move(text), color}); }
    void clear() { lines.clear(); }

    std::vector<Line> lines;
};
