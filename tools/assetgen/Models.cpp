// The five models of "assets/models/<name>/": Wavefront OBJ meshes (one
// object each, triangles only) with their colour images. Texture v grows
// downward as in the images (v = 0 is the top row), the way the world
// shaders sample; triangles wind counter-clockwise seen from outside, like
// the chunk meshes.
#include <array>
#include <cstdio>
#include <fstream>

#include "Generators.h"
#include "Palette.h"

namespace {

struct V3 {
    float x, y, z;
};
struct V2 {
    float u, v;
};

class Mesh {
public:
    // A quad whose corners run counter-clockwise seen from the side the
    // normal points to; uv per corner.
    void quad(const std::array<V3, 4>& p, V3 normal, const std::array<V2, 4>& uv) {
        const int base = int(positions.size());
        for (int i = 0; i < 4; ++i) {
            positions.push_back(p[i]);
            texCoords.push_back(uv[i]);
        }
        normals.push_back(normal);
        const int n = int(normals.size());
        triangles.push_back({base + 1, base + 2, base + 3, n});
        triangles.push_back({base + 1, base + 3, base + 4, n});
    }

    // An axis-aligned box; `uv(face)` gives the rectangle (u0, v0, u1, v1)
    // of a face: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z. Side images stand
    // upright along `up` (axis 1 = y or 2 = z).
    template <typename UvOf>
    void box(V3 a, V3 b, int up, UvOf uv) {
        auto rect = [&](int face) {
            const std::array<float, 4> r = uv(face);
            // Corners in the order bottom-left, bottom-right, top-right, top-left.
            return std::array<V2, 4>{V2{r[0], r[3]}, V2{r[2], r[3]}, V2{r[2], r[1]}, V2{r[0], r[1]}};
        };
        if (up == 2) {
            quad({V3{a.x, b.y, a.z}, V3{a.x, a.y, a.z}, V3{a.x, a.y, b.z}, V3{a.x, b.y, b.z}}, {-1, 0, 0}, rect(0));
            quad({V3{b.x, a.y, a.z}, V3{b.x, b.y, a.z}, V3{b.x, b.y, b.z}, V3{b.x, a.y, b.z}}, {1, 0, 0}, rect(1));
            quad({V3{a.x, a.y, a.z}, V3{b.x, a.y, a.z}, V3{b.x, a.y, b.z}, V3{a.x, a.y, b.z}}, {0, -1, 0}, rect(2));
            quad({V3{b.x, b.y, a.z}, V3{a.x, b.y, a.z}, V3{a.x, b.y, b.z}, V3{b.x, b.y, b.z}}, {0, 1, 0}, rect(3));
            quad({V3{a.x, b.y, a.z}, V3{b.x, b.y, a.z}, V3{b.x, a.y, a.z}, V3{a.x, a.y, a.z}}, {0, 0, -1}, rect(4));
            quad({V3{a.x, a.y, b.z}, V3{b.x, a.y, b.z}, V3{b.x, b.y, b.z}, V3{a.x, b.y, b.z}}, {0, 0, 1}, rect(5));
        } else {
            // y up: the front is -z, the back +z.
            quad({V3{a.x, a.y, a.z}, V3{a.x, a.y, b.z}, V3{a.x, b.y, b.z}, V3{a.x, b.y, a.z}}, {-1, 0, 0}, rect(0));
            quad({V3{b.x, a.y, b.z}, V3{b.x, a.y, a.z}, V3{b.x, b.y, a.z}, V3{b.x, b.y, b.z}}, {1, 0, 0}, rect(1));
            quad({V3{a.x, a.y, a.z}, V3{b.x, a.y, a.z}, V3{b.x, a.y, b.z}, V3{a.x, a.y, b.z}}, {0, -1, 0}, rect(2));
            quad({V3{a.x, b.y, b.z}, V3{b.x, b.y, b.z}, V3{b.x, b.y, a.z}, V3{a.x, b.y, a.z}}, {0, 1, 0}, rect(3));
            quad({V3{b.x, a.y, a.z}, V3{a.x, a.y, a.z}, V3{a.x, b.y, a.z}, V3{b.x, b.y, a.z}}, {0, 0, -1}, rect(4));
            quad({V3{a.x, a.y, b.z}, V3{b.x, a.y, b.z}, V3{b.x, b.y, b.z}, V3{a.x, b.y, b.z}}, {0, 0, 1}, rect(5));
        }
    }

