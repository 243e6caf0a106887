/*
 * Draws a row of icon tabs above a framed page area. Mouse events and drawing go only to the
 * selected page, shifted to the page's origin, while every page is resized together so each one
 * fits when switched to. The list deletes both the Page records and their widgets.
 */
#include "UI/TabList.h"

#include <algorithm>

#include <glm/common.hpp>

#include "Presentation/Material.h"
#include "Presentation/ToolTip.h"
#include "UI/Painter.h"

namespace {
constexpr glm::vec4 white{1, 1, 1, 1};
constexpr glm::vec4 pageBackground{0.0063f, 0.0063f, 0.2f, 1};
constexpr glm::vec4 inactiveOutline{0.2176f, 0.2176f, 0.2176f, 1};
constexpr glm::vec4 inactiveInside{0, 0, 0.0063f, 1};

constexpr int tabPitch = 18;
constexpr int tabLast = 15;  // a tab's last column and row
const glm::ivec2 pageOffset{2, 18};
// The page area is the widget less 4 across and 20 down: 2 on each side, 18 above for the tabs and
// 2 below.
const glm::ivec2 pageMargins{4, 20};
}  // namespace

TabList::~TabList() {
    for (Page* page : pages) {
        delete page->widget;
        delete page;
    }
}

glm::ivec2 TabList::getMinSize() {
    glm::ivec2 largest{0, 0};
    for (Page* page : pages) largest = glm::max(largest, page->widget->getMinSize());
    if (pages.empty()) return pageMargins;
    // The width is at least one tab pitch per page, so all tabs fit over a narrow page; e.g. 3
    // pages over a 30-wide widget give max(54, 34) = 54.
    return {std::max(tabPitch * static_cast<int>(pages.size()), largest.x + pageMargins.x), largest.y + pageMargins.y};
}

void TabList::onResize(glm::ivec2 newSize) {
    Widget::onResize(newSize);
    for (Page* page : pages) page->widget->onResize(newSize - pageMargins);
}

void TabList::onMouseMoved(glm::ivec2 position) {
    Widget::onMouseMoved(position);
    selected->widget->onMouseMoved(position - pageOffset);
}

// A release always goes to the selected page, even when the press was on the strip.
void TabList::onMouseUp(uint8_t button) { selected->widget->onMouseUp(button); }

void TabList::onMouseDown(uint8_t button) {
    Widget::onMouseDown(button);
    const glm::ivec2 m = mousePosition;
    if (button == 1 && m.y >= 0 && m.y <= tabLast && m.x >= 0) {
        // A left click on the strip never reaches the page, even between
        // tabs or right of the last one.
        const size_t tab = static_cast<size_t>(m.x / tabPitch);
        // For example, x 40 falls in tab 2 at column 4 and selects it, while x 34 lands in tab 1's
        // 2-column gap (34 % 18 = 16) and selects nothing.
        if (tab < pages.size() && m.x % tabPitch <= tabLast) selected = pages[tab];
        return;
    }
    selected->widget->onMouseDown(button);
}

void TabList::draw(Painter& painter) {
    const glm::ivec2 m = mousePosition;
    painter.setColor(white);
    // The page frame starts at row 15, the tabs' bottom row, so unselected tabs sit on its top
    // edge.
    painter.drawRect(0, 15, size.x, size.y - 15);
    painter.setColor(pageBackground);
    painter.drawRect(1, 16, size.x - 2, size.y - 17);

    for (size_t k = 0; k < pages.size(); ++k) {
        Page* page = pages[k];
        const int x = tabPitch * static_cast<int>(k);
        painter.setColor(white);
        painter.drawRect(x, 0, 16, 16);
        if (page == selected) {
            // The selected tab opens into the page area below it.
            painter.setColor(pageBackground);
            // Filling rows 1 to 15 covers the frame's top line under this tab.
            painter.drawRect(x + 1, 1, 14, 15);
        } else {
            painter.setColor(inactiveOutline);
            painter.drawRect(x, 0, 16, 15);
            painter.setColor(inactiveInside);
            painter.drawRect(x + 1, 1, 14, 14);
        }
        painter.setColor(white);
        painter.drawMaterial(*page->icon, x + 4, 4);
        // The tab's leftmost column selects on a click but shows no tool tip.
        if (x < m.x && m.x <= x + tabLast && m.y >= 0 && m.y <= tabLast)
            painter.createToolTip().addLine(page->title, white);
    }

    painter.pushViewport();
    // The page is clipped to its area, so it cannot draw over the tabs or the frame.
    painter.clipViewport(pageOffset, size - pageMargins);
    selected->widget->draw(painter);
    painter.popViewport();
}
