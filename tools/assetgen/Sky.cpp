// The sky cube map: six 128 x 128 JPEG faces of a night sky (stars and a
// faint band of distant light on black). The sky shader adds these colours to
// the time of day's sky colour, so black leaves the day sky as it is and the
// stars show once it darkens. Stars are placed on the sphere, so they meet
// without seams across the faces.
#include <cmath>
#include <vector>

#include "Generators.h"
#include "Palette.h"

namespace {

struct Dir {
    float x, y, z;
};

Dir normalised(Dir d) {
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / l, d.y / l, d.z / l};
}

// The direction through texel (s, t) in -1..1 of a face, in the cube-map
// layer order right, left, top, bottom, front, back.
Dir faceDirection(int face, float s, float t) {
    switch (face) {
        case 0: return normalised({1, -t, -s});
        case 1: return normalised({-1, -t, s});
        case 2: return normalised({s, 1, t});
        case 3: return normalised({s, -1, -t});
        case 4: return normalised({s, -t, 1});
        default: return normalised({-s, -t, -1});
    }
}

struct Star {
    Dir dir;
    float brightness;
    Rgba tint;
};

std::vector<Star> makeStars() {
    std::vector<Star> stars;
    for (int i = 0; stars.size() < 900; ++i) {
        const Dir d{noiseAt(101, i, 0) * 2 - 1, noiseAt(102, i, 0) * 2 - 1, noiseAt(103, i, 0) * 2 - 1};
        const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (l2 > 1 || l2 < 0.01f) continue;  // uniform over the sphere
        const float b = noiseAt(104, i, 0);
        const uint32_t kind = hashAt(105, i, 0) % 6;
        const Rgba tint = kind == 0 ? pal::rgb(255, 220, 170) : kind == 1 ? pal::rgb(180, 200, 255) : pal::white;
        stars.push_back({normalised(d), 0.35f + 0.65f * b * b, tint});
    }
    return stars;
}

}  // namespace

bool writeSky(const std::string& out) {
    const int size = 128;
    const char* files[6] = {"right", "left", "top", "bottom", "front", "back"};
    const std::vector<Star> stars = makeStars();
    const Dir band = normalised({0.3f, 0.5f, 0.8f});  // the pole of the band's great circle
    const float texelAngle = 2.0f / float(size);
    for (int face = 0; face < 6; ++face) {
        Canvas c(size, size, pal::rgb(0, 0, 0));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float s = (float(x) + 0.5f) / float(size) * 2 - 1, t = (float(y) + 0.5f) / float(size) * 2 - 1;
                const Dir d = faceDirection(face, s, t);
                const float across = d.x * band.x + d.y * band.y + d.z * band.z;
                const float glow = 22.0f * std::exp(-across * across / 0.02f) *
                                   (0.6f + 0.4f * std::sin(9.0f * d.x + 5.0f * d.y) * std::sin(7.0f * d.z + 3.0f * d.x));
                float r = glow * 0.8f, g = glow * 0.85f, b = glow * 1.1f;
                for (const Star& star : stars) {
                    const float dot = d.x * star.dir.x + d.y * star.dir.y + d.z * star.dir.z;
                    if (dot < 0.999f) continue;
                    const float dist = std::acos(std::min(1.0f, dot)) / texelAngle;  // in texels, roughly
                    const float k = star.brightness * std::max(0.0f, 1.0f - dist * 0.9f);
                    r += k * star.tint.r, g += k * star.tint.g, b += k * star.tint.b;
                }
                auto ch = [](float v) { return uint8_t(std::min(255.0f, std::max(0.0f, v))); };
                c.set(x, y, {ch(r), ch(g), ch(b), 255});
            }
        }
        const std::string path = out + "/cubemaps/sky/" + files[face] + ".jpg";
        if (!c.writeJpg(path, 92)) return failedToWrite(path);
    }
    return true;
}