    bool write(const std::string& path, const std::string& object) const {
        std::ofstream out(path);
        if (!out) return false;
        out << "# Kettlebrim model, written by kettlebrim-assetgen\n"
            << "o " << object << "\n";
        for (const V3& p : positions) out << "v " << p.x << ' ' << p.y << ' ' << p.z << "\n";
        for (const V2& t : texCoords) out << "vt " << t.u << ' ' << t.v << "\n";
        for (const V3& n : normals) out << "vn " << n.x << ' ' << n.y << ' ' << n.z << "\n";
        for (const auto& t : triangles) {
            out << "f";
            for (int i = 0; i < 3; ++i) out << ' ' << t[i] << '/' << t[i] << '/' << t[3];
            out << "\n";
        }
        return bool(out);
    }

private:
    std::vector<V3> positions, normals;
    std::vector<V2> texCoords;
    std::vector<std::array<int, 4>> triangles;  // three corners (1-based), then the normal
};

const auto wholeTexture = [](int) { return std::array<float, 4>{0, 0, 1, 1}; };

// Twelve thin bars along the edges of the unit cube.
Mesh selectorMesh() {
    Mesh m;
    const float t = 0.02f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < 4; ++i) {
            float lo[3], hi[3];
            const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            lo[axis] = -t, hi[axis] = 1 + t;
            lo[a1] = float(i & 1) - t, hi[a1] = float(i & 1) + t;
            lo[a2] = float(i >> 1) - t, hi[a2] = float(i >> 1) + t;
            m.box({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, 2, wholeTexture);
        }
    }
    return m;
}

// The unit cube, each face showing the first of the eight crack images
// (the world pass shifts u by an eighth per stage).
Mesh cracksMesh() {
    Mesh m;
    m.box({0, 0, 0}, {1, 1, 1}, 2, [](int) { return std::array<float, 4>{0, 0, 0.125f, 1}; });
    return m;
}

Canvas cracksImage() {
    Canvas c(64, 8);
    // A crack grows from the middle, one more branch per stage.
    const int path[8][6][2] = {
        {{3, 3}, {4, 4}, {3, 4}, {4, 3}, {3, 3}, {3, 3}},
        {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {5, 5}, {5, 5}},
        {{4, 2}, {5, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}},
        {{2, 5}, {1, 6}, {1, 7}, {1, 7}, {1, 7}, {1, 7}},
        {{6, 5}, {7, 5}, {6, 6}, {6, 7}, {6, 7}, {6, 7}},
        {{1, 2}, {0, 2}, {1, 1}, {1, 0}, {1, 0}, {1, 0}},
        {{5, 3}, {6, 3}, {7, 2}, {3, 6}, {3, 7}, {4, 6}},
        {{2, 0}, {3, 1}, {0, 4}, {1, 4}, {7, 7}, {5, 0}},
    };
    for (int stage = 0; stage < 8; ++stage)
        for (int s = 0; s <= stage; ++s)
            for (const auto& p : path[s]) c.set(stage * 8 + p[0], p[1], {24, 20, 26, 255});
    return c;
}

// A vertical square on the x-z plane, seen from both sides, for item sprites.
Mesh quadMesh() {
    Mesh m;
    const float h = 0.25f;
    m.quad({V3{-h, 0, 0}, V3{h, 0, 0}, V3{h, 0, 2 * h}, V3{-h, 0, 2 * h}}, {0, -1, 0},
           {V2{0, 1}, V2{1, 1}, V2{1, 0}, V2{0, 0}});
    m.quad({V3{h, 0, 0}, V3{-h, 0, 0}, V3{-h, 0, 2 * h}, V3{h, 0, 2 * h}}, {0, 1, 0},
           {V2{1, 1}, V2{0, 1}, V2{0, 0}, V2{1, 0}});
    return m;
}

