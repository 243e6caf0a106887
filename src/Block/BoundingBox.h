#pragma once
// An axis-aligned box given by its two corners. Blocks and the player collide
// with BoundingBox<double>; the chunk tree takes BoundingBox<int> for the
// half-open region of chunks it keeps loaded.
template <typename T>
struct BoundingBox {
    T minX{}, minY{}, minZ{};
    T maxX{}, maxY{}, maxZ{};

    // Closed ranges on every axis: boxes that only touch count as intersecting.
    bool intersects(const BoundingBox& other) const {
        return minX <= other.maxX && other.minX <= maxX &&
               minY <= other.maxY && other.minY <= maxY &&
               minZ <= other.maxZ && other.minZ <= maxZ;
    }

    bool operator==(const BoundingBox&) const = default;
};
