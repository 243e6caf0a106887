#pragma once
// Several pages in one place under a strip of 16 x 16 icon tabs (tab k at
// x 18k). A left click on a tab selects its page; only the selected page is
// drawn, in a framed area at (2, 18), and gets the mouse; the others keep
// their widgets and state. A hovered tab shows its title as a tool tip.
#include <string>
#include <vector>

#include "UI/Widget.h"

class Material;

class TabList : public Widget {
public:
    struct Page {
        Page(Material& icon, std::string title, Widget* widget)
            : icon(&icon), title(std::move(title)), widget(widget) {}
        Material* icon;  // drawn at its native size in the tab's 8 x 8 area
        std::string title;
        Widget* widget;  // owned by the tab list
    };

    // At least one page; the first one is selected. Takes ownership of the
    // pages and their widgets.
    template <typename... Pages>
    explicit TabList(Page* first, Pages*... rest) : pages{first, rest...}, selected(first) {}
    ~TabList() override;

    void onResize(glm::ivec2 newSize) override;
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;
    void onMouseMoved(glm::ivec2 position) override;
    void onMouseUp(uint8_t button) override;
    void onMouseDown(uint8_t button) override;

    const Page& getSelected() const { return *selected; }

private:
    std::vector<Page*> pages;
    Page* selected;
};
