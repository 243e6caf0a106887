/*
 * Builds one tree holding one of each widget kind: a column of controls, and beside it a column
 * with tabs above a row of gauges, all inside a Frame kept in tree. The widgets are given the
 * gallery's own members, such as clicks, switchedOn, name and energy, and the button's action
 * captures this, so those members back what is shown.
 */
#include "WidgetGallery.h"

#include <vector>

#include "Core/Format.h"
#include "Item/ItemStack.h"
#include "Presentation/Material.h"
#include "UI/Builder.h"
#include "UI/Controls.h"
#include "UI/Explorer.h"
#include "UI/Gauges.h"
#include "UI/ItemSlot.h"
#include "UI/Layout.h"
#include "UI/ListBox.h"
#include "UI/Slider.h"
#include "UI/TabList.h"

namespace {
const glm::vec4 rule{0.2176f, 0.2176f, 0.2176f, 1};
const glm::vec4 clear{0, 0, 0, 0};

// A transparent square, used only as spacing.
Widget* gap(int size) { return new Panel({size, size}, clear); }

// The recipe-book page: the numbers 1 to 40 whose text holds the query.
Widget* numberExplorer() {
    // The query "4" gives 4, 14, 24, 34 and 40; an empty query matches all 40, since finding an
    // empty string returns 0.
    return new Explorer<int>(
        4,
        [](std::string query) {
            std::vector<int> found;
            for (int i = 1; i <= 40; ++i)
                if (std::to_string(i).find(query) != std::string::npos) found.push_back(i);
            return found;
        },
        [](int n) { return new Label(formatString("Result $+", n)); });
}
}  // namespace

WidgetGallery::WidgetGallery(Material& atlas) {
    // The button's lambda captures this and counts into clicks, which the Builder below turns into
    // "Clicked n times"; the TextField bound to password is the one given true.
    Widget* controls = new Column(
        new Row(new Label("Widget gallery"), 1, gap(1), new InfoIcon("One of each widget")), gap(2),
        new Panel({1, 1}, rule), gap(2),
        new Row(new Button("Click me", [this] { ++clicks; }), gap(4), new Center(new Switch(switchedOn, [](bool) {})),
                gap(4), new DownArrow, new IconLabel(Material::recipeBookIcon)),
        gap(2), new Builder<int>(clicks, [](const int& n) { return new Label(formatString("Clicked $+ times", n)); }),
        gap(2), new TextField(name), gap(2), new TextField(password, {}, true), gap(2),
        new Slider<int>(viewDistance, {4, 32}, "$+ chunks", [] {}), gap(2),
        new ListBox<std::string>({"Harbour", "Quarry", "Refinery", "Test world"}, selectedWorld, [](std::string) {}));

    // Shows 12 of main:coal from its callback, while the pot's own slot gets an empty ItemStack.
    Widget* slot = new StaticItemSlot([] { return ItemStack("main:coal", 12); });
    Widget* gauges = new Row(new BatteryView(energy, 100000, 1000, 12), gap(3),
                             new FluidLevelIndicator(fluid, fluidAmount, 20000, atlas), gap(3),
                             new Thermometer(temperature, 3000), gap(3),
                             new Column(new PotView(potHeat, new StaticItemSlot([] { return ItemStack(); })), slot,
                                        new Row(new ProgressIndicator<int>(progress, progressMaximum), gap(2),
                                                new FlameStatusIndicator<unsigned int>(fuel, fuelBatch))));
    Widget* tabs = new TabList(new TabList::Page(Material::recipeBookIcon, "Recipes", numberExplorer()),
                               new TabList::Page(Material::infoIcon, "About", new Label("Tab two")));

    // The controls go on the left and the tabs and gauges in a column on the right, 6 apart.
    tree = std::make_unique<Frame>(new Row(controls, gap(6), 1, new Column(1, tabs, gap(4), gauges)));
}

WidgetGallery::~WidgetGallery() = default;
