#pragma once
// An RGBA picture in memory with the few drawing operations the asset
// painters need, written out as PNG or JPEG.
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba clear{0, 0, 0, 0};

// Four shades of one colour, darkest first. Light falls from the top left:
// shade 3 lights top and left edges, shade 0 darkens bottom and right edges.
struct Ramp {
    Rgba c[4];
    const Rgba& operator[](int i) const { return c[i]; }
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgba fill = clear);

    int width() const { return w; }
    int height() const { return h; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Writes outside the canvas are dropped, reads outside give `clear`.
    void set(int x, int y, Rgba c);
    Rgba get(int x, int y) const;
    void fill(Rgba c);
    void rect(int x, int y, int width, int height, Rgba c);
    void hline(int x0, int x1, int y, Rgba c);
    void vline(int x, int y0, int y1, Rgba c);
    // A raised rectangle: the top and left edges lit, the bottom and right
    // edges shaded, the inside filled with shade 2.
    void bevel(int x, int y, int width, int height, const Ramp& ramp);
    // The same, sunk into the surface (edges the other way round).
    void sunk(int x, int y, int width, int height, const Ramp& ramp);
    // A filled rectangle, `light` on its top and left edges, `dark` on its
    // bottom and right ones.
    void framed(int x, int y, int width, int height, Rgba fill, Rgba light, Rgba dark);
    // Draws rows of characters: each character names a colour in `key`
    // ('.' and ' ' leave the pixel alone).
    void pattern(int x, int y, const std::vector<std::string>& rows, const std::string& key,
                 const std::vector<Rgba>& colours);
    void blit(const Canvas& source, int x, int y);
    // Copies a rectangle of this canvas as a new canvas.
    Canvas crop(int x, int y, int width, int height) const;

    const std::vector<Rgba>& pixels() const { return px; }

    // Both create missing parent folders; false when the file could not be written.
    bool writePng(const std::string& path) const;
    bool writeJpg(const std::string& path, int quality) const;

private:
    int w = 0, h = 0;
    std::vector<Rgba> px;
};

// A repeatable hash of a seed and a position, for speckles and scatter.
uint32_t hashAt(uint32_t seed, int x, int y);
uint32_t hashText(const std::string& text);
// 0..1 from the same hash.
float noiseAt(uint32_t seed, int x, int y);
// Linear mix of two colours (t = 0 gives a).
Rgba mix(Rgba a, Rgba b, float t);
