/*
 * Paints 8 by 8 block textures procedurally. Each helper fills a colour canvas from a four-shade
 * ramp, using hashAt and hashText of a name or a fixed number for seeds, and may add a normal map,
 * a lightmap or a specular map. Normal maps come from small height fields, lightmaps copy chosen
 * colour texels, and specular maps keep their strength in the green channel. paintBlockTile looks
 * up a name in a table of painters that is built once, on its first call, and runs the painter
 * anew each time; unknown names give nullopt.
 */
#include "BlockTiles.h"

#include <cmath>
#include <functional>
#include <map>

#include "Palette.h"

namespace {

// Edge length of every tile in texels; the fixed coordinates 0..7 used throughout assume it is 8.
constexpr int S = 8;

// Scatters the four shades of a ramp, weighted towards the middle ones.
void speckle(Canvas& c, const Ramp& ramp, uint32_t seed, int dark = 14, int mid = 44, int light = 84) {
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // n is 0..99, so with the defaults about 14 % of texels get shade 0, 30 % shade 1, 40
            // % shade 2 and 16 % shade 3.
            const int n = int(hashAt(seed, x, y) % 100);
            c.set(x, y, ramp[n < dark ? 0 : n < mid ? 1 : n < light ? 2 : 3]);
        }
    }
}

Canvas speckled(const Ramp& ramp, uint32_t seed) {
    Canvas c(S, S);
    speckle(c, ramp, seed);
    return c;
}

// A normal map from a height field (one value per texel, 0..1), lit from
// the top left like the colours.
Canvas normalsFrom(const float (&height)[S][S], float strength) {
    Canvas n(S, S);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Central differences, clamped at the borders: at x = 0 this becomes height[y][1] -
            // height[y][0], a one-sided difference.
            const float dx = height[y][std::min(x + 1, S - 1)] - height[y][std::max(x - 1, 0)];
            const float dy = height[std::min(y + 1, S - 1)][x] - height[std::max(y - 1, 0)][x];
            // The normal leans away from rising height, and strength scales the lean before the
            // vector is normalised.
            float nx = -dx * strength, ny = -dy * strength, nz = 1.0f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len, ny /= len, nz /= len;
            // Maps -1..1 onto 0..255: -1 gives 0, 0 gives lround(127.5) = 128 and 1 gives 255, so
            // a flat texel encodes as (128, 128, 255).
            auto enc = [](float v) { return uint8_t(std::lround(127.5f + v * 127.5f)); };
            n.set(x, y, {enc(nx), enc(ny), enc(nz), 255});
        }
    }
    return n;
}

Canvas flat(Rgba c) { return Canvas(S, S, c); }
// Specular strength lives in the green channel only; red and blue stay 0 and alpha 255.
Rgba shine(uint8_t g) { return {0, g, 0, 255}; }

// Where a tile glows: every texel of `colour` that `glows` picks gives its
// own colour as light, the rest gives none.
Canvas glowOf(const Canvas& colour, const std::function<bool(int, int, Rgba)>& glows) {
    // Starts opaque black, so texels the predicate rejects give no light.
    Canvas lm(S, S, {0, 0, 0, 255});
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            if (glows(x, y, colour.get(x, y))) {
                const Rgba c = colour.get(x, y);
                // Alpha is forced to 255 whatever the colour texel's alpha was.
                lm.set(x, y, {c.r, c.g, c.b, 255});
            }
    return lm;
}

// The speckle is seeded by the name alone, so two tiles with the same name share the same pattern
// even with different ramps. A natural tile has no extra maps.
BlockTile natural(const Ramp& ramp, const std::string& name) { return {speckled(ramp, hashText(name)), {}, {}, {}}; }

BlockTile ore(const Ramp& rock, const Ramp& vein, const std::string& name) {
    BlockTile t = natural(rock, name);
    // Adding 7 makes the lump jitter come from a seed other than the rock speckle's.
    const uint32_t seed = hashText(name) + 7;
    // Three small lumps, each lit on its top-left texel.
    const int spots[3][2] = {{1, 1}, {5, 2}, {2, 5}};
    for (int i = 0; i < 3; ++i) {
        // Each lump shifts by 0 or 1 on each axis; its 2 x 2 footprint then reaches at most x = 5
        // + 1 + 1 = 7, so it stays inside the tile.
        const int x = spots[i][0] + int(hashAt(seed, i, 0) % 2), y = spots[i][1] + int(hashAt(seed, i, 1) % 2);
        t.colour.set(x, y, vein[3]);
        t.colour.set(x + 1, y, vein[2]);
        t.colour.set(x, y + 1, vein[1]);
        t.colour.set(x + 1, y + 1, vein[0]);
    }
    t.specular = flat(shine(0));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            for (int k = 0; k < 4; ++k)
                if (t.colour.get(x, y) == vein[k]) t.specular->set(x, y, shine(110));
    return t;
}

// A block of refined metal: a raised plate with four rivets and some shine.
BlockTile metalBlock(const Ramp& m) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    t.colour.bevel(0, 0, S, S, m);
    // Inside the bevel a 4 x 4 plate at (2, 2), lit along its top row and shaded along its bottom
    // row.
    t.colour.rect(2, 2, 4, 4, m[2]);
    t.colour.hline(2, 5, 2, m[3]);
    t.colour.hline(2, 5, 5, m[1]);
    for (int p : {1, 6}) {
        t.colour.set(p, 1, m[3]);
        t.colour.set(p, 6, m[1]);
    }
    // These two overwrite the loop's rivets, so both left rivets end light (m[3]) and both right
    // rivets end dark (m[1]).
    t.colour.set(1, 6, m[3]);
    t.colour.set(6, 1, m[1]);
    t.specular = flat(shine(170));
    float h[S][S];
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) h[y][x] = (x == 0 || y == 0 || x == S - 1 || y == S - 1) ? 0.3f : 1.0f;
    t.normal = normalsFrom(h, 1.2f);
    return t;
}

