// The 8 x 8 item icons of "assets/images". Outlined in ink, lit from the
// top left: 'a' is a material's lightest shade and 'd' its darkest.
#include <functional>
#include <map>

#include "Generators.h"
#include "Palette.h"

namespace {

using Rows = std::vector<std::string>;

// Paints rows with the keys: o ink, a-d the material ramp (light to dark),
// h/H wood light/dark, w white.
Canvas icon(const Rows& rows, const Ramp& m) {
    // A key character picks the colour at the same index, so 'a' gets m[3], the lightest, and 'd'
    // gets m[0]. Characters not in the key, such as '.', stay clear.
    Canvas c(8, 8);
    c.pattern(0, 0, rows, "oabcdhHw", {pal::ink, m[3], m[2], m[1], m[0], pal::wood[3], pal::wood[1], pal::white});
    return c;
}

// The row shapes are shared across materials; only the ramp passed to icon changes.
const Rows ingot = {
    "........",
    "........",
    "..oooo..",
    ".oaaabo.",
    "oabbbbco",
    "occccdo.",
    ".ooooo..",
    "........",
};
const Rows dust = {
    "........",
    "........",
    "...oo...",
    "..oabo..",
    ".oabbco.",
    "oabbbcco",
    "occccddo",
    ".oooooo.",
};
const Rows pickaxe = {
    ".oooooo.",
    "oaabbcco",
    "oo.hH.oo",
    "...hH...",
    "...hH...",
    "...hH...",
    "...hH...",
    "...oo...",
};
// In the axe the lit wood 'h' is on the left of the handle, while the hammer below puts the dark
// 'H' there.
const Rows axe = {
    "..hHooo.",
    "..hHoabo",
    "..hHabbo",
    "..hHbcco",
    "..hHooo.",
    "..hH....",
    "..hH....",
    "..oo....",
};
const Rows hammer = {
    "oooooo..",
    "oaabbco.",
    "obbccdo.",
    "oooHhoo.",
    "...Hh...",
    "...Hh...",
    "...Hh...",
    "...oo...",
};
const Rows gem = {
    "........",
    "..oooo..",
    ".oawabo.",
    "oaabbcco",
    ".obbcco.",
    "..occo..",
    "...oo...",
    "........",
};
const Rows lump = {
    "........",
    "...ooo..",
    "..oabbo.",
    ".oabbcco",
    "oabbccdo",
    "obccddo.",
    ".ooooo..",
    "........",
};

Canvas tool(const Rows& rows, const Ramp& head) { return icon(rows, head); }

Canvas stick() {
    Canvas c(8, 8);
    // A diagonal from (1, 6) up to (6, 1), with a darker wood texel to the right of each light
    // one.
    for (int i = 1; i < 7; ++i) {
        c.set(i, 7 - i, pal::wood[3]);
        c.set(i + 1, 7 - i, pal::wood[1]);
    }
    return c;
}

Canvas capsule(bool large) {
    Canvas c(8, 8);
    // Large gives x0 1, width 6 and y0 1; small gives x0 2, width 4 and y0 2. The body then fills
    // rows 2 to 6 or 3 to 6.
    const int x0 = large ? 1 : 2, w = large ? 6 : 4, y0 = large ? 1 : 2;
    c.rect(x0, y0 + 1, w, 7 - y0 - 1, pal::tin[2]);
    c.vline(x0, y0 + 1, 6, pal::tin[3]);
    c.vline(x0 + w - 1, y0 + 1, 6, pal::tin[0]);
    c.hline(x0 + 1, x0 + w - 2, 7, pal::ink);
    c.set(x0, 7, clear);
    // The steel cap sits on row y0, and a darker tin band follows three rows lower.
    c.rect(x0 + 1, y0, w - 2, 1, pal::steel[1]);
    c.hline(x0 + 1, x0 + w - 2, y0 + 3, pal::tin[1]);
    return c;
}

Canvas screwdriver() {
    Canvas c(8, 8);
    c.set(1, 6, pal::steel[3]);
    c.set(2, 5, pal::steel[2]);
    c.set(3, 4, pal::steel[1]);
    c.rect(4, 1, 3, 3, pal::red[2]);
    c.set(4, 1, pal::red[3]);
    c.set(6, 3, pal::red[0]);
    c.set(5, 2, pal::red[3]);
    // Clearing (6, 1) rounds the handle's top-right corner.
    c.set(6, 1, clear);
    c.set(4, 3, pal::red[1]);
    c.set(0, 7, pal::steel[3]);
    return c;
}

Canvas battery(bool charged) {
    Canvas c(8, 8);
    c.rect(3, 0, 2, 1, pal::iron[2]);
    c.rect(2, 1, 4, 7, pal::lead[2]);
    c.vline(2, 1, 7, pal::lead[3]);
    c.vline(5, 1, 7, pal::lead[0]);
    c.hline(2, 5, 1, pal::ink);
    c.hline(2, 5, 7, pal::ink);
    // Charged: rows 2 to 6 alternate green shade 3 on odd rows and shade 2 on even rows. Empty:
    // panel shade 1, and the next line redraws row 6 in red.
    for (int y = 2; y < 7; ++y) c.hline(3, 4, y, charged ? pal::green[(y % 2) ? 3 : 2] : pal::panel[1]);
    if (!charged) c.hline(3, 4, 6, pal::red[2]);
    return c;
}

Canvas coil() {
    Canvas c(8, 8);
    c.rect(1, 3, 6, 2, pal::iron[1]);
    for (int x = 2; x < 6; ++x) {
        // Columns 2 to 5 alternate copper shades 3 and 1 across the iron core on rows 3 and 4.
        c.vline(x, 1, 6, pal::copper[x % 2 ? 3 : 1]);
        c.set(x, 1, pal::copper[x % 2 ? 3 : 2]);
    }
    c.set(1, 3, pal::iron[3]);
    c.set(6, 4, pal::iron[0]);
    return c;
}

Canvas upgrade(bool speed) {
    Canvas c(8, 8);
    // A green board on rows 1 to 6, with three gold contacts on row 7 at x 1, 3 and 5.
    c.bevel(0, 1, 8, 6, pal::green);
    c.rect(1, 2, 6, 4, pal::emerald[0]);
    for (int x : {1, 3, 5}) c.set(x, 7, pal::gold[2]);
    if (speed) {
        // The speed upgrade gets a yellow checker; the efficiency one a cyan diamond with a white
        // texel at (3, 3).
        c.pattern(2, 2, {"a.a.", ".a.a", "a.a."}, "a", {pal::yellow[3]});
    } else {
        c.pattern(2, 2, {".aa.", "aaaa", ".aa."}, "a", {pal::cyan[3]});
        c.set(3, 3, pal::white);
    }
    return c;
}

Canvas drill() {
    Canvas c(8, 8);
    // The pattern starts at row 1, so row 0 stays clear. This key is its own: h and H mean panel
    // shades, not wood.
    c.pattern(0, 1, {
                         "oooooo..",
                         "oaabbooo",
                         "obbbbbcw",
                         "occccoo.",
                         "..ohHo..",
                         "..oHHo..",
                         "..oooo..",
                     },
              "oabcwhH", {pal::ink, pal::yellow[3], pal::yellow[2], pal::yellow[1], pal::iron[3], pal::panel[3], pal::panel[1]});
    return c;
}

Canvas rake() {
    Canvas c(8, 8);
    for (int i = 2; i < 8; ++i) {
        // The handle rises from (1, 6) to (6, 1), with a darker texel to the right of each light
        // one.
        c.set(8 - i, i - 1, pal::wood[3]);
        c.set(9 - i, i - 1, pal::wood[1]);
    }
    c.hline(3, 7, 0, pal::iron[2]);
    // Clearing row 1 removes the handle's top texels at (6, 1) and (7, 1), and tines at x 3, 5 and
    // 7 take their place.
    c.hline(3, 7, 1, clear);
    for (int x : {3, 5, 7}) c.set(x, 1, pal::iron[1]);
    c.set(7, 0, pal::iron[3]);
    return c;
}

Canvas wheatBundle() {
    Canvas c(8, 8);
    for (int x : {2, 4, 6}) {
        c.vline(x, 1, 2, pal::wheat[3]);
        // The grain heads of the stalks at x 2 and 4 lean right; the one at x 6 leans left.
        c.set(x + (x == 6 ? -1 : 1), 1, pal::wheat[2]);
        c.vline(x, 3, 7, pal::wheat[1]);
    }
    // A brown band on row 5 ties the three stalks.
    c.hline(2, 6, 5, pal::brown[2]);
    return c;
}

}  // namespace

