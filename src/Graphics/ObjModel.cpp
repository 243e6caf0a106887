/*
 * Turns OBJ text into an ObjModel. load and parse read it with tinyobjloader, with triangulation
 * on, and hand the reader to convert. convert counts meshes, checks every index against its list,
 * expands each face corner into its own vertex with sequential indices, checks for whole
 * triangles, and then has computeTangents fill in normals and tangents. Each failure returns a
 * default ObjModel, whose status is Unreadable; only a wrong mesh count gives WrongMeshCount, with
 * meshCount filled in.
 */
#include "Graphics/ObjModel.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <tiny_obj_loader.h>

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Objects and groups each start a mesh, and so does a material change
// after faces were read: count them as the model drawing sees them.
size_t countMeshes(const std::vector<tinyobj::shape_t>& shapes) {
    size_t count = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        const std::vector<int>& materials = shape.mesh.material_ids;
        // A shape with no faces starts no mesh.
        if (shape.mesh.num_face_vertices.empty()) continue;
        ++count;
        // Each change of material id between consecutive faces adds one mesh: ids [0,0,1,1,0]
        // count 1 + 2 = 3.
        for (size_t face = 1; face < materials.size(); ++face) {
            if (materials[face] != materials[face - 1]) ++count;
        }
    }
    return count;
}

ObjModel convert(const tinyobj::ObjReader& reader) {
    ObjModel model;
    // A reader that failed to parse yields the default Unreadable model.
    if (!reader.Valid()) return model;
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    const std::vector<tinyobj::shape_t>& shapes = reader.GetShapes();
    if (attrib.vertices.empty() && shapes.empty()) return model;  // no data at all
    model.meshCount = countMeshes(shapes);
    if (model.meshCount != 1) {
        model.status = ObjModel::Status::WrongMeshCount;
        return model;
    }
    // tinyobj stores flat float arrays, with 3 floats per position and normal and 2 per texture
    // coordinate, so these are entry counts.
    const size_t positions = attrib.vertices.size() / 3, normals = attrib.normals.size() / 3,
                 texCoords = attrib.texcoords.size() / 2;
    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            // Every index of the file must name an entry of its list; a
            // missing normal or coordinate (-1) reads as zero.
            if (index.vertex_index < 0 || size_t(index.vertex_index) >= positions) return ObjModel{};
            if (index.normal_index >= 0 && size_t(index.normal_index) >= normals) return ObjModel{};
            if (index.texcoord_index >= 0 && size_t(index.texcoord_index) >= texCoords) return ObjModel{};
            WorldVertex vertex;
            const size_t p = size_t(index.vertex_index);
            vertex.position = {attrib.vertices[3 * p], attrib.vertices[3 * p + 1], attrib.vertices[3 * p + 2]};
            if (index.normal_index >= 0) {
                const size_t n = size_t(index.normal_index);
                vertex.normal = {attrib.normals[3 * n], attrib.normals[3 * n + 1], attrib.normals[3 * n + 2]};
            }
            if (index.texcoord_index >= 0) {
                const size_t t = size_t(index.texcoord_index);
                vertex.texCoords = {attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]};
            }
            // Indices run 0, 1, 2, …, so no vertex is shared. computeTangents can then give each
            // triangle's corners their own tangents without one triangle overwriting another.
            model.indices.push_back(uint32_t(model.vertices.size()));
            model.vertices.push_back(vertex);
        }
    }
    // An empty result, or one that is not made of whole triangles, counts as unreadable.
    if (model.indices.empty() || model.indices.size() % 3 != 0) return ObjModel{};
    // Every index must name a vertex before computeTangents uses it to index the vertex list.
    for (uint32_t index : model.indices) {
        if (index >= model.vertices.size()) return ObjModel{};
    }
    computeTangents(model.vertices, model.indices);
    model.status = ObjModel::Status::Loaded;
    return model;
}

tinyobj::ObjReaderConfig config() {
    tinyobj::ObjReaderConfig config;
    // Triangulation turns polygons into triangles, so every 3 indices make one face for
    // computeTangents and the draw.
    config.triangulate = true;
    config.vertex_color = false;
    return config;
}

// Two unit vectors perpendicular to n (a unit vector) and to each other.
void perpendiculars(glm::vec3 n, glm::vec3& u, glm::vec3& v) {
    // A helper axis that is not nearly parallel to n keeps the cross product away from zero. For n
    // = (1,0,0) it takes (0,1,0), giving u = (0,0,-1) and v = (0,1,0).
    const glm::vec3 other = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    u = glm::normalize(glm::cross(other, n));
    v = glm::cross(n, u);
}

bool finiteAndNonZero(glm::vec3 v) {
    const float length = glm::length(v);
    // Zero-length, NaN and infinite vectors all fail this test.
    return std::isfinite(length) && length > 1e-12f;
}

}  // namespace

ObjModel ObjModel::load(const std::string& path) {
    // A path not ending in ".obj" is rejected before any file is opened.
    if (!endsWith(path, ".obj")) return ObjModel{};
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path, config())) return ObjModel{};
    return convert(reader);
}

ObjModel ObjModel::parse(const std::string& text) {
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(text, "", config())) return ObjModel{};
    return convert(reader);
}

void computeTangents(std::vector<WorldVertex>& vertices, const std::vector<uint32_t>& indices) {
    // Steps one triangle at a time; a trailing 1 or 2 indices that don't make a triangle are
    // skipped.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        WorldVertex& a = vertices[indices[i]];
        WorldVertex& b = vertices[indices[i + 1]];
        WorldVertex& c = vertices[indices[i + 2]];
        const glm::vec3 e1 = b.position - a.position, e2 = c.position - a.position;
        glm::vec3 faceNormal = glm::cross(e1, e2);
        // A degenerate triangle, or one with NaN positions, falls back to the normal (0,0,1).
        faceNormal = finiteAndNonZero(faceNormal) ? glm::normalize(faceNormal) : glm::vec3(0, 0, 1);
        const glm::vec2 d1 = b.texCoords - a.texCoords, d2 = c.texCoords - a.texCoords;
        // This is the determinant of the 2×2 matrix of texture-coordinate edges. With d1 = (1,0)
        // and d2 = (0,1), det is 1, so u is e1 and v is e2.
        const float det = d1.x * d2.y - d2.x * d1.y;
        glm::vec3 u, v;
        if (std::abs(det) > 1e-12f) {
            // These tangents are not normalized, so they carry the scale of the texture mapping.
            u = (e1 * d2.y - e2 * d1.y) / det;
            v = (e2 * d1.x - e1 * d2.x) / det;
        }
        // When the texture coordinates don't span a plane, or the result is not finite, any
        // orthonormal pair around the face normal is used instead.
        if (std::abs(det) <= 1e-12f || !finiteAndNonZero(u) || !finiteAndNonZero(v)) {
            perpendiculars(faceNormal, u, v);
        }
        for (WorldVertex* corner : {&a, &b, &c}) {
            // A valid normal from the file is kept. uVec and vVec are always overwritten, so with
            // shared vertices the last triangle touching a vertex wins.
            if (!finiteAndNonZero(corner->normal)) corner->normal = faceNormal;
            corner->uVec = u;
            corner->vVec = v;
        }
    }
}
