// The widget images of "assets/images" and the font. Their texel layouts are
// what the widgets cut them by: the button's three 13-row states with 3-texel
// caps, the switch's two 8-row states, the gauges' empty and full halves.
#include <cmath>

#include "Font.h"
#include "Generators.h"
#include "Palette.h"

namespace {

// One 48 x 13 button state: ink border with cut corners, lit top and left
// (or, pressed, lit bottom and right).
void buttonState(Canvas& c, int y, const Ramp& r, bool pressed) {
    // The pressed state swaps which ends of the ramp light the edges and fills with shade 1
    // instead of 2, so it reads as sunk.
    const Rgba top = pressed ? r[0] : r[3], bottom = pressed ? r[3] : r[0];
    // The state covers rows y to y + 12, which makes 13 rows; the fill sits one texel inside the
    // ink on every side.
    c.rect(1, y + 1, 46, 11, pressed ? r[1] : r[2]);
    // The ink rows run over x 1 to 46 and the ink columns over rows y + 1 to y + 11, so the four
    // corner texels stay clear.
    c.hline(1, 46, y, pal::ink);
    c.hline(1, 46, y + 12, pal::ink);
    c.vline(0, y + 1, y + 11, pal::ink);
    c.vline(47, y + 1, y + 11, pal::ink);
    c.hline(1, 46, y + 1, top);
    c.vline(1, y + 1, y + 11, top);
    // The bottom line starts at x 2, so the lit left column keeps its lowest texel.
    c.hline(2, 46, y + 11, bottom);
    c.vline(46, y + 2, y + 11, bottom);
}

Canvas button() {
    // 39 rows are three 13-row states: normal at y 0, hover at 13, and pressed with the hover ramp
    // at 26.
    Canvas c(48, 39);
    buttonState(c, 0, pal::gui, false);
    buttonState(c, 13, pal::guiHover, false);
    buttonState(c, 26, pal::guiHover, true);
    return c;
}

Canvas switchImage() {
    // Two 8-row states are stacked: state 0 has a red track with the knob at x 2, and state 1 a
    // green track with the knob at x 14. Both knob positions, 2 to 12 and 14 to 24, stay inside
    // the track's columns 1 to 25.
    Canvas c(27, 16);
    for (int state = 0; state < 2; ++state) {
        const int y = state * 8;
        const Ramp& track = state ? pal::green : pal::red;
        // The side columns 0 and 26 cover only rows y + 1 to y + 6, which cuts the outline's
        // corners.
        c.rect(1, y, 25, 8, pal::ink);
        c.vline(0, y + 1, y + 6, pal::ink);
        c.vline(26, y + 1, y + 6, pal::ink);
        c.sunk(1, y + 1, 25, 6, track);
        const int knob = state ? 14 : 2;
        c.bevel(knob, y + 1, 11, 6, pal::iron);
        // Two grip lines, at knob + 4 and knob + 6, sit inside the bevel.
        c.vline(knob + 4, y + 2, y + 5, pal::iron[1]);
        c.vline(knob + 6, y + 2, y + 5, pal::iron[1]);
    }
    return c;
}

Canvas infoIcon() {
    Canvas c(8, 8);
    c.pattern(0, 0,
              {".oooooo.", "oaawbbbo", "oabbbbco", "obbwwbco", "obbbwbco", "obbbwbco", "obcwwwco", ".oooooo."},
              "oabcw", {pal::ink, pal::blue[3], pal::blue[2], pal::blue[1], pal::white});
    return c;
}

// An arrow 10 wide and 8 high: the empty state above the full one.
Canvas progress() {
    Canvas c(10, 16);
    const std::vector<std::string> arrow = {
        "......o...", "......oo..", "ooooooo.o.", "o.......oo",
        "o.......oo", "ooooooo.o.", "......oo..", "......o...",
    };
    for (int state = 0; state < 2; ++state) {
        // Both states share the same outline and differ only in the fill painted below.
        c.pattern(0, state * 8, arrow, "o", {pal::ink});
        for (int y = 0; y < 8; ++y) {
            bool in = false;
            for (int x = 0; x < 10; ++x) {
                const bool edge = arrow[y][x] == 'o';
                if (edge) continue;
                // Inside when an outline texel lies to the left and to the right.
                in = arrow[y].find('o') < size_t(x) && arrow[y].rfind('o') > size_t(x);
                // The full state uses green shade 3 on rows 0 to 3 and shade 2 on rows 4 to 7; the
                // empty state uses panel shade 1.
                if (in) c.set(x, state * 8 + y, state ? (y < 4 ? pal::green[3] : pal::green[2]) : pal::panel[1]);
            }
        }
    }
    return c;
}

// A flame 8 wide and 12 high, lit above and unlit below.
Canvas flameStatus() {
    const std::vector<std::string> flame = {
        "...a....", "...aa...", "..abo...", "..abba..", ".abbca..", ".abccba.",
        "abcddcba", "abcddcba", "abcddcba", ".abccba.", "..abba..", "...aa...",
    };
    Canvas c(8, 24);
    // Here 'o' is not ink: the lit flame maps it to fire[1] and the unlit copy to panel[2].
    c.pattern(0, 0, flame, "abcdo", {pal::fire[0], pal::fire[1], pal::fire[2], pal::fire[3], pal::fire[1]});
    c.pattern(0, 12, flame, "abcdo", {pal::panel[1], pal::panel[2], pal::panel[3], pal::iron[1], pal::panel[2]});
    return c;
}

// Four 16 x 16 thermometers, cold to very hot.
Canvas potTemperature() {
    Canvas c(64, 16);
    // Stage s is drawn at x = s * 16.
    const Ramp* stages[4] = {&pal::blue, &pal::yellow, &pal::orange, &pal::red};
    for (int s = 0; s < 4; ++s) {
        const int x0 = s * 16;
        c.rect(x0 + 6, 1, 4, 11, pal::ink);
        c.rect(x0 + 5, 10, 6, 5, pal::ink);
        c.rect(x0 + 4, 11, 8, 3, pal::ink);
        c.rect(x0 + 7, 2, 2, 9, pal::white);
        c.rect(x0 + 5, 11, 6, 3, (*stages[s])[2]);
        c.rect(x0 + 6, 10, 4, 5, (*stages[s])[2]);
        // level = 9 - 2s, so the column starts at row 10 for s = 0 (two rows) and at row 4 for s =
        // 3 (eight rows); each stage raises the liquid by two rows.
        const int level = 9 - s * 2;
        c.rect(x0 + 7, 1 + level, 2, 11 - level, (*stages[s])[3]);
        c.set(x0 + 6, 11, (*stages[s])[3]);
        // s + 1 white ticks beside the tube, at rows 9, 7, 5 and 3.
        for (int t = 0; t <= s; ++t) c.hline(x0 + 11, x0 + 12, 9 - t * 2, pal::white);
    }
    return c;
}

Canvas downArrow() {
    Canvas c(8, 10);
    c.pattern(0, 0,
              {"..oooo..", "..oabo..", "..oabo..", "..oabo..", "oooabooo", "oaaabbco", ".oabbco.", "..obco..",
               "...oo...", "........"},
              "oabc", {pal::ink, pal::iron[3], pal::iron[2], pal::iron[1]});
    return c;
}

Canvas cursor() {
    Canvas c(7, 11);
    c.pattern(0, 0,
              {"o......", "oo.....", "owo....", "owwo...", "owwwo..", "owwwwo.", "owwwwwo", "owwoooo", "owo....",
               "oo.....", "o......"},
              "ow", {pal::ink, pal::white});
    return c;
}

Canvas crosshair() {
    Canvas c(5, 5);
    // Partly transparent with alpha 220. The lines cross at (2, 2), which is painted twice in the
    // same colour.
    const Rgba w{244, 244, 236, 220};
    c.hline(0, 4, 2, w);
    c.vline(2, 0, 4, w);
    return c;
}

Canvas flaskIcon() {
    Canvas c(8, 8);
    c.pattern(0, 0, {"..oooo..", "...ao...", "...ao...", "..oabo..", ".oabbco.", "oggggggo", "ogGGGGgo", ".oooooo."},
              "oabcgG", {pal::ink, pal::glass[3], pal::glass[2], pal::glass[1], pal::green[3], pal::green[2]});
    return c;
}

Canvas bookIcon() {
    Canvas c(8, 8);
    c.pattern(0, 0, {"oooooooo", "orrrrwwo", "orrrrwwo", "orrrrwwo", "orrrrwwo", "orrrrwwo", "oRRRRooo", "oooooo.."},
              "orRw", {pal::ink, pal::red[2], pal::red[1], pal::marble[2]});
    c.hline(2, 3, 2, pal::gold[3]);
    return c;
}

Canvas tableIcon() {
    Canvas c(8, 8);
    c.pattern(0, 0, {"oooooooo", "obbbbbbo", "obwbbwbo", "obbwwbbo", "obbwwbbo", "obwbbwbo", "obbbbbbo", "oooooooo"},
              "obw", {pal::ink, pal::blue[2], pal::white});
    return c;
}

Canvas distiller() {
    Canvas c(12, 16);
    c.rect(4, 0, 4, 10, pal::ink);
    c.rect(5, 1, 2, 9, pal::glass[2]);
    c.vline(5, 1, 9, pal::glass[3]);
    // Bands at rows 2, 5 and 8 of the glass column.
    for (int y = 2; y < 9; y += 3) c.hline(5, 6, y, pal::steel[1]);
    c.rect(1, 9, 10, 6, pal::ink);
    c.rect(2, 10, 8, 4, pal::steel[2]);
    c.hline(2, 9, 10, pal::steel[3]);
    c.hline(2, 9, 13, pal::steel[0]);
    c.rect(3, 15, 6, 1, pal::fire[2]);
    c.set(5, 15, pal::fire[3]);
    // A pipe runs right from the column at row 3, then down x 10 to row 7, where one petrol drop
    // sits at (11, 7).
    c.hline(7, 10, 3, pal::ink);
    c.vline(10, 3, 7, pal::ink);
    c.set(11, 7, pal::petrol[2]);
    return c;
}

// The title picture: a copper kettle over a small flame.
Canvas hello() {
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // An ellipse centred on (31.5, 36) with radii 20 across and 16 down; d is at most 1
            // inside it.
            const float dx = (float(x) - 31.5f) / 20.0f, dy = (float(y) - 36.0f) / 16.0f;
            const float d = dx * dx + dy * dy;
            // The y limits flatten the top. The ring between d 1 and 1.18, from row 21 down,
            // becomes the ink outline.
            if (d <= 1.0f && y >= 22) {
                // For texel (19, 26), dx = dy = -0.625 gives light 0.875, so shade 3; texels to
                // the lower right get negative light and darker shades.
                const float light = -(dx * 0.6f + dy * 0.8f);  // from the top left
                const int shade = light > 0.45f ? 3 : light > 0.0f ? 2 : light > -0.5f ? 1 : 0;
                c.set(x, y, pal::copper[shade]);
            } else if (d <= 1.18f && y >= 21) {
                c.set(x, y, pal::ink);
            }
        }
    }
    c.rect(22, 18, 20, 4, pal::ink);
    c.rect(23, 19, 18, 3, pal::copper[2]);
    c.hline(23, 40, 19, pal::copper[3]);
    c.rect(29, 14, 6, 4, pal::ink);
    c.rect(30, 15, 4, 3, pal::wood[2]);
    // Handle over the top.
    for (int x = 18; x <= 45; ++x) {
        const float t = (float(x) - 31.5f) / 14.0f;
        // A parabola: at x 18, t is about -0.96, which gives row 18; near x 31 and 32 it gives row
        // 12, so the handle arches up to the middle.
        const int y = int(std::lround(12.0f + 6.0f * t * t));
        c.set(x, y, pal::ink);
        c.set(x, y + 1, pal::wood[1]);
    }
    // Spout to the right.
    for (int i = 0; i < 9; ++i) {
        // 3 x 3 ink blocks step up one row per column, from (50, 36) to (58, 28), each with a
        // copper texel inside.
        c.rect(50 + i, 36 - i, 3, 3, pal::ink);
        c.rect(51 + i, 37 - i, 1, 1, pal::copper[1]);
    }
    // Steam.
    for (int i = 0; i < 3; ++i) c.set(60 + (i % 2), 24 - i * 3, pal::marble[3]);
    // Flame.
    c.pattern(26, 53, {"..a..a..a...", ".aba.aba.ab.", "abcbabcbabca", "bcdcbcdcbcdb"}, "abcd",
              {pal::fire[0], pal::fire[1], pal::fire[2], pal::fire[3]});
    c.rect(20, 57, 24, 3, pal::stone[1]);
    c.hline(20, 43, 57, pal::stone[3]);
    return c;
}

}  // namespace

bool writeGuiImages(const std::string& out) {
    // All canvases are painted before the first write, and each name becomes the file name under
    // out + "/images/".
    const std::pair<const char*, Canvas> images[] = {
        {"hello", hello()},
        {"button", button()},
        {"crosshair", crosshair()},
        {"fntGenericText", paintFont()},
        {"cursor", cursor()},
        {"progress", progress()},
        {"flameStatus", flameStatus()},
        {"potTemperature", potTemperature()},
        {"downArrow", downArrow()},
        {"switchUI", switchImage()},
        {"chemicalReactorChamberIcon", flaskIcon()},
        {"recipeBookIcon", bookIcon()},
        {"infoIcon", infoIcon()},
        {"engineeringTableIcon", tableIcon()},
        {"distiller", distiller()},
    };
    for (const auto& [name, canvas] : images) {
        const std::string path = out + "/images/" + name + ".png";
        // Stops at the first failure; files already written stay on disk.
        if (!canvas.writePng(path)) return failedToWrite(path);
    }
    return true;
}
