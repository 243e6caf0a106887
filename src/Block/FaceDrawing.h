#pragma once
// One textured rectangle of a block mesh: corner o, axes u and v (u × v is the
// outward normal), showing the tile part a..b along u and c..d along v. The
// rectangle spans o + [0, b − a] u + [0, d − c] v. Without flip the tile's v
// runs against the face's v from vMin + d h at the corner; flipped, from
// vMax − c h (side faces, so the tile stands upright). The caller sets the
// normal of renderer.currentVertex first.
#include <glm/vec3.hpp>

#include "Presentation/BlockAtlas.h"

class ChunkRenderer;

void drawFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 o, glm::vec3 u, glm::vec3 v,
              double a, double b, double c, double d, bool flip);