// A cut gem block: four facets meeting in the middle.
BlockTile gemBlock(const Ramp& g) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Facets meet at (3, 3); texels where |dy| >= |dx|, ties included, take the top (3) or
            // bottom (0) shade, and the rest take left (2) or right (1). E.g. (0, 1): dx = -3, dy
            // = -2 gives left, shade 2.
            const int dx = x - 3, dy = y - 3;
            int shade;
            if (std::abs(dx) <= std::abs(dy)) shade = dy < 0 ? 3 : 0;
            else shade = dx < 0 ? 2 : 1;
            // The 3 x 3 square x, y = 3..5 is overwritten with shade 2 as a flat table, before the
            // two highlight texels go on top.
            if (std::abs(dx - 1) <= 1 && std::abs(dy - 1) <= 1) shade = 2;
            t.colour.set(x, y, g[shade]);
        }
    }
    t.colour.set(2, 2, g[3]);
    t.colour.set(3, 2, pal::white);
    t.specular = flat(shine(230));
    return t;
}

// Bricks of four by three texels with one row of mortar, courses offset.
BlockTile bricks(const Ramp& b, const Ramp& m, const std::string& name, int jointA = 3, int jointB = 1) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    float h[S][S];
    const uint32_t seed = hashText(name);
    for (int y = 0; y < S; ++y) {
        const int row = y % 4;
        // Courses are four texels tall; rows 3 and 7 are mortar, and the vertical joint is jointA
        // in rows 0..3 and jointB in rows 4..7. With 3 and 1, the joints are x = 3, 7 and then x =
        // 1, 5.
        const int joint = (y / 4) % 2 ? jointB : jointA;
        for (int x = 0; x < S; ++x) {
            const bool mortarTexel = row == 3 || x % 4 == joint;
            h[y][x] = mortarTexel ? 0.0f : 1.0f;
            if (mortarTexel) {
                t.colour.set(x, y, m[row == 3 ? 1 : 2]);
                continue;
            }
            int shade = 2;
            if (row == 0) shade = 3;
            else if (row == 2) shade = 1;
            // Brick texels on either side of a joint get one shade lighter, except in the top row,
            // which is already shade 3.
            if ((x + 1) % 4 == joint || (x % 4 == (joint + 1) % 4)) shade = std::min(3, shade + (row == 0 ? 0 : 1));
            // About one brick texel in nine drops one shade.
            if (hashAt(seed, x, y) % 9 == 0) shade = std::max(0, shade - 1);
            t.colour.set(x, y, b[shade]);
        }
    }
    t.normal = normalsFrom(h, 1.0f);
    return t;
}

BlockTile planks() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    float h[S][S];
    // The seam between boards is at x = 5 in the top board (rows 0..3) and x = 2 in the bottom
    // board.
    const int seam[2] = {5, 2};
    for (int y = 0; y < S; ++y) {
        const int row = y % 4, board = y / 4;
        for (int x = 0; x < S; ++x) {
            int shade = row == 0 ? 3 : row == 3 ? 0 : 2;
            // Grain marks in row 2 where (x + 3 * board) % 5 == 1: x = 1 and 6 in board 0, and x =
            // 3 in board 1.
            if (row == 2 && (x + board * 3) % 5 == 1) shade = 1;
            // A dark seam column with a lit column to its right; row 3 keeps its own dark shade.
            if (x == seam[board] && row != 3) shade = 0;
            if (x == seam[board] + 1 && row != 3) shade = 3;
            t.colour.set(x, y, pal::wood[shade]);
            h[y][x] = (row == 3 || x == seam[board]) ? 0.0f : 1.0f;
        }
    }
    t.normal = normalsFrom(h, 0.8f);
    return t;
}

BlockTile logSide(const Ramp& b, uint32_t seed, bool birchMarks) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Vertical bark stripes with period 3 and shades 1, 2, 3; about a third of the darkest
            // stripe's texels fall to shade 0.
            int shade = (x % 3 == 0) ? 1 : (x % 3 == 1 ? 2 : 3);
            if (x % 3 == 0 && hashAt(seed, x, y) % 3 == 0) shade = 0;
            // The right column is one shade darker, e.g. x = 7 (7 % 3 = 1) goes from shade 2 to 1.
            if (x == S - 1) shade = std::max(0, shade - 1);
            t.colour.set(x, y, b[shade]);
        }
    }
    if (birchMarks) {
        // Birch marks sit at fixed places, independent of the seed.
        t.colour.hline(1, 3, 2, pal::ink);
        t.colour.hline(5, 6, 5, pal::ink);
        t.colour.set(2, 6, pal::coal[1]);
    }
    return t;
}

BlockTile logTop(const Ramp& b, const Ramp& inner) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // |2x - 7| is odd, 1..7, so halving gives 0..3: x = 0 lies on ring 3 and x = 3 or 4 on
            // ring 0, the central 2 x 2.
            const int ring = std::max(std::abs(2 * x - 7), std::abs(2 * y - 7)) / 2;  // 0 middle .. 3 edge
            // The outer ring is bark in a checker of b[1] and b[2]; ring 1 takes inner[1] and ring
            // 2 inner[2], and ring 0 is then overwritten with inner[3].
            Rgba c = ring == 3 ? b[(x + y) % 2 ? 1 : 2] : inner[ring % 2 ? 1 : 2];
            if (ring == 0) c = inner[3];
            t.colour.set(x, y, c);
        }
    }
    return t;
}

BlockTile grassTop() { return natural(pal::grass, "grassTop"); }

