/*
 * Holds the colours every generator paints with: `rgb` makes an opaque colour, a few loose colours
 * serve for outlines and highlights, and each named ramp packs four `rgb` shades that callers pick
 * by index 0 to 3. The other generators read these by name, for example `pal::brown[1]` for the
 * player's hair or `pal::red[1]` for the disabled block selector. Everything is `constexpr`, so
 * the whole palette is fixed at compile time and shared read-only by all generators.
 */
#pragma once
// The one palette every asset is painted from. Each material is a ramp of
// four shades, darkest first; light always comes from the top left.
#include "Canvas.h"

namespace pal {

// Alpha is always 255 here, so any see-through or part-transparent colour has to be built as an
// `Rgba` directly, the way `cracksImage` writes `{24, 20, 26, 255}`. Being `constexpr` lets every
// constant below call it at compile time.
constexpr Rgba rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

// Used as single pixels for dark detail, such as the pupils the player skin sets just below each
// white eye pixel.
constexpr Rgba ink = rgb(20, 16, 24);  // outlines
// Also serves as a neutral fill: the item sprite quad's 1 x 1 image is this colour, and most stars
// take it as their tint, scaled by brightness.
constexpr Rgba white = rgb(244, 244, 236);
constexpr Rgba black = rgb(8, 8, 12);

// Every ramp lists exactly four shades, so any index from 0 to 3 is valid. A new ramp must also
// list four; index 4 or above runs past the end.
constexpr Ramp stone{{rgb(74, 74, 80), rgb(100, 100, 106), rgb(124, 124, 128), rgb(150, 150, 152)}};
constexpr Ramp marble{{rgb(168, 164, 160), rgb(196, 192, 186), rgb(218, 214, 208), rgb(238, 236, 230)}};
constexpr Ramp basalt{{rgb(30, 30, 36), rgb(46, 46, 54), rgb(62, 62, 70), rgb(82, 82, 90)}};
constexpr Ramp dirt{{rgb(76, 50, 32), rgb(102, 70, 44), rgb(126, 88, 56), rgb(148, 108, 72)}};
constexpr Ramp grass{{rgb(52, 96, 36), rgb(72, 124, 44), rgb(96, 152, 56), rgb(128, 180, 72)}};
constexpr Ramp leaf{{rgb(30, 72, 30), rgb(44, 96, 38), rgb(62, 122, 48), rgb(92, 150, 64)}};
constexpr Ramp sand{{rgb(190, 168, 112), rgb(210, 190, 132), rgb(226, 208, 150), rgb(240, 226, 176)}};
constexpr Ramp clay{{rgb(112, 118, 132), rgb(134, 140, 154), rgb(154, 160, 172), rgb(176, 180, 190)}};
constexpr Ramp wood{{rgb(96, 64, 34), rgb(132, 92, 50), rgb(164, 120, 70), rgb(192, 150, 96)}};
constexpr Ramp bark{{rgb(52, 36, 22), rgb(74, 52, 32), rgb(96, 70, 44), rgb(118, 88, 56)}};
constexpr Ramp birch{{rgb(150, 146, 132), rgb(196, 192, 178), rgb(222, 220, 208), rgb(240, 238, 228)}};
constexpr Ramp cactus{{rgb(28, 84, 40), rgb(40, 108, 52), rgb(58, 134, 66), rgb(90, 164, 86)}};
constexpr Ramp water{{rgb(28, 64, 148), rgb(40, 88, 180), rgb(58, 116, 206), rgb(104, 160, 228)}};
constexpr Ramp oil{{rgb(14, 10, 8), rgb(28, 22, 16), rgb(44, 34, 24), rgb(72, 58, 40)}};
constexpr Ramp petrol{{rgb(150, 96, 20), rgb(186, 128, 30), rgb(216, 160, 46), rgb(240, 198, 92)}};

// The ramps from here to `mortar` are the general colours, not tied to one block. `red[1]` fills
// the 2 x 2 image of the disabled block selector.
constexpr Ramp red{{rgb(110, 24, 24), rgb(150, 36, 32), rgb(190, 56, 44), rgb(226, 96, 76)}};
constexpr Ramp orange{{rgb(150, 70, 16), rgb(196, 100, 24), rgb(232, 138, 40), rgb(250, 182, 80)}};
constexpr Ramp yellow{{rgb(168, 132, 20), rgb(206, 170, 32), rgb(236, 206, 60), rgb(252, 236, 128)}};
constexpr Ramp green{{rgb(30, 100, 40), rgb(44, 136, 54), rgb(70, 172, 72), rgb(124, 210, 112)}};
constexpr Ramp cyan{{rgb(20, 110, 120), rgb(32, 150, 160), rgb(60, 190, 196), rgb(130, 228, 228)}};
// The player skin shades its shirt from this ramp: index 2 for the front and the sleeve, 3 for one
// edge column, and 1 for the other edge and the plain back.
constexpr Ramp blue{{rgb(28, 44, 120), rgb(40, 64, 164), rgb(62, 92, 204), rgb(110, 140, 232)}};
constexpr Ramp magenta{{rgb(110, 28, 100), rgb(150, 40, 138), rgb(192, 64, 176), rgb(228, 120, 214)}};
// Picked by index in the player skin: 1 for the hair and the top rows of the face, 2 for the
// hair's top line, and 0 for the belt rows.
constexpr Ramp brown{{rgb(70, 44, 26), rgb(96, 62, 36), rgb(122, 82, 50), rgb(150, 106, 70)}};
constexpr Ramp wool{{rgb(190, 160, 40), rgb(216, 188, 60), rgb(234, 210, 86), rgb(248, 232, 140)}};
constexpr Ramp brick{{rgb(104, 40, 30), rgb(140, 58, 42), rgb(170, 78, 56), rgb(198, 110, 84)}};
constexpr Ramp mortar{{rgb(110, 104, 96), rgb(140, 134, 124), rgb(164, 158, 148), rgb(186, 180, 170)}};

constexpr Ramp iron{{rgb(96, 96, 104), rgb(140, 140, 148), rgb(178, 178, 184), rgb(214, 214, 218)}};
constexpr Ramp copper{{rgb(120, 58, 30), rgb(166, 86, 44), rgb(204, 118, 64), rgb(236, 162, 108)}};
constexpr Ramp tin{{rgb(136, 140, 144), rgb(170, 176, 180), rgb(198, 204, 206), rgb(226, 230, 230)}};
constexpr Ramp lead{{rgb(58, 62, 84), rgb(82, 88, 112), rgb(106, 112, 138), rgb(136, 142, 164)}};
constexpr Ramp silver{{rgb(150, 156, 168), rgb(190, 196, 206), rgb(220, 224, 232), rgb(246, 248, 252)}};
constexpr Ramp nickel{{rgb(128, 126, 104), rgb(162, 160, 136), rgb(190, 188, 164), rgb(218, 216, 196)}};
// `gold[3]` is the belt buckle pixel on the player's shirt front.
constexpr Ramp gold{{rgb(168, 120, 20), rgb(210, 160, 32), rgb(240, 200, 60), rgb(252, 232, 130)}};
// The player's trouser leg uses index 1 for its fill and index 2 for its edge column.
constexpr Ramp steel{{rgb(62, 70, 82), rgb(88, 98, 112), rgb(114, 126, 140), rgb(150, 162, 176)}};
constexpr Ramp brass{{rgb(142, 112, 36), rgb(182, 148, 54), rgb(214, 182, 80), rgb(238, 214, 130)}};
constexpr Ramp bronze{{rgb(124, 76, 34), rgb(160, 104, 48), rgb(192, 134, 66), rgb(222, 170, 102)}};
constexpr Ramp platinum{{rgb(150, 160, 170), rgb(182, 194, 202), rgb(208, 218, 224), rgb(234, 240, 244)}};
constexpr Ramp uranium{{rgb(70, 120, 30), rgb(100, 160, 36), rgb(140, 200, 50), rgb(196, 240, 100)}};
constexpr Ramp diamond{{rgb(40, 150, 170), rgb(80, 196, 210), rgb(140, 228, 236), rgb(214, 250, 252)}};
constexpr Ramp ruby{{rgb(110, 14, 36), rgb(160, 24, 52), rgb(206, 46, 74), rgb(244, 112, 130)}};
constexpr Ramp emerald{{rgb(14, 100, 56), rgb(24, 144, 76), rgb(46, 186, 100), rgb(120, 230, 160)}};
constexpr Ramp lapis{{rgb(22, 36, 110), rgb(34, 56, 150), rgb(52, 82, 188), rgb(96, 130, 224)}};
constexpr Ramp ringwoodite{{rgb(40, 60, 110), rgb(56, 84, 146), rgb(80, 110, 176), rgb(124, 150, 204)}};
constexpr Ramp coal{{rgb(16, 16, 18), rgb(30, 30, 34), rgb(46, 46, 52), rgb(70, 70, 78)}};
constexpr Ramp glass{{rgb(120, 160, 176), rgb(160, 198, 210), rgb(196, 226, 232), rgb(236, 250, 252)}};
constexpr Ramp machine{{rgb(50, 56, 64), rgb(72, 80, 90), rgb(96, 104, 114), rgb(128, 136, 146)}};
constexpr Ramp panel{{rgb(34, 36, 44), rgb(52, 56, 66), rgb(74, 78, 90), rgb(104, 108, 120)}};
constexpr Ramp fire{{rgb(176, 40, 16), rgb(230, 96, 20), rgb(250, 170, 40), rgb(255, 236, 140)}};
constexpr Ramp wheat{{rgb(150, 110, 30), rgb(190, 150, 46), rgb(220, 186, 72), rgb(244, 220, 120)}};
constexpr Ramp plantGreen{{rgb(40, 96, 30), rgb(60, 128, 40), rgb(86, 160, 52), rgb(130, 196, 80)}};
constexpr Ramp mushroom{{rgb(150, 140, 120), rgb(190, 180, 160), rgb(220, 212, 194), rgb(242, 236, 222)}};
constexpr Ramp gui{{rgb(36, 38, 48), rgb(62, 66, 80), rgb(94, 98, 114), rgb(140, 146, 160)}};
constexpr Ramp guiHover{{rgb(40, 52, 72), rgb(66, 88, 120), rgb(96, 124, 164), rgb(146, 176, 212)}};

}  // namespace pal