// Another player: y is up from the feet (0.25 below the body's box, as
// drawn), -z is where the player looks. The skin is 32 x 32: face, hair,
// shirt front, shirt back, a sleeve with its hand and a trouser leg.
std::array<float, 4> skin(int x, int y, int w, int h) {
    return {float(x) / 32.0f, float(y) / 32.0f, float(x + w) / 32.0f, float(y + h) / 32.0f};
}

Mesh playerMesh() {
    Mesh m;
    m.box({-0.3f, 2.15f, -0.3f}, {0.3f, 2.75f, 0.3f}, 1, [](int face) {
        return face == 4 ? skin(0, 0, 8, 8) : skin(8, 0, 8, 8);
    });
    m.box({-0.25f, 1.2f, -0.14f}, {0.25f, 2.15f, 0.14f}, 1, [](int face) {
        return face == 4 ? skin(16, 0, 8, 12) : skin(24, 0, 8, 12);
    });
    for (float side : {-1.0f, 1.0f}) {
        const float inner = 0.25f * side, outer = 0.4f * side;
        m.box({std::min(inner, outer), 1.25f, -0.12f}, {std::max(inner, outer), 2.15f, 0.12f}, 1,
              [](int) { return skin(0, 8, 4, 12); });
        m.box({side < 0 ? -0.24f : 0.0f, 0.25f, -0.13f}, {side < 0 ? 0.0f : 0.24f, 1.2f, 0.13f}, 1,
              [](int) { return skin(4, 8, 4, 12); });
    }
    return m;
}

Canvas playerSkin() {
    Canvas c(32, 32);
    const Rgba skinTone = pal::rgb(222, 172, 128), skinShade = pal::rgb(190, 140, 100);
    // Face.
    c.rect(0, 0, 8, 8, skinTone);
    c.rect(0, 0, 8, 2, pal::brown[1]);
    c.set(2, 3, pal::white);
    c.set(5, 3, pal::white);
    c.set(2, 4, pal::ink);
    c.set(5, 4, pal::ink);
    c.hline(3, 4, 6, skinShade);
    // Hair all round.
    c.rect(8, 0, 8, 8, pal::brown[1]);
    c.hline(8, 15, 0, pal::brown[2]);
    c.rect(8, 5, 8, 3, skinTone);
    // Shirt, front with buttons and belt; back plain.
    c.rect(16, 0, 8, 12, pal::blue[2]);
    c.vline(16, 0, 11, pal::blue[3]);
    c.vline(23, 0, 11, pal::blue[1]);
    c.set(19, 3, pal::white);
    c.set(19, 6, pal::white);
    c.rect(16, 9, 8, 1, pal::brown[0]);
    c.set(19, 9, pal::gold[3]);
    c.rect(24, 0, 8, 12, pal::blue[1]);
    c.rect(24, 9, 8, 1, pal::brown[0]);
    // Sleeve and hand.
    c.rect(0, 8, 4, 12, pal::blue[2]);
    c.vline(0, 8, 19, pal::blue[3]);
    c.rect(0, 17, 4, 3, skinTone);
    // Trouser leg and boot.
    c.rect(4, 8, 4, 12, pal::steel[1]);
    c.vline(4, 8, 19, pal::steel[2]);
    c.rect(4, 17, 4, 3, pal::bark[1]);
    return c;
}

bool writeModel(const std::string& out, const std::string& name, const Mesh& mesh, const Canvas& colour) {
    const std::string folder = out + "/models/" + name + "/";
    if (!colour.writePng(folder + name + ".png")) return failedToWrite(folder + name + ".png");
    if (!mesh.write(folder + name + ".obj", name)) return failedToWrite(folder + name + ".obj");
    return true;
}

}  // namespace

bool writeModels(const std::string& out) {
    return writeModel(out, "player", playerMesh(), playerSkin()) &&
           writeModel(out, "cracks", cracksMesh(), cracksImage()) &&
           writeModel(out, "doubleSidedQuad", quadMesh(), Canvas(1, 1, pal::white)) &&
           writeModel(out, "blockSelector", selectorMesh(), Canvas(2, 2, pal::rgb(28, 28, 34))) &&
           writeModel(out, "disabledBlockSelector", selectorMesh(), Canvas(2, 2, pal::red[1]));
}