BlockTile grassSide() {
    BlockTile t = natural(pal::dirt, "grassSide");
    const uint32_t seed = hashText("grassSide");
    for (int x = 0; x < S; ++x) {
        // Each column gets 2 or 3 grass rows; y = 99 lies outside the 0..7 rows used by the
        // speckle, so this hash is separate from the dirt pattern.
        const int depth = 2 + int(hashAt(seed, x, 99) % 2);
        // The top grass row is shade 3 and the lowest is shade 1, with shade 2 between; a depth of
        // 2 has no middle row.
        for (int y = 0; y < depth; ++y) t.colour.set(x, y, pal::grass[y == 0 ? 3 : y == depth - 1 ? 1 : 2]);
    }
    return t;
}

BlockTile leaves() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    const uint32_t seed = hashText("leaves");
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            const int n = int(hashAt(seed, x, y) % 100);
            if (n < 12) continue;  // a gap to see through
            // Texels with x + y < 6, the upper-left corner, get one shade lighter; otherwise n =
            // 12..39 gives shade 0, 40..69 shade 1 and 70..99 shade 2.
            const int bias = (x + y < 6) ? 1 : 0;
            t.colour.set(x, y, pal::leaf[std::min(3, (n < 40 ? 0 : n < 70 ? 1 : 2) + bias)]);
        }
    }
    return t;
}

BlockTile glass() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // A lit top and left edge, a dark bottom and right edge, and a diagonal glint from (2, 4) to
    // (4, 2); the inside is left unset.
    t.colour.hline(0, 7, 0, pal::glass[3]);
    t.colour.vline(0, 0, 7, pal::glass[3]);
    t.colour.hline(1, 7, 7, pal::glass[1]);
    t.colour.vline(7, 1, 7, pal::glass[1]);
    t.colour.set(2, 4, pal::glass[3]);
    t.colour.set(3, 3, pal::glass[3]);
    t.colour.set(4, 2, pal::glass[3]);
    t.colour.set(3, 5, pal::glass[2]);
    t.specular = flat(shine(220));
    return t;
}

BlockTile woolTile() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) t.colour.set(x, y, pal::wool[((x + y) % 2) ? 2 : ((x / 2 + y) % 3 ? 1 : 3)]);
    return t;
}

// The shine parameter hides the shine() helper, hence the ::shine call below.
BlockTile fluid(const Ramp& r, const std::string& name, int shine) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    const uint32_t seed = hashText(name);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // Diagonal bands along x + 2y modulo 7: residue 0 is shade 3, residue 1 shade 2, the
            // rest shade 1; about one texel in eleven is then set to shade 0.
            int shade = ((x + 2 * y) % 7 == 0) ? 3 : ((x + 2 * y) % 7 == 1 ? 2 : 1);
            if (hashAt(seed, x, y) % 11 == 0) shade = 0;
            t.colour.set(x, y, r[shade]);
        }
    }
    t.specular = flat(::shine(uint8_t(shine)));
    return t;
}

BlockTile sandTile() { return natural(pal::sand, "sand"); }

// The machine housing shared by every machine face: a dark frame with bolts.
Canvas housing(const Ramp& body = pal::machine) {
    Canvas c(S, S);
    c.bevel(0, 0, S, S, body);
    c.set(1, 1, body[3]);
    c.set(6, 1, body[3]);
    c.set(1, 6, body[1]);
    c.set(6, 6, body[1]);
    return c;
}

BlockTile machineFace(const Canvas& face, bool metal = true) {
    BlockTile t{face, {}, {}, {}};
    // Only metal faces get a specular map, at strength 90.
    if (metal) t.specular = flat(shine(90));
    return t;
}

// A wire socket: a copper ring with a coloured mark; `in` draws an arrow
// pointing into the face, otherwise one pointing out.
void socket(Canvas& c, bool in) {
    // The ring covers x, y = 2..5. The mark is the diagonal (3, 3) and (4, 4) plus (4, 3) for an
    // input, red, or (3, 4) for an output, green.
    c.sunk(2, 2, 4, 4, pal::copper);
    const Rgba mark = in ? pal::red[3] : pal::green[3];
    c.set(3, 3, mark);
    c.set(4, 4, mark);
    c.set(in ? 4 : 3, in ? 3 : 4, mark);
}

void pipePort(Canvas& c, bool in) {
    // A steel ring with a dark 2 x 2 centre; one texel of it becomes blue at (3, 3) for an input
    // or orange at (4, 3) for an output.
    c.sunk(2, 2, 4, 4, pal::steel);
    c.rect(3, 3, 2, 2, pal::ink);
    c.set(in ? 3 : 4, 3, in ? pal::blue[3] : pal::orange[3]);
}

// A furnace-style opening; lit, it glows.
BlockTile hatch(bool lit, const Ramp& body = pal::machine) {
    Canvas c = housing(body);
    // The opening is 4 wide and 3 tall at (2, 3). When lit, fire fills its rows 3..5, with the
    // darkest fire shade along row 5.
    c.sunk(2, 3, 4, 3, pal::panel);
    if (lit) {
        c.hline(3, 4, 4, pal::fire[3]);
        c.set(3, 3, pal::fire[1]);
        c.set(4, 3, pal::fire[2]);
        c.hline(2, 5, 5, pal::fire[0]);
    }
    // A lit strip on row 1 across x = 2..5, between the top bolts.
    c.hline(2, 5, 1, body[3]);
    BlockTile t = machineFace(c);
    // Glow is chosen by colour: any texel, housing included, with red above 170 and green below
    // 240 lights up, so which texels glow follows the palette.
    if (lit) t.lightmap = glowOf(c, [](int, int, Rgba p) { return p.r > 170 && p.g < 240; });
    return t;
}

BlockTile lamp(const Ramp& r, bool on) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    t.colour.bevel(0, 0, S, S, pal::steel);
    const Ramp glassR = r;
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) t.colour.set(x, y, on ? glassR[(x + y < 6) ? 3 : 2] : glassR[(x + y < 6) ? 1 : 0]);
    t.colour.set(2, 2, on ? pal::white : glassR[2]);
    // Only the inner 6 x 6 glows; the steel frame does not.
    if (on) t.lightmap = glowOf(t.colour, [](int x, int y, Rgba) { return x > 0 && y > 0 && x < 7 && y < 7; });
    t.specular = flat(shine(120));
    return t;
}

