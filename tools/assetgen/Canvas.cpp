/*
 * Implements Canvas as a row-major vector of Rgba, indexed y * w + x. Apart from fill, every
 * drawing call ends in set, which drops writes that fall outside the canvas. framed builds on rect
 * and the line calls, and bevel and sunk choose which ramp shades framed gets. The PNG and JPEG
 * writers hand the pixel data to stb_image_write. The free hash, noise and mix helpers need no
 * canvas.
 */
#include "Canvas.h"

#include <filesystem>

#include <stb_image_write.h>

// The pixel count is taken in size_t, so width * height cannot overflow int.
Canvas::Canvas(int width, int height, Rgba fill) : w(width), h(height), px(size_t(width) * height, fill) {}

void Canvas::set(int x, int y, Rgba c) {
    // For example, on a 48-wide canvas (2, 1) lands on px[50].
    if (inside(x, y)) px[size_t(y) * w + x] = c;
}

Rgba Canvas::get(int x, int y) const { return inside(x, y) ? px[size_t(y) * w + x] : clear; }

void Canvas::fill(Rgba c) { std::fill(px.begin(), px.end(), c); }

void Canvas::rect(int x, int y, int width, int height, Rgba c) {
    // A zero or negative width or height draws nothing, and the parts that lie off the canvas are
    // clipped by set.
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i) set(i, j, c);
}

void Canvas::hline(int x0, int x1, int y, Rgba c) {
    // Both ends are included: hline(1, 46, ...) paints 46 texels, and x0 > x1 paints none.
    for (int x = x0; x <= x1; ++x) set(x, y, c);
}

void Canvas::vline(int x, int y0, int y1, Rgba c) {
    for (int y = y0; y <= y1; ++y) set(x, y, c);
}

void Canvas::framed(int x, int y, int width, int height, Rgba fill, Rgba light, Rgba dark) {
    rect(x, y, width, height, fill);
    hline(x, x + width - 1, y, light);
    vline(x, y, y + height - 1, light);
    // The dark edges start one texel in, so the lit edges keep the top-right and bottom-left
    // corners and only the bottom-right corner is dark.
    hline(x + 1, x + width - 1, y + height - 1, dark);
    vline(x + width - 1, y + 1, y + height - 1, dark);
}

void Canvas::bevel(int x, int y, int width, int height, const Ramp& ramp) {
    // Shade 2 inside, shade 3 on the top and left, shade 0 on the bottom and right.
    framed(x, y, width, height, ramp[2], ramp[3], ramp[0]);
}

void Canvas::sunk(int x, int y, int width, int height, const Ramp& ramp) {
    // Shade 1 inside, darkest on the top and left, lightest on the bottom and right.
    framed(x, y, width, height, ramp[1], ramp[0], ramp[3]);
}

void Canvas::pattern(int x, int y, const std::vector<std::string>& rows, const std::string& key,
                     const std::vector<Rgba>& colours) {
    for (size_t j = 0; j < rows.size(); ++j) {
        for (size_t i = 0; i < rows[j].size(); ++i) {
            // find returns the first match. A character missing from key, or one whose index lies
            // past the end of colours, leaves the pixel as it is. With key "oabcw", 'w' picks
            // colours[4].
            const size_t k = key.find(rows[j][i]);
            if (k != std::string::npos && k < colours.size()) set(x + int(i), y + int(j), colours[k]);
        }
    }
}

void Canvas::blit(const Canvas& source, int x, int y) {
    // Clear source texels are copied as well, so a blit overwrites its target with no blending.
    for (int j = 0; j < source.h; ++j)
        for (int i = 0; i < source.w; ++i) set(x + i, y + j, source.get(i, j));
}

Canvas Canvas::crop(int x, int y, int width, int height) const {
    // Texels taken from outside this canvas come out clear, because get returns clear there.
    Canvas out(width, height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) out.set(i, j, get(x + i, y + j));
    return out;
}

static void makeParent(const std::string& path) {
    std::error_code error;
    // Any failure is swallowed here, and it surfaces as the write call returning false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
}

bool Canvas::writePng(const std::string& path) const {
    makeParent(path);
    // The Rgba vector goes out as raw bytes, four per pixel, with a row stride of w * 4.
    return stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

bool Canvas::writeJpg(const std::string& path, int quality) const {
    makeParent(path);
    std::vector<uint8_t> rgb;
    rgb.reserve(px.size() * 3);
    // JPEG has no alpha, so alpha is dropped and fully transparent pixels keep whatever r, g and b
    // they hold.
    for (const Rgba& p : px) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    return stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), quality) != 0;
}

uint32_t hashAt(uint32_t seed, int x, int y) {
    // Seed, x and y are each multiplied and xored together, then shifted and multiplied again to
    // spread the bits. The same inputs always give the same value, and negative coordinates wrap
    // through the uint32_t cast.
    uint32_t v = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    return v;
}

uint32_t hashText(const std::string& text) {
    uint32_t v = 2166136261u;
    // Bytes are read as unsigned, and an empty text returns the starting value.
    for (unsigned char c : text) v = (v ^ c) * 16777619u;
    return v;
}

// Only the low 16 bits are used, divided by 65535, so both 0 and 1 can be reached.
float noiseAt(uint32_t seed, int x, int y) { return float(hashAt(seed, x, y) & 0xFFFF) / 65535.0f; }

Rgba mix(Rgba a, Rgba b, float t) {
    // Adds 0.5 before truncating, which rounds to nearest: mixing 0 with 255 at t = 0.5 gives
    // 127.5 + 0.5, so 128.
    auto m = [t](uint8_t p, uint8_t q) { return uint8_t(float(p) + (float(q) - float(p)) * t + 0.5f); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}