bool writeItemImages(const std::string& out) {
    // std::map keeps the names sorted, so files are written in name order. Each painter runs only
    // when its turn comes, and assigning the same name twice keeps only the later painter.
    std::map<std::string, std::function<Canvas()>> images;
    const std::pair<const char*, const Ramp*> metals[] = {
        {"iron", &pal::iron},   {"copper", &pal::copper}, {"lead", &pal::lead},   {"tin", &pal::tin},
        {"silver", &pal::silver}, {"nickel", &pal::nickel}, {"gold", &pal::gold}, {"steel", &pal::steel},
        {"brass", &pal::brass}, {"bronze", &pal::bronze}};
    for (auto [m, r] : metals) {
        // The lambda captures the Ramp pointer, which points into pal.
        images[std::string(m) + "Ingot"] = [r] { return icon(ingot, *r); };
        images[std::string(m) + "Dust"] = [r] { return icon(dust, *r); };
    }
    images["uraniumDust"] = [] { return icon(dust, pal::uranium); };
    const std::pair<const char*, const Ramp*> toolHeads[] = {{"stone", &pal::stone},   {"iron", &pal::iron},
                                                             {"copper", &pal::copper}, {"steel", &pal::steel},
                                                             {"diamond", &pal::diamond}};
    for (auto [m, r] : toolHeads) {
        images[std::string(m) + "Pickaxe"] = [r] { return tool(pickaxe, *r); };
        images[std::string(m) + "Axe"] = [r] { return tool(axe, *r); };
    }
    // The plain axe uses the wood ramp for its head as well as its handle.
    images["basicAxe"] = [] { return tool(axe, pal::wood); };
    images["brickHammer"] = [] { return tool(hammer, pal::stone); };
    images["stick"] = stick;
    images["brick"] = [] { return icon(ingot, pal::brick); };
    images["diamond"] = [] { return icon(gem, pal::diamond); };
    images["charcoal"] = [] { return icon(lump, pal::bark); };
    images["coal"] = [] { return icon(lump, pal::coal); };
    images["capsuleSmallTin"] = [] { return capsule(false); };
    images["capsuleLargeTin"] = [] { return capsule(true); };
    images["screwdriver"] = screwdriver;
    images["battery"] = [] { return battery(false); };
    images["chargedBattery"] = [] { return battery(true); };
    images["coil"] = coil;
    images["speedUpgrade"] = [] { return upgrade(true); };
    images["efficiencyUpgrade"] = [] { return upgrade(false); };
    images["electricDrill"] = drill;
    images["rake"] = rake;
    images["wheat"] = wheatBundle;
    for (const auto& [name, paint] : images) {
        const std::string path = out + "/images/" + name + ".png";
        // Each icon is painted just before its write, and the loop stops at the first file that
        // fails.
        if (!paint().writePng(path)) return failedToWrite(path);
    }
    return true;
}