BlockTile casing(const Ramp& m, int connector) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    t.colour.bevel(0, 0, S, S, m);
    t.colour.hline(1, 6, 3, m[1]);
    t.colour.hline(1, 6, 4, m[3]);
    for (int p : {1, 6}) {
        t.colour.set(p, 1, m[1]);
        t.colour.set(p, 6, m[1]);
    }
    // connector 0 draws no socket, 1 draws an input socket and 2 an output socket.
    if (connector) socket(t.colour, connector == 1);
    t.specular = flat(shine(80));
    return t;
}

// A pot wall by heat stage (0 to 3) and fire under it.
BlockTile potWall(const Ramp& m, int stage) {
    // Bits 0..1 of stage give heat 0..3 and bit 2 gives fire, so the eight stages cover every mix;
    // e.g. stage 6 is heat 2 with fire.
    const int heat = stage & 3;
    const bool burning = stage & 4;
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            int shade = x == 0 ? 3 : x == S - 1 ? 0 : ((x + y) % 5 == 0 ? 1 : 2);
            if (y == 0) shade = 3;
            Rgba c = m[shade];
            const int glowRows = heat * 2;  // the wall glows up from the bottom as it heats
            // The bottom heat * 2 rows move towards red by 0.25 + 0.15 * heat; e.g. heat 2 tints
            // rows 4..7 by 0.55.
            if (y >= S - glowRows) c = mix(c, pal::red[3], 0.25f + 0.15f * float(heat));
            t.colour.set(x, y, c);
        }
    }
    if (burning) {
        // The row where the flame starts in each column; fire fills from there to the bottom, with
        // shade 3 at the tip and shade 1 on the last row.
        const int tips[S] = {6, 5, 6, 4, 5, 6, 5, 6};
        for (int x = 0; x < S; ++x)
            for (int y = tips[x]; y < S; ++y) t.colour.set(x, y, pal::fire[y == tips[x] ? 3 : (y == S - 1 ? 1 : 2)]);
    }
    if (heat || burning)
        t.lightmap = glowOf(t.colour, [heat](int, int y, Rgba p) { return (p.r > 200 && p.g > 90) || y >= S - heat * 2; });
    return t;
}

BlockTile potTop(const Ramp& m) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // A sunk rim over the whole tile, then a dark interior with a black top row.
    t.colour.sunk(0, 0, S, S, m);
    t.colour.rect(1, 1, 6, 6, pal::panel[0]);
    t.colour.hline(1, 6, 1, pal::black);
    return t;
}

BlockTile barrel(const Ramp& staves, const Ramp& band, int part) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // part 1 is the side; 0 (a lid with a bung) and 2 (a bottom) share the round face.
    if (part == 1) {  // side
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) t.colour.set(x, y, staves[x % 3 == 2 ? 1 : (x % 3 == 0 ? 3 : 2)]);
        // Two hoops on rows 1 and 6, lit at their left end and shaded at their right end.
        for (int y : {1, 6}) {
            t.colour.hline(0, 7, y, band[2]);
            t.colour.set(0, y, band[3]);
            t.colour.set(7, y, band[0]);
        }
    } else {  // lid and bottom
        t.colour.fill(staves[2]);
        for (int y = 0; y < S; ++y) t.colour.set(3, y, staves[1]);
        t.colour.set(4, 2, staves[3]);
        t.colour.hline(0, 7, 0, band[3]);
        t.colour.hline(0, 7, 7, band[0]);
        t.colour.vline(0, 0, 7, band[3]);
        t.colour.vline(7, 0, 7, band[0]);
        if (part == 0) t.colour.rect(5, 5, 1, 1, pal::ink);  // the bung
    }
    return t;
}

BlockTile crate(bool top) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    t.colour.fill(pal::wood[2]);
    t.colour.hline(0, 7, 0, pal::wood[3]);
    t.colour.vline(0, 0, 7, pal::wood[3]);
    t.colour.hline(0, 7, 7, pal::wood[0]);
    t.colour.vline(7, 0, 7, pal::wood[0]);
    // The top has a crossbar over rows 3 and 4; the side has a brace from (1, 1) to (6, 6) with a
    // lit line just right of it.
    if (top) {
        t.colour.hline(1, 6, 3, pal::wood[1]);
        t.colour.hline(1, 6, 4, pal::wood[3]);
    } else {
        for (int i = 1; i < 7; ++i) t.colour.set(i, i, pal::wood[1]);
        for (int i = 1; i < 6; ++i) t.colour.set(i + 1, i, pal::wood[3]);
    }
    return t;
}

// A small icon of stairs cut from a material.
BlockTile stairsIcon(const BlockTile& material) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // Texels of the top-left 4 x 4 quadrant stay unset, so the icon's outline is a step.
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            if (y >= 4 || x >= 4) t.colour.set(x, y, material.colour.get(x, y));
    // Each tread edge is the material's own texel at its start, mixed with white by 0.3.
    t.colour.hline(0, 3, 4, mix(material.colour.get(0, 4), pal::white, 0.3f));
    t.colour.hline(4, 7, 0, mix(material.colour.get(4, 0), pal::white, 0.3f));
    return t;
}

