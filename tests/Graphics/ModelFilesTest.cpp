// What the model and sky loaders accept from files: OBJ meshes (one mesh,
// sound triangles, indices within their lists, finite tangents) and cube-map
// face sizes; and the crack stage of a dig.
#include <cmath>
#include <filesystem>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "Graphics/Cubemap.h"
#include "Graphics/ObjModel.h"
#include "Graphics/WorldDrawing.h"
#include "Graphics/WorldRenderer.h"
#include "TestSupport.h"

namespace {

// A single four-cornered face with its own texture coordinate at each corner and one shared
// normal, so parsing must split it into triangles; texture v is 1 along y = 0 and 0 along y = 1.
const char* const quad =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n"
    "vn 0 0 1\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

// True only when all three components are finite, so a NaN or infinity in any one of them fails.
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Six indices equal to 0..5 in order mean that no vertex is shared between the two triangles, and
// vertices[1] being the face's second corner shows that the first triangle keeps the file's corner
// order.
TEST(ObjModel, AQuadBecomesTwoTrianglesWithOneVertexPerCornerAndRealTangents) {
    const ObjModel model = ObjModel::parse(quad);
    ASSERT_EQ(model.status, ObjModel::Status::Loaded);
    EXPECT_EQ(model.meshCount, 1u);
    ASSERT_EQ(model.indices.size(), 6u);
    ASSERT_EQ(model.vertices.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(model.indices[i], i);
    EXPECT_EQ(model.vertices[1].position, glm::vec3(1, 0, 0));
    EXPECT_EQ(model.vertices[1].texCoords, glm::vec2(1, 1));
    for (const WorldVertex& v : model.vertices) {
        EXPECT_EQ(v.normal, glm::vec3(0, 0, 1));
        // u grows along +x, v (downward in the image) along -y.
        EXPECT_NEAR(glm::dot(glm::normalize(v.uVec), glm::vec3(1, 0, 0)), 1.0f, 1e-5f);
        EXPECT_NEAR(glm::dot(glm::normalize(v.vVec), glm::vec3(0, -1, 0)), 1.0f, 1e-5f);
    }
}

// The triangle lies in the plane y = 0 and has no vn or vt lines, so the normal has to come from
// the face and the tangents from something other than coordinates.
TEST(ObjModel, MissingNormalsAndCoordinatesStillGiveFiniteUnitFrames) {
    // No texture coordinates at all: the tangents cannot come from them.
    const ObjModel model = ObjModel::parse("v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
    ASSERT_EQ(model.status, ObjModel::Status::Loaded);
    for (const WorldVertex& v : model.vertices) {
        ASSERT_TRUE(finite(v.normal) && finite(v.uVec) && finite(v.vVec));
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);  // the face normal
        EXPECT_NEAR(glm::length(v.uVec), 1.0f, 1e-5f);
        // Both tangents must lie in the face's plane; the length of vVec is not checked, only its
        // direction.
        EXPECT_NEAR(glm::dot(v.uVec, v.normal), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::dot(v.vVec, v.normal), 0.0f, 1e-5f);
    }
}

TEST(ObjModel, FilesThatAreNotOneSoundMeshAreRefused) {
    struct Case {
        const char* what;
        const char* text;
        ObjModel::Status status;
        size_t meshes;
    };
    // In OBJ, vertex indices are global across objects, so object b can reuse vertices 1 to 3 and
    // still count as a second mesh.
    const Case cases[] = {
        {"no data", "", ObjModel::Status::Unreadable, 0},
        {"vertices but no face", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", ObjModel::Status::WrongMeshCount, 0},
        {"position index past the list", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", ObjModel::Status::Unreadable, 1},
        {"normal index past the list", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//4\n",
         ObjModel::Status::Unreadable, 1},
        {"coordinate index past the list", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/7\n",
         ObjModel::Status::Unreadable, 1},
        {"two objects", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nf 3 2 1\n", ObjModel::Status::WrongMeshCount, 2},
    };
    for (const Case& c : cases) {
        const ObjModel model = ObjModel::parse(c.text);
        EXPECT_EQ(model.status, c.status) << c.what;
        // The reported mesh count is compared only for the WrongMeshCount cases.
        if (c.status == ObjModel::Status::WrongMeshCount) {
            EXPECT_EQ(model.meshCount, c.meshes) << c.what;
        }
        if (model.status != ObjModel::Status::Loaded) {
            EXPECT_TRUE(model.indices.empty()) << c.what;  // never a partial mesh
        }
    }
}

class ObjFiles : public test::InTempDir {};

// Both files hold the same text, so the refusal of quad.txt comes from its name and not its
// contents; a file that does not exist gives Unreadable rather than failing some other way.
TEST_F(ObjFiles, OnlyReadableObjPathsLoad) {
    test::writeFile("quad.obj", quad);
    test::writeFile("quad.txt", quad);
    EXPECT_EQ(ObjModel::load("quad.obj").status, ObjModel::Status::Loaded);
    EXPECT_EQ(ObjModel::load("quad.txt").status, ObjModel::Status::Unreadable);
    EXPECT_EQ(ObjModel::load("missing.obj").status, ObjModel::Status::Unreadable);
}

// KB_ASSETS_DIR is the asset root given to the build; each model sits at models/<name>/<name>.obj,
// and every vertex of every model needs finite, non-zero tangents.
TEST(ObjModel, TheGeneratedModelsLoad) {
    for (const char* name : {"player", "cracks", "doubleSidedQuad", "blockSelector", "disabledBlockSelector"}) {
        const std::string path =
            (std::filesystem::path(KB_ASSETS_DIR) / "models" / name / (std::string(name) + ".obj")).string();
        const ObjModel model = ObjModel::load(path);
        ASSERT_EQ(model.status, ObjModel::Status::Loaded) << name;
        for (const WorldVertex& v : model.vertices) {
            ASSERT_TRUE(finite(v.uVec) && glm::length(v.uVec) > 0 && glm::length(v.vVec) > 0) << name;
        }
    }
}

// Face index 0 maps to right.jpg and 5 to back.jpg. faceSizeError yields nothing when the size is
// acceptable; a first size of 0 accepts any square face, as in 256x256 after 0.
TEST(Cubemap, FacesMustBeSquareAndOfTheFirstFacesSize) {
    EXPECT_EQ(Cubemap::facePath("sky", 0), "assets/cubemaps/sky/right.jpg");
    EXPECT_EQ(Cubemap::facePath("sky", 5), "assets/cubemaps/sky/back.jpg");
    EXPECT_FALSE(Cubemap::faceSizeError("f", 256, 256, 0));
    EXPECT_FALSE(Cubemap::faceSizeError("f", 256, 256, 256));
    struct Case {
        int width, height, first;
    };
    // The cases are a non-square face, a face smaller than the first, a face larger than the
    // first, and 0x0, which is refused even though it is square and comes after a first size of 0.
    for (const Case c : {Case{256, 128, 0}, Case{128, 128, 256}, Case{512, 512, 256}, Case{0, 0, 0}}) {
        const std::optional<std::string> error = Cubemap::faceSizeError("assets/cubemaps/sky/top.jpg", c.width,
                                                                        c.height, c.first);
        ASSERT_TRUE(error) << c.width << "x" << c.height << " after " << c.first;
        EXPECT_NE(error->find("assets/cubemaps/sky/top.jpg"), std::string::npos) << *error;
    }
}

TEST(WorldDrawing, CrackStagesFollowTheDigsProgress) {
    EXPECT_EQ(WorldDrawing::crackStage(0.0f, 2.0f), 0);
    EXPECT_EQ(WorldDrawing::crackStage(0.99f * 2.0f, 2.0f), 7);
    EXPECT_EQ(WorldDrawing::crackStage(0.5f, 2.0f), 2);
    EXPECT_EQ(WorldDrawing::crackStage(5.0f, 2.0f), 7);   // beyond the hardness
    EXPECT_EQ(WorldDrawing::crackStage(-1.0f, 2.0f), 0);
    EXPECT_EQ(WorldDrawing::crackStage(1.0f, 0.0f), 7);   // no hardness: never NaN
}

TEST(WorldRenderer, TheProjectionUsesAFloatingPointAspect) {
    // t is the tangent of half the 70-degree field of view, the value the projection's scale terms
    // divide by.
    const float t = std::tan(70.0f * 0.017452778f * 0.5f);
    EXPECT_NEAR(t, 0.70018f, 1e-4f);
    const glm::mat4 wide = WorldRenderer::projection(70.0f, 8, 1000, 800);
    // 1000 / 800 gives an aspect of 1.25. The y scale is negated, so y is flipped in clip space.
    EXPECT_NEAR(wide[0][0], 1.0f / (1.25f * t), 1e-5f);
    EXPECT_NEAR(wide[1][1], -1.0f / t, 1e-5f);
    EXPECT_FLOAT_EQ(wide[2][3], -1.0f);
    // With 8 as the second argument, the far plane is expected at 8 * 16 + 39 = 167 and the near
    // plane at 0.1.
    const float far = 8 * 16 + 39, near = 0.1f;
    EXPECT_NEAR(wide[2][2], -(far + near) / (far - near), 1e-6f);
    // A one-pixel-high window still gives a finite projection.
    const glm::mat4 flat = WorldRenderer::projection(70.0f, 8, 1000, 1);
    // 1000 / 1 gives an aspect of 1000, so the x scale is tiny but finite.
    EXPECT_NEAR(flat[0][0], 1.0f / (1000.0f * t), 1e-7f);
    // A tall window: the aspect is 0.5, not 0.
    const glm::mat4 tall = WorldRenderer::projection(70.0f, 8, 400, 800);
    // 400 / 800 in integer arithmetic would be 0 and make the x scale infinite.
    EXPECT_NEAR(tall[0][0], 1.0f / (0.5f * t), 1e-5f);
}

}  // namespace
