#pragma once
// A screen's widget tree with one of each widget of the toolkit, bound to
// values this object owns: the subject of the toolkit's screenshot and of a
// test that lays all of them out together.
#include <memory>
#include <string>

#include "UI/Widget.h"

class Material;

class WidgetGallery {
public:
    // The fluid gauge draws its fluid's tile from `atlas` (a plain white
    // material stands in for the block atlas where none is loaded).
    explicit WidgetGallery(Material& atlas);
    ~WidgetGallery();

    // The root, owned by the gallery; it fits a 250 x 200 GUI (a window of
    // 1000 x 800).
    Widget& root() { return *tree; }
    // Hands the tree to a screen, which deletes it; the gallery must outlive
    // the screen, for the values the widgets are bound to.
    Widget* releaseRoot() { return tree.release(); }

    // The bound values, for tests.
    std::string name = "Ada";
    std::string password = "secret";
    std::string selectedWorld = "Harbour";
    bool switchedOn = true;
    int viewDistance = 12;
    int clicks = 0;
    int energy = 60000;
    std::string fluid = "main:water";
    int fluidAmount = 17000;
    int temperature = 1800;
    unsigned int potHeat = 2200;
    int progress = 150;
    int progressMaximum = 300;
    unsigned int fuel = 6;
    unsigned int fuelBatch = 12;

private:
    std::unique_ptr<Widget> tree;
};