BlockTile mushroomPart(const Ramp& cap, int part) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // part 0 is the side, 1 the underside and anything else the cap.
    if (part == 0) {  // side: the cap's rim over a stem
        t.colour.rect(0, 0, 8, 3, cap[2]);
        t.colour.hline(0, 7, 0, cap[3]);
        t.colour.hline(0, 7, 2, cap[1]);
        t.colour.rect(3, 3, 2, 5, pal::mushroom[2]);
        t.colour.vline(3, 3, 7, pal::mushroom[3]);
    } else if (part == 1) {  // bottom: gills
        t.colour.fill(pal::mushroom[1]);
        for (int x = 0; x < S; x += 2) t.colour.vline(x, 0, 7, pal::mushroom[0]);
        t.colour.rect(3, 3, 2, 2, pal::mushroom[3]);
    } else {  // top: the cap
        t.colour.fill(cap[2]);
        t.colour.rect(0, 0, 8, 2, cap[3]);
        t.colour.rect(0, 6, 8, 2, cap[1]);
        // Spots depend on the cap's shade 2 matching pal::red[2], a colour comparison, so among
        // the shown painters only the agaric gets them.
        if (cap[2] == pal::red[2]) {
            t.colour.set(2, 3, pal::white);
            t.colour.set(5, 2, pal::white);
            t.colour.set(4, 5, pal::white);
        }
    }
    return t;
}

BlockTile wheatStage(int stage) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // Stage 0 is 3 texels tall, stage 1 is 5 and any other stage is 7, but only stage 2 gets the
    // ripe colours and heads; column 4 is one texel shorter.
    const int height = stage == 0 ? 3 : stage == 1 ? 5 : 7;
    const Ramp& stem = stage == 2 ? pal::wheat : pal::plantGreen;
    for (int x : {1, 3, 4, 6}) {
        const int h = height - (x == 4 ? 1 : 0);
        // Stalks stand on the bottom row; x = 1 and 3 take shade 2 and x = 4 and 6 shade 1.
        t.colour.vline(x, S - h, S - 1, stem[x % 2 ? 2 : 1]);
        if (stage == 2) {
            t.colour.set(x, S - h, pal::wheat[3]);
            t.colour.set(x, S - h + 1, pal::wheat[2]);
        }
    }
    return t;
}

BlockTile deadWheat() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // Odd columns start at row 5 and even ones at row 4, so only x = 6 reaches row 4.
    for (int x : {1, 3, 5, 6}) t.colour.vline(x, 4 + x % 2, 7, pal::dirt[x % 2 ? 1 : 2]);
    t.colour.set(2, 4, pal::dirt[3]);
    return t;
}

BlockTile seedsIcon() {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    const int seeds[5][2] = {{2, 3}, {4, 2}, {5, 4}, {3, 5}, {1, 5}};
    for (auto& s : seeds) {
        t.colour.set(s[0], s[1], pal::wheat[3]);
        t.colour.set(s[0] + 1, s[1], pal::wheat[1]);
        // Each seed is an L of three texels: light, a mid shade to the right and a dark one below;
        // the largest seeds reach (6, 6), inside the tile.
        t.colour.set(s[0], s[1] + 1, pal::wheat[0]);
    }
    return t;
}

// Farmland: tilled rows darkened by water (0 to 3) and dotted with
// fertile crumbs (0 to 3).
BlockTile farmland(int water, int fertility, bool side) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    // water 0..3 becomes 0..1; the top is blended towards a water-tinted dark dirt by wet * 0.7,
    // so water 3 blends by 0.7 and water 0 not at all.
    const float wet = float(water) / 3.0f;
    const uint32_t seed = hashText("farmland");
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            // The top has furrows repeating every three rows; the side is flat shade 1 under a
            // shade 2 top row, then halved towards dirt[0].
            int shade = side ? (y == 0 ? 2 : 1) : (y % 3 == 0 ? 3 : (y % 3 == 1 ? 2 : 1));
            if (hashAt(seed, x, y) % 7 == 0) shade = 0;
            Rgba c = pal::dirt[shade];
            if (side) c = mix(c, pal::dirt[0], 0.5f);
            else c = mix(c, mix(pal::dirt[0], pal::water[0], 0.25f), wet * 0.7f);
            t.colour.set(x, y, c);
        }
    }
    const int crumbs[3][2] = {{1, 2}, {5, 5}, {6, 1}};
    // fertility sets how many of the three crumb spots are drawn; on the side they move down two
    // rows.
    for (int i = 0; i < fertility; ++i) t.colour.set(crumbs[i][0], crumbs[i][1] + (side ? 2 : 0), pal::green[3]);
    return t;
}

BlockTile tulip(bool top) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    if (top) {
        // Each letter in the rows takes the colour at the same place in the key string, drawn from
        // the given corner.
        t.colour.pattern(1, 1, {".a.a.", "aabaa", "abbba", ".bcb.", "..c.."}, "abc",
                         {pal::red[3], pal::red[2], pal::red[0]});
        t.colour.set(3, 6, pal::plantGreen[1]);
    } else {
        t.colour.pattern(2, 0, {"a.a.", "abba", "abba", ".bb."}, "ab", {pal::red[3], pal::red[1]});
        t.colour.vline(3, 4, 7, pal::plantGreen[2]);
        t.colour.set(2, 5, pal::plantGreen[3]);
        t.colour.set(4, 6, pal::plantGreen[1]);
    }
    return t;
}

BlockTile torchTile(bool top) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    if (top) {
        t.colour.rect(2, 2, 4, 4, pal::fire[1]);
        t.colour.rect(3, 3, 2, 2, pal::fire[3]);
    } else {
        t.colour.rect(3, 3, 2, 5, pal::wood[1]);
        t.colour.vline(3, 3, 7, pal::wood[3]);
        t.colour.rect(3, 0, 2, 3, pal::fire[2]);
        t.colour.set(3, 0, pal::fire[3]);
        t.colour.set(4, 2, pal::fire[1]);
    }
    // Glows where red is above 200 and alpha is nonzero, so unset texels stay dark.
    t.lightmap = glowOf(t.colour, [](int, int, Rgba p) { return p.r > 200 && p.a; });
    return t;
}

