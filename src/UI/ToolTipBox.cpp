/*
 * Sizes the box from the widest line's measured width and 6 pixels per line, then draws each line
 * in its own colour.
 */
#include "UI/ToolTipBox.h"

#include <algorithm>

#include "Presentation/Material.h"
#include "UI/GuiText.h"
#include "UI/Painter.h"
#include "Presentation/ToolTip.h"

void drawToolTipBox(Painter& painter, const ToolTip& tip, int x, int y) {
    int width = 0;
    for (const ToolTip::Line& line : tip.lines)
        width = std::max(width, measureText(Material::fntGenericText, line.text).x);
    const int lines = static_cast<int>(tip.lines.size());

    painter.setColor({1, 1, 1, 1});
    painter.drawRect(x, y, width + 4, 6 * lines + 4);
    painter.setColor({0, 0, 0, 1});
    painter.drawRect(x + 1, y + 1, width + 2, 6 * lines + 2);
    int lineY = y + 2;
    for (const ToolTip::Line& line : tip.lines) {
        painter.setColor(line.color);
        painter.drawText(Material::fntGenericText, x + 2, lineY, line.text, false);
        lineY += 6;
    }
}
