// What the asset generator leaves in the build's assets folder: every file
// the client loads by name, at the sizes the widgets cut them by.
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "Audio/WavReader.h"
#include "Presentation/Material.h"

namespace {

// KB_ASSETS_DIR is a macro set at build time that names the folder the generator filled.
const std::string assets = KB_ASSETS_DIR;

struct Size {
    int width = 0, height = 0;
};

// Reads only the image header through stbi_info; a missing or unreadable file gives { 0, 0 }, so
// the size checks fail instead of the test stopping.
Size imageSize(const std::string& path) {
    Size s;
    int channels = 0;
    if (!stbi_info(path.c_str(), &s.width, &s.height, &channels)) return {};
    return s;
}

TEST(GeneratedAssets, WidgetImagesHaveTheLayoutsTheWidgetsCut) {
    // Each widget image is expected at exactly this width and height.
    const std::pair<const char*, Size> sizes[] = {
        {"button", {48, 39}},  {"switchUI", {27, 16}},       {"infoIcon", {8, 8}},
        {"progress", {10, 16}}, {"flameStatus", {8, 24}},    {"potTemperature", {64, 16}},
        {"crosshair", {5, 5}},  {"downArrow", {8, 10}},      {"recipeBookIcon", {8, 8}},
        {"engineeringTableIcon", {8, 8}}, {"chemicalReactorChamberIcon", {8, 8}},
    };
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        const Size s = imageSize(assets + "/images/" + name + ".png");
        EXPECT_EQ(s.width, size.width);
        EXPECT_EQ(s.height, size.height);
    }
    const Size font = imageSize(assets + "/images/fntGenericText.png");
    EXPECT_GT(font.width, 0);
    // The font sheet must be non-empty, with a width divisible by 32 and a height divisible by 3.
    EXPECT_EQ(font.width % 32, 0);
    EXPECT_EQ(font.height % 3, 0);
}

TEST(GeneratedAssets, EveryNamedImageExistsAndItemIconsAreEightByEight) {
    // These images are exempt from the 8x8 rule below; every other named material must be an 8x8
    // icon.
    const std::set<std::string> widgets = {"hello", "button", "crosshair", "fntGenericText", "cursor", "progress",
                                           "flameStatus", "potTemperature", "downArrow", "switchUI", "distiller",
                                           "chemicalReactorChamberIcon", "recipeBookIcon", "infoIcon",
                                           "engineeringTableIcon"};
    for (Material* material : Material::namedMaterials) {
        SCOPED_TRACE(material->name);
        const Size s = imageSize(assets + "/images/" + material->name + ".png");
        EXPECT_GT(s.width, 0) << "missing or unreadable";
        if (!widgets.contains(material->name)) {
            EXPECT_EQ(s.width, 8);
            EXPECT_EQ(s.height, 8);
        }
    }
}

TEST(GeneratedAssets, SkyFacesAreSquareAndAlike) {
    // The right face sets the size that the other five faces must match.
    const Size first = imageSize(assets + "/cubemaps/sky/right.jpg");
    EXPECT_GT(first.width, 0);
    EXPECT_EQ(first.width, first.height);
    for (const char* face : {"left", "top", "bottom", "front", "back"}) {
        const Size s = imageSize(assets + "/cubemaps/sky/" + face + ".jpg");
        EXPECT_EQ(s.width, first.width) << face;
        EXPECT_EQ(s.height, first.height) << face;
    }
}

// One object of triangles whose corners all name existing positions,
// texture coordinates and normals.
TEST(GeneratedAssets, ModelsAreSingleMeshesOfValidTriangles) {
    for (const char* name : {"player", "cracks", "doubleSidedQuad", "blockSelector", "disabledBlockSelector"}) {
        SCOPED_TRACE(name);
        const std::string folder = assets + "/models/" + name + "/";
        EXPECT_GT(imageSize(folder + name + ".png").width, 0);
        std::ifstream obj(folder + name + ".obj");
        ASSERT_TRUE(obj);
        int positions = 0, texCoords = 0, normals = 0, objects = 0, faces = 0;
        std::string line;
        while (std::getline(obj, line)) {
            // The first word of a line is its record kind; blank and comment lines match no kind
            // and are skipped.
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "v") ++positions;
            else if (kind == "vt") ++texCoords;
            else if (kind == "vn") ++normals;
            else if (kind == "o" || kind == "g") ++objects;
            else if (kind == "f") {
                ++faces;
                std::string corner;
                int corners = 0;
                while (words >> corner) {
                    ++corners;
                    int v = 0, t = 0, n = 0;
                    char slash;
                    // Parses a corner as v/t/n. A corner without the slashes leaves t and n at 0,
                    // which fails the check, and since the counts only cover records read so far,
                    // a forward or negative reference fails too.
                    std::istringstream(corner) >> v >> slash >> t >> slash >> n;
                    EXPECT_TRUE(v >= 1 && v <= positions && t >= 1 && t <= texCoords && n >= 1 && n <= normals)
                        << line;
                }
                // Exactly three corners per face: quads and polygons are rejected.
                EXPECT_EQ(corners, 3) << line;
            }
        }
        EXPECT_EQ(objects, 1);
        EXPECT_GT(faces, 0);
    }
}

// A looping sound must not jump where its end meets its start: the step
// across the seam is no larger than the largest step inside the clip.
TEST(GeneratedAssets, SoundsAreMonoSixteenBitAndLoopWithoutAClick) {
    for (const char* name : {"fire", "macerator", "combustion", "chemicalReactor"}) {
        SCOPED_TRACE(name);
        const std::string path = assets + "/sounds/" + name + ".wav";
        std::ifstream file(path, std::ios::binary);
        WavFormat format;
        // The samples are read right after the header, from wherever loadWavHeader leaves the
        // stream.
        ASSERT_TRUE(loadWavHeader(file, path, format));
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.bitsPerSample, 16);
        // dataSize is in bytes, and each 16-bit mono sample takes two of them.
        std::vector<int16_t> samples(size_t(format.dataSize) / 2);
        file.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
        // The clip must hold more than 22050 samples.
        ASSERT_GT(samples.size(), 22050u);
        int largestStep = 0, peak = 0;
        for (size_t i = 1; i < samples.size(); ++i) {
            // The int16_t operands are promoted to int before subtracting, so the widest step,
            // 32767 - (-32768) = 65535, does not overflow.
            largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
            peak = std::max(peak, std::abs(int(samples[i])));
        }
        // A peak above 8000 rules out a clip that is nearly silent, where every step would
        // trivially be small.
        EXPECT_GT(peak, 8000);
        EXPECT_LE(std::abs(samples.front() - samples.back()), largestStep);
        // Neither end sits in a quiet gap that the loop would make audible.
        EXPECT_LT(std::abs(samples.front() - samples.back()), peak / 2);
    }
}

}  // namespace
