/*
 * Small builders shared by the forms. They make empty panels for spacing and grey rules framed by
 * gaps. They also make labels whose text is wrapped to a pixel width using the generic font's cell
 * size, and a Builder that remakes such a label whenever the watched string changes.
 */
#include "UI/ScreenParts.h"

#include "Presentation/Material.h"
#include "UI/Builder.h"
#include "UI/Controls.h"
#include "UI/GuiText.h"
#include "UI/Layout.h"

Widget* gap(int width, int height) { return new Panel({width, height}, {0, 0, 0, 0}); }

Widget* formRule(int width) { return new Column(gap(width, 2), new Panel({width, 1}, ruleGrey), gap(width, 2)); }

Widget* wrappedLabel(const std::string& text, int width) {
    const Material& font = Material::fntGenericText;
    std::string lines;
    bool first = true;
    // The wrapped lines are joined with a newline between them and none after the last, so one
    // Label shows them stacked; empty text gives an empty label.
    for (const std::string& line : wrapGuiText(GuiFontCells::ofFont(font.width(), font.height()), text, width)) {
        if (!first) lines += '\n';
        lines += line;
        first = false;
    }
    return new Label(lines);
}

Widget* statusText(const std::string& status) {
    // The factory runs again with each new value of the watched string, so the default form width
    // applies every time.
    return new Builder<std::string>(status, [](const std::string& text) { return wrappedLabel(text); });
}