BlockTile cactusTile(bool top) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    if (top) {
        t.colour.fill(pal::cactus[2]);
        t.colour.hline(0, 7, 0, pal::cactus[3]);
        t.colour.rect(3, 3, 2, 2, pal::cactus[1]);
        t.colour.set(1, 1, pal::sand[3]);
        t.colour.set(6, 5, pal::sand[3]);
    } else {
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) t.colour.set(x, y, pal::cactus[x % 3 == 0 ? 1 : (x % 3 == 1 ? 3 : 2)]);
        // Spines at rows 1, 4 and 7, at x = 2 for odd rows and x = 5 for row 4.
        for (int y = 1; y < S; y += 3) t.colour.set(y % 2 ? 2 : 5, y, pal::sand[3]);
    }
    return t;
}

BlockTile blob(bool front) {
    BlockTile t{Canvas(S, S), {}, {}, {}};
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // d is twice the distance in steps from the tile centre (3.5, 3.5), from 2 to 14;
            // below 6 is the white core, below 10 the middle ring.
            const int d = std::abs(2 * x - 7) + std::abs(2 * y - 7);
            t.colour.set(x, y, d < 6 ? pal::white : d < 10 ? pal::marble[3] : pal::marble[1]);
        }
    if (front) {
        t.colour.set(2, 3, pal::ink);
        t.colour.set(5, 3, pal::ink);
        t.colour.hline(3, 4, 5, pal::ink);
    }
    t.lightmap = glowOf(t.colour, [](int, int, Rgba p) { return p.r > 200; });
    return t;
}

}  // namespace

