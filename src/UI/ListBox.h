/*
 * Keeps a scroll offset in pixels and the time of the last left click. Mouse down finds the row
 * under the pointer from that offset, and draw walks the items from the same offset, so both agree
 * on which value sits in which row. The selection lives outside the widget and is compared on
 * every draw, so a change made elsewhere shows on the next frame.
 */
#pragma once
// A fixed list of values in rows of text 11 high. A left click on a row
// writes its value into the owner's selection variable; a second click on
// the selected row within 999 ms activates it (the callback gets a copy).
// The wheel scrolls by whole rows. T is shown by its conversion to
// std::string and compared with its own ==.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "Presentation/Material.h"
#include "UI/GuiClock.h"
#include "UI/Painter.h"
#include "UI/Widget.h"

template <typename T>
class ListBox : public Widget {
public:
    static constexpr int rowHeight = 11;
    static constexpr uint32_t doubleClickMs = 999;

    // The selection variable must outlive the list box.
    ListBox(std::vector<T> items, T& selection, std::function<void(T)> callback)
        : items(std::move(items)), selection(&selection), callback(std::move(callback)),
          lastClickTime(GuiClock::now()) {}

    glm::ivec2 getMinSize() override {
        size_t longest = 0;
        for (const T& item : items) longest = std::max(longest, rowText(item).size());
        // The width allows 5 pixels per character of the longest text, at least 120, plus the
        // 2-pixel scroll track; the height shows ten rows. Example: a longest text of 30
        // characters gives 150 + 2 = 152.
        return {std::max(120, 5 * static_cast<int>(longest)) + 2, 10 * rowHeight};
    }

    void onScroll(int steps) override {
        const int wanted = scrollOffset - rowHeight * steps;
        // The offset is clamped to the range from 0 to the content height minus the box height;
        // when every row fits, the upper bound is 0. Example: 20 rows (220), a height of 110 and
        // steps of -3 from 0 give 33.
        scrollOffset = wanted < 0 ? 0 : std::min(wanted, std::max(0, contentHeight() - size.y));
    }

    void onMouseDown(uint8_t button) override {
        Widget::onMouseDown(button);
        if (button != 1 || !isMouseInside()) return;
        const uint32_t now = GuiClock::now();
        const uint32_t previous = lastClickTime;
        lastClickTime = GuiClock::now();
        // Rows count from the top of the content. Example: with an offset of 22, a pointer at y 5
        // hits row 27 / 11 = 2.
        const size_t row = static_cast<size_t>((scrollOffset + mousePosition.y) / rowHeight);
        if (row >= items.size()) return;
        T clicked = items[row];
        // A click on another row only selects it. The callback needs the selected row clicked
        // again within the window, and every left click inside the box restarts the timing, even a
        // click below the last row.
        if (!(clicked == *selection))
            *selection = clicked;
        else if (static_cast<uint32_t>(now - previous) <= doubleClickMs && callback)
            callback(clicked);
    }

    void draw(Painter& painter) override {
        const int width = size.x, height = size.y;
        painter.setColor(background);
        painter.drawRect(0, 0, width, height);
        painter.setColor(track);
        painter.drawRect(width - 2, 0, 2, height);
        int y = -scrollOffset;
        for (const T& item : items) {
            const int top = y;
            y += rowHeight;
            // Rows whose top is more than 10 pixels above the box are skipped; a row only partly
            // above it is still drawn and gets cut by the viewport.
            if (top < -10) continue;
            if (top >= height) break;
            if (item == *selection) {
                painter.setColor(selectedRow);
                painter.drawRect(0, top, width - 2, rowHeight);
            }
            painter.setColor(text);
            painter.drawText(Material::fntGenericText, 1, top + 2, rowText(item), false);
        }
        const int content = contentHeight();
        if (content > height) {
            // The thumb length is the height scaled by the visible share. Example: a height of 110
            // and content of 220 give a 55-pixel thumb, drawn at 110 * offset / 220.
            int thumb = height * height / content;
            if (thumb <= 0) thumb = 1;
            painter.setColor(thumbColor);
            painter.drawRect(width - 2, height * scrollOffset / content, 2, thumb);
        }
    }

    int getScrollOffset() const { return scrollOffset; }

private:
    static std::string rowText(const T& item) { return static_cast<std::string>(item); }
    int contentHeight() const { return rowHeight * static_cast<int>(items.size()); }

    static constexpr glm::vec4 background{0, 0.029f, 0, 1};
    static constexpr glm::vec4 track{0, 0, 0, 1};
    static constexpr glm::vec4 selectedRow{0, 0.2176f, 0.2176f, 1};
    static constexpr glm::vec4 text{1, 1, 1, 1};
    static constexpr glm::vec4 thumbColor{1, 0.2176f, 0, 1};

    const std::vector<T> items;
    T* selection;
    std::function<void(T)> callback;
    int scrollOffset = 0;
    uint32_t lastClickTime;
};
