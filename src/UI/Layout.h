#pragma once
// Containers that place their children every time they are resized (the
// screen resizes its root every frame), draw each child in a viewport cut to
// the child's rectangle and hand every mouse event to every child in the
// child's own coordinates. Children are given at construction and owned.
//
//   Row     children side by side, full height; weight-0 children get their
//           minimum width, the rest is shared by weight
//   Column  the same one under the other
//   Center  one child at its minimum size, centred
//   Frame   one child inset by 4 on a coloured box
#include <list>
#include <type_traits>

#include <glm/vec4.hpp>

#include "UI/Widget.h"

class Layout : public Widget {
public:
    struct Child {
        glm::ivec2 position{0, 0};
        int weight = 0;  // 0: minimum size; above 0: a share of the free length
        Widget* widget = nullptr;
    };

    Layout() = default;
    // Every child with weight 0.
    explicit Layout(const std::list<Widget*>& widgets);
    ~Layout() override;

    void onResize(glm::ivec2 newSize) override;
    void draw(Painter& painter) override;
    void onMouseMoved(glm::ivec2 position) override;
    void onMouseUp(uint8_t button) override;
    void onMouseDown(uint8_t button) override;
    // Places and resizes the children for the current size.
    virtual void layout() = 0;

    const std::list<Child>& getChildren() const { return children; }

protected:
    // The arguments of Row and Column: a widget is appended with the pending
    // weight; an int becomes the weight of the next widget.
    void add(Widget* widget);
    void add(int weight) { pendingWeight = weight; }
    template <typename... Parts>
    void addAll(Parts... parts) {
        (add(parts), ...);
    }

    std::list<Child> children;
    int pendingWeight = 0;
};

// Row and Column: one axis shared by weight, the other axis filled.
class LinearLayout : public Layout {
public:
    glm::ivec2 getMinSize() override;
    void layout() override;

protected:
    explicit LinearLayout(int axis) : axis(axis) {}
    LinearLayout(int axis, const std::list<Widget*>& widgets) : Layout(widgets), axis(axis) {}

private:
    const int axis;  // 0: along x (Row), 1: along y (Column)
};

class Row : public LinearLayout {
public:
    template <typename... Parts>
    explicit Row(Parts... parts) : LinearLayout(0) {
        addAll(parts...);
    }
    explicit Row(const std::list<Widget*>& widgets) : LinearLayout(0, widgets) {}
};

class Column : public LinearLayout {
public:
    template <typename... Parts>
    explicit Column(Parts... parts) : LinearLayout(1) {
        addAll(parts...);
    }
    explicit Column(const std::list<Widget*>& widgets) : LinearLayout(1, widgets) {}
};

class Center : public Layout {
public:
    explicit Center(Widget* child) { add(child); }
    glm::ivec2 getMinSize() override;
    // A child larger than the Center gets a negative position.
    void layout() override;
};

class Frame : public Layout {
public:
    explicit Frame(Widget* child) : Frame(glm::vec4(0.1f, 0.1f, 0.3f, 1.0f), child) {}
    Frame(glm::vec4 color, Widget* child) : color(color) { add(child); }
    glm::ivec2 getMinSize() override;
    void layout() override;
    void draw(Painter& painter) override;

private:
    glm::vec4 color;
};

// A filled rectangle: spacer, separator rule or background. It fills
// whatever size it is given; a transparent one is a pure spacer.
class Panel : public Widget {
public:
    Panel(glm::ivec2 minSize, glm::vec4 color) : minSize(minSize), color(color) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return minSize; }

private:
    glm::ivec2 minSize;
    glm::vec4 color;
};
