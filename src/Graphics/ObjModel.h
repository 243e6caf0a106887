#pragma once
// Reads a model's Wavefront OBJ file into world vertices and 32-bit indices:
// one vertex per face corner (position, normal, texture coordinate, with
// tangents computed from the texture coordinates so normal mapping and
// lighting stay finite), polygons split into triangles. The parsing is
// tinyobjloader's; this layer checks what the model drawing relies on.
#include <cstdint>
#include <string>
#include <vector>

#include "Presentation/MeshRecords.h"

struct ObjModel {
    enum class Status {
        Loaded,
        // Not a ".obj" path, unreadable, no data, an index outside its list,
        // no triangle, or an index count that is not a multiple of 3.
        Unreadable,
        // Not exactly one mesh (objects, groups and material changes each
        // start one once faces were read).
        WrongMeshCount,
    };

    Status status = Status::Unreadable;
    size_t meshCount = 0;
    std::vector<WorldVertex> vertices;
    std::vector<uint32_t> indices;

    static ObjModel load(const std::string& path);
    // The same from OBJ text in memory (tests).
    static ObjModel parse(const std::string& text);
};

// Gives every triangle's corners uVec and vVec: the directions in which the
// texture coordinates u and v grow across the triangle; for a triangle
// whose coordinates do not span the plane, any two unit vectors
// perpendicular to its normal. A zero normal is replaced by the face normal.
void computeTangents(std::vector<WorldVertex>& vertices, const std::vector<uint32_t>& indices);
