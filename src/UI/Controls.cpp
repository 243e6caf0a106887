/*
 * Draws the leaf widgets and handles their input. Each draw sets a white tint and paints from the
 * widget's origin, and sizes come from text measurement or fixed image cells. Buttons and switches
 * act on left-button release, and makeMessageTree wraps text into centred Label rows above an OK
 * button.
 */
#include "UI/Controls.h"

#include "Presentation/Material.h"
#include "UI/GuiText.h"
#include "UI/Layout.h"
#include "UI/Painter.h"
#include "Presentation/ToolTip.h"

namespace {
constexpr glm::vec4 white{1, 1, 1, 1};
constexpr glm::vec4 black{0, 0, 0, 1};
constexpr glm::vec4 grey{0.2176f, 0.2176f, 0.2176f, 1};
constexpr glm::vec4 caretGrey{0.4563f, 0.4563f, 0.4563f, 1};

constexpr int keyBackspace = 8;
constexpr int keyReturn = 13;

// Rows of the button image: normal, hovered, pressed.
constexpr int buttonRowHeight = 13;
}  // namespace

void Label::draw(Painter& painter) {
    painter.setColor(white);
    painter.drawText(Material::fntGenericText, 0, 0, text, false);
}

glm::ivec2 Label::getMinSize() {
    return measureText(Material::fntGenericText, text);
}

void IconLabel::draw(Painter& painter) {
    painter.setColor(white);
    painter.drawMaterial(*icon, 0, 0);
}

glm::ivec2 IconLabel::getMinSize() { return {icon->width(), icon->height()}; }

// The text width plus 6, for the two 3-pixel end caps drawn from the button image; the height is
// one image row.
glm::ivec2 Button::getMinSize() { return {measureText(Material::fntGenericText, text).x + 6, buttonRowHeight}; }

void Button::onMouseDown(uint8_t button) {
    Widget::onMouseDown(button);
    // The base handler runs first for focus; pressed is set only for a left press inside the
    // button.
    if (button == 1 && isMouseInside()) pressed = true;
}

void Button::onMouseUp(uint8_t button) {
    if (button != 1) return;
    // Cleared on any left release, so a press that ended outside does not leave the button drawn
    // sunk.
    pressed = false;
    if (isMouseInside() && callback) callback();
}

void Button::draw(Painter& painter) {
    const bool inside = isMouseInside();
    const bool sunk = inside && pressed;
    // Row 0 when not hovered, 13 when hovered, and 26 when hovered while pressed; a press dragged
    // outside draws as normal.
    const int row = !inside ? 0 : sunk ? 2 * buttonRowHeight : buttonRowHeight;
    painter.setColor(white);
    // Three slices: a 3-pixel left cap from x 0, a 1-pixel column from x 3 stretched to size.x -
    // 6, and a 3-pixel right cap from x 45. For a button 40 wide, the middle spans x 3 to 36 and
    // the right cap starts at 37.
    painter.drawMaterial(Material::button, 0, row, 3, buttonRowHeight, 0, 0, 3, buttonRowHeight);
    painter.drawMaterial(Material::button, 3, row, 1, buttonRowHeight, 3, 0, size.x - 6, buttonRowHeight);
    painter.drawMaterial(Material::button, 45, row, 3, buttonRowHeight, size.x - 3, 0, 3, buttonRowHeight);

    const glm::ivec2 textSize = measureText(Material::fntGenericText, text);
    // The text sits one pixel above centre normally and one below when sunk, so pressing moves it
    // down by two.
    const int y = (size.y - textSize.y) / 2 + (sunk ? 1 : -1);
    painter.drawText(Material::fntGenericText, (size.x - textSize.x) / 2, y, text, false);
}

glm::ivec2 TextField::getMinSize() { return {Material::fntGenericText.width() / 3 + 6, 13}; }

void TextField::onKeyDown(int key) {
    if (key == keyBackspace) {
        if (!text->empty()) text->pop_back();
    } else if (key == keyReturn) {
        if (onReturn) onReturn();
    }
}

void TextField::draw(Painter& painter) {
    const bool focusedNow = isFocused();
    painter.setColor(focusedNow ? white : grey);
    painter.drawRect(0, 0, size.x, size.y);
    painter.setColor(black);
    painter.drawRect(1, 1, size.x - 2, size.y - 2);
    painter.setColor(white);
    // x 2 clears the 1-pixel border, and y centres a 7-pixel line in the box.
    painter.drawText(Material::fntGenericText, 2, (size.y - 7) / 2, *text, masked);
    if (focusedNow) {
        const int textWidth = measureText(Material::fntGenericText, *text).x;
        painter.setColor(caretGrey);
        // The caret is 1 pixel wide, just after the measured text, and inset 3 pixels at top and
        // bottom.
        painter.drawRect(textWidth + 2, 3, 1, size.y - 6);
    }
}

void Switch::onMouseUp(uint8_t button) {
    if (button != 1 || !isMouseInside()) return;
    *value = !*value;
    if (callback) callback(*value);
}

void Switch::draw(Painter& painter) {
    painter.setColor(white);
    painter.drawMaterial(Material::switchUI, 0, *value ? 8 : 0, 27, 8, 0, 0, 27, 8);
}

void InfoIcon::draw(Painter& painter) {
    painter.setColor(white);
    painter.drawMaterial(Material::infoIcon, 0, 0);
    if (isMouseInside()) painter.createToolTip().addLine(text);
}

void DownArrow::draw(Painter& painter) {
    painter.setColor(white);
    painter.drawMaterial(Material::downArrow, 2, 2);
}

Widget* makeMessageTree(const std::string& message, std::function<void()> onOk) {
    // Lines that fit the GUI of the client's first window (1000 pixels, 250
    // virtual), so that a server's long text is read whole.
    constexpr int lineWidth = 240;
    const Material& font = Material::fntGenericText;
    std::list<Widget*> rows;
    // Each wrapped line is its own centred Label, so each short line is centred on its own rather
    // than aligned left.
    for (const std::string& line : wrapGuiText(GuiFontCells::ofFont(font.width(), font.height()), message, lineWidth))
        rows.push_back(new Center(new Label(line)));
    rows.push_back(new Center(new Button("OK", std::move(onOk))));
    return new Center(new Column(rows));
}