std::optional<BlockTile> paintBlockTile(const std::string& name) {
    using Painter = std::function<BlockTile()>;
    // The table is built on the first call by the immediately called lambda and kept for all later
    // calls.
    static const std::map<std::string, Painter> painters = [] {
        std::map<std::string, Painter> p;
        // The painter keeps the literal and the ramp by address, and reads them only when it runs.
        auto nat = [&](const char* n, const Ramp& r) { p[n] = [n, &r] { return natural(r, n); }; };
        nat("stone", pal::stone);
        nat("basalt", pal::basalt);
        nat("marble", pal::marble);
        nat("dirt", pal::dirt);
        nat("clay", pal::clay);
        nat("ringwoodite", pal::ringwoodite);
        p["sand"] = sandTile;
        p["grassTop"] = grassTop;
        p["grassSide"] = grassSide;
        p["leaves"] = leaves;
        p["glass"] = glass;
        p["yellowWool"] = woolTile;
        p["planks"] = planks;
        p["lapis"] = [] { return gemBlock(pal::lapis); };
        const std::pair<const char*, const Ramp*> ores[] = {
            {"ironOre", &pal::iron},     {"copperOre", &pal::copper}, {"leadOre", &pal::lead},
            {"tinOre", &pal::tin},       {"silverOre", &pal::silver}, {"uraniumOre", &pal::uranium},
            {"nickelOre", &pal::nickel}, {"diamondOre", &pal::diamond}, {"goldOre", &pal::gold},
            {"coalOre", &pal::coal}};
        // Every ore is drawn on stone, and the ore's name seeds both the speckle and the lumps.
        for (auto [n, r] : ores) p[n] = [n, r] { return ore(pal::stone, *r, n); };
        const std::pair<const char*, const Ramp*> metals[] = {{"copper", &pal::copper}, {"bronze", &pal::bronze},
                                                              {"gold", &pal::gold},     {"silver", &pal::silver},
                                                              {"platinum", &pal::platinum}};
        for (auto [n, r] : metals) p[n] = [r] { return metalBlock(*r); };
        const std::pair<const char*, const Ramp*> gems[] = {
            {"ruby", &pal::ruby}, {"emerald", &pal::emerald}, {"diamond", &pal::diamond}};
        for (auto [n, r] : gems) p[n] = [r] { return gemBlock(*r); };
        const std::pair<const char*, const Ramp*> brickKinds[] = {
            {"redBricks", &pal::brick},     {"blueBricks", &pal::blue},   {"greenBricks", &pal::green},
            {"yellowBricks", &pal::yellow}, {"cyanBricks", &pal::cyan},   {"magentaBricks", &pal::magenta},
            {"brownBricks", &pal::brown},   {"stoneBricks", &pal::stone}, {"marbleBricks", &pal::marble},
            {"basaltBricks", &pal::basalt}};
        // Each brick kind passes its own name, so each gets its own pattern of darkened texels.
        for (auto [n, r] : brickKinds) p[n] = [n, r] { return bricks(*r, pal::mortar, n); };
        p["steelBricks"] = [] {
            // Equal joints put the vertical mortar at x = 3 and 7 in both courses, so the steel
            // plates line up instead of offsetting.
            BlockTile t = bricks(pal::steel, pal::panel, "steelBricks", 3, 3);
            t.specular = flat(shine(140));
            return t;
        };
        // Logs use fixed seeds 11 and 12, not their names.
        p["oakLogSide"] = [] { return logSide(pal::bark, 11, false); };
        p["oakLogTopBottom"] = [] { return logTop(pal::bark, pal::wood); };
        p["birchLogSide"] = [] { return logSide(pal::birch, 12, true); };
        p["birchLogTopBottom"] = [] { return logTop(pal::birch, pal::wood); };
        p["cactusSide"] = [] { return cactusTile(false); };
        p["cactusTopBottom"] = [] { return cactusTile(true); };
        p["torch"] = [] { return torchTile(false); };
        p["torchTop"] = [] { return torchTile(true); };
        p["blob"] = [] { return blob(false); };
        p["blobFront"] = [] { return blob(true); };
        p["tulipSide"] = [] { return tulip(false); };
        p["tulipTop"] = [] { return tulip(true); };
        // The oyster cap uses the mushroom ramp and the agaric the red ramp.
        for (auto [word, cap] : {std::pair{"oyster", &pal::mushroom}, std::pair{"agaric", &pal::red}}) {
            const std::string base = std::string(word) + "Mushroom";
            p[base + "Side"] = [cap] { return mushroomPart(*cap, 0); };
            p[base + "Bottom"] = [cap] { return mushroomPart(*cap, 1); };
            p[base + "Top"] = [cap] { return mushroomPart(*cap, 2); };
        }
        p["water"] = [] { return fluid(pal::water, "water", 200); };
        p["oil"] = [] { return fluid(pal::oil, "oil", 240); };
        p["petrol"] = [] { return fluid(pal::petrol, "petrol", 200); };

        for (auto [word, r] : {std::pair{"Tin", &pal::tin}, std::pair{"Steel", &pal::steel}}) {
            const std::string base = std::string("casing") + word;
            p[base] = [r] { return casing(*r, 0); };
            p[base + "EnergyInput"] = [r] { return casing(*r, 1); };
            p[base + "EnergyOutput"] = [r] { return casing(*r, 2); };
        }
        for (auto [word, r] : {std::pair{"stone", &pal::stone}, std::pair{"iron", &pal::iron}}) {
            // PotSide0..7 map straight onto the potWall stage bits.
            for (int i = 0; i < 8; ++i) p[std::string(word) + "PotSide" + std::to_string(i)] = [r, i] { return potWall(*r, i); };
            p[std::string(word) + "PotTop"] = [r] { return potTop(*r); };
        }
        p["barrelWoodenTop"] = [] { return barrel(pal::wood, pal::iron, 0); };
        p["barrelWoodenSide"] = [] { return barrel(pal::wood, pal::iron, 1); };
        p["barrelWoodenBottom"] = [] { return barrel(pal::wood, pal::iron, 2); };
        p["barrelSteelTop"] = [] { return barrel(pal::steel, pal::panel, 0); };
        p["barrelSteelSide"] = [] { return barrel(pal::steel, pal::panel, 1); };
        p["barrelSteelBottom"] = [] { return barrel(pal::steel, pal::panel, 2); };
        p["crateTopBottom"] = [] { return crate(true); };
        p["crateSide"] = [] { return crate(false); };

        const std::pair<const char*, const Ramp*> lamps[] = {
            {"red", &pal::red},         {"green", &pal::green}, {"yellow", &pal::yellow}, {"blue", &pal::blue},
            {"magenta", &pal::magenta}, {"cyan", &pal::cyan},   {"white", &pal::marble}};
        for (auto [n, r] : lamps) {
            p[std::string(n) + "Lamp"] = [r] { return lamp(*r, false); };
            p[std::string(n) + "LampOn"] = [r] { return lamp(*r, true); };
        }

        // Machines.
        p["electricFurnace"] = [] { return hatch(false); };
        p["electricFurnaceOn"] = [] { return hatch(true); };
        p["macerator"] = [] {
            Canvas c = housing();
            c.sunk(1, 2, 6, 4, pal::panel);
            // Teeth zigzag between rows 3 and 4; the running face flips the zigzag and adds a
            // green light at (6, 1), the only texel that glows.
            for (int x = 2; x < 6; ++x) c.set(x, (x % 2) ? 3 : 4, pal::iron[3]);
            return machineFace(c);
        };
        p["maceratorOn"] = [] {
            Canvas c = housing();
            c.sunk(1, 2, 6, 4, pal::panel);
            for (int x = 2; x < 6; ++x) c.set(x, (x % 2) ? 4 : 3, pal::iron[3]);
            c.set(6, 1, pal::green[3]);
            BlockTile t = machineFace(c);
            t.lightmap = glowOf(c, [](int x, int y, Rgba) { return x == 6 && y == 1; });
            return t;
        };
        p["combustionGeneratorFront"] = [] { return hatch(false, pal::red); };
        p["combustionGeneratorFrontOn"] = [] { return hatch(true, pal::red); };
        p["combustionGeneratorSide"] = [] {
            Canvas c = housing(pal::red);
            // Vents on rows 2 and 4.
            for (int y = 2; y < 6; y += 2) c.hline(2, 5, y, pal::red[0]);
            return machineFace(c);
        };
        p["combustionGeneratorOutput"] = [] {
            Canvas c = housing(pal::red);
            socket(c, false);
            return machineFace(c);
        };
        p["combustionGeneratorInput"] = [] {
            Canvas c = housing(pal::red);
            pipePort(c, true);
            return machineFace(c);
        };
        p["steamGeneratorFront"] = [] { return hatch(false, pal::copper); };
        p["steamGeneratorFrontOn"] = [] { return hatch(true, pal::copper); };
        p["steamGeneratorOutput"] = [] {
            Canvas c = housing(pal::copper);
            socket(c, false);
            return machineFace(c);
        };
        p["steamGeneratorTop"] = [] {
            Canvas c = housing(pal::copper);
            c.sunk(2, 2, 4, 4, pal::iron);
            c.rect(3, 3, 2, 2, pal::ink);
            return machineFace(c);
        };
        p["accumulatorInput"] = [] {
            Canvas c = housing(pal::lead);
            socket(c, true);
            return machineFace(c);
        };
        p["accumulatorOutput"] = [] {
            Canvas c = housing(pal::lead);
            socket(c, false);
            return machineFace(c);
        };
        p["pumpBlankSide"] = [] {
            Canvas c = housing(pal::blue);
            c.hline(2, 5, 3, pal::blue[0]);
            c.hline(2, 5, 4, pal::blue[3]);
            return machineFace(c);
        };
        p["pumpInput"] = [] {
            Canvas c = housing(pal::blue);
            pipePort(c, true);
            return machineFace(c);
        };
        p["pumpOutput"] = [] {
            Canvas c = housing(pal::blue);
            pipePort(c, false);
            return machineFace(c);
        };
        p["pumpElectricInput"] = [] {
            Canvas c = housing(pal::blue);
            socket(c, true);
            return machineFace(c);
        };
        p["oilRefineryInput"] = [] {
            Canvas c = housing(pal::steel);
            pipePort(c, true);
            return machineFace(c);
        };
        p["oilRefineryOutput"] = [] {
            Canvas c = housing(pal::steel);
            pipePort(c, false);
            return machineFace(c);
        };
        p["oilRefineryEnergyInput"] = [] {
            Canvas c = housing(pal::steel);
            socket(c, true);
            return machineFace(c);
        };
        p["oilRefinerySide"] = [] {
            Canvas c = housing(pal::steel);
            c.sunk(2, 1, 4, 6, pal::glass);
            c.rect(3, 4, 2, 2, pal::oil[3]);
            return machineFace(c);
        };
        p["oilRefineryTop"] = [] {
            Canvas c = housing(pal::steel);
            c.sunk(3, 3, 2, 2, pal::panel);
            return machineFace(c);
        };
        p["chemicalReactor"] = [] {
            Canvas c = housing(pal::steel);
            c.sunk(2, 2, 4, 4, pal::glass);
            c.rect(3, 4, 2, 1, pal::green[1]);
            return machineFace(c);
        };
        p["chemicalReactorHot"] = [] {
            Canvas c = housing(pal::steel);
            c.sunk(2, 2, 4, 4, pal::glass);
            c.rect(3, 3, 2, 2, pal::orange[3]);
            c.set(3, 3, pal::fire[3]);
            BlockTile t = machineFace(c);
            // Only the hot 2 x 2 centre glows.
            t.lightmap = glowOf(c, [](int x, int y, Rgba) { return x >= 3 && x <= 4 && y >= 3 && y <= 4; });
            return t;
        };
        p["engineeringTableTop"] = [] {
            Canvas c(S, S);
            c.bevel(0, 0, S, S, pal::steel);
            c.sunk(1, 1, 6, 6, pal::blue);
            c.hline(2, 5, 3, pal::white);
            c.vline(3, 2, 5, pal::white);
            return machineFace(c);
        };
        p["engineeringTableSide"] = [] {
            Canvas c = housing(pal::steel);
            c.rect(1, 3, 6, 1, pal::yellow[2]);
            return machineFace(c);
        };
        p["engineeringTableBottom"] = [] { return machineFace(housing(pal::steel)); };
        p["engineeringTableEnergyInput"] = [] {
            Canvas c = housing(pal::steel);
            socket(c, true);
            return machineFace(c);
        };
        p["constructTableTop"] = [] {
            BlockTile t = planks();
            t.colour.rect(1, 1, 3, 3, pal::iron[2]);
            t.colour.set(1, 1, pal::iron[3]);
            t.colour.set(5, 5, pal::ink);
            t.colour.set(6, 6, pal::ink);
            return t;
        };
        p["constructTableSide"] = [] {
            BlockTile t = planks();
            // Clears the lower middle of the planks, leaving two legs; the planks' normal map is
            // kept unchanged.
            t.colour.rect(1, 4, 6, 4, clear);
            t.colour.vline(1, 4, 7, pal::wood[1]);
            t.colour.vline(6, 4, 7, pal::wood[0]);
            return t;
        };
        // The bottom keeps only the planks' colour and drops their normal map.
        p["constructTableBottom"] = [] { return BlockTile{planks().colour, {}, {}, {}}; };
        p["grindingBowlTop"] = [] {
            BlockTile t{Canvas(S, S), {}, {}, {}};
            t.colour.fill(pal::stone[2]);
            t.colour.sunk(1, 1, 6, 6, pal::stone);
            t.colour.rect(2, 2, 4, 4, pal::stone[0]);
            t.colour.set(4, 3, pal::wood[3]);
            return t;
        };
        p["grindingBowlSide"] = [] {
            BlockTile t{Canvas(S, S), {}, {}, {}};
            t.colour.rect(0, 3, 8, 5, pal::stone[2]);
            t.colour.hline(0, 7, 3, pal::stone[3]);
            t.colour.hline(1, 6, 7, pal::stone[0]);
            t.colour.set(0, 7, clear);
            t.colour.set(7, 7, clear);
            return t;
        };
        p["fluidPipe"] = [] {
            BlockTile t{Canvas(S, S), {}, {}, {}};
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x) t.colour.set(x, y, pal::iron[y == 0 || x == 0 ? 3 : (y == 7 || x == 7 ? 0 : 2)]);
            t.colour.rect(2, 2, 4, 4, pal::iron[1]);
            t.specular = flat(shine(140));
            return t;
        };
        p["copperWire"] = [] {
            BlockTile t{Canvas(S, S), {}, {}, {}};
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x) t.colour.set(x, y, pal::copper[(x + y) % 3 == 0 ? 3 : ((x + y) % 3 == 1 ? 2 : 1)]);
            t.specular = flat(shine(160));
            return t;
        };
        p["plants/wheat/stage0"] = [] { return wheatStage(0); };
        p["plants/wheat/stage1"] = [] { return wheatStage(1); };
        p["plants/wheat/stage2"] = [] { return wheatStage(2); };
        p["plants/wheat/dead"] = deadWheat;
        p["plants/wheat/seedsIcon"] = seedsIcon;
        for (int n = 0; n < 4; ++n) {
            // Farmland sides are always drawn fully wet, one per fertility level.
            p["farmland/wetSide/fertility" + std::to_string(n)] = [n] { return farmland(3, n, true); };
            for (int w = 0; w < 4; ++w)
                p["farmland/water" + std::to_string(w) + "/fertility" + std::to_string(n)] = [w, n] {
                    return farmland(w, n, false);
                };
        }
        const char* stairs[] = {"stone", "stoneBricks", "brownBricks", "marble", "marbleBricks",
                                "basalt", "basaltBricks", "lapis", "planks"};
        for (const char* s : stairs) {
            // The material is painted when the icon's painter runs, after the table exists; every
            // listed name has a painter, so the dereference finds a tile.
            p[std::string(s) + "StairsIcon"] = [s] { return stairsIcon(*paintBlockTile(s)); };
        }
        return p;
    }();
    auto found = painters.find(name);
    if (found == painters.end()) return std::nullopt;
    // The painter runs again on every call; tiles are not stored.
    return found->second();
}
