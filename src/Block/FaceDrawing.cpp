/*
 * Maps a face's tile fractions a..b and c..d into atlas coordinates, then passes the axes scaled
 * by their spans to appendFace.
 */
#include "Block/FaceDrawing.h"

#include "World/ChunkRenderer.h"

void drawFace(ChunkRenderer& renderer, const BlockAtlas::Texture& texture, glm::vec3 o, glm::vec3 u, glm::vec3 v,
              double a, double b, double c, double d, bool flip) {
    renderer.currentVertex.uVec = u;
    renderer.currentVertex.vVec = v;
    const float w = texture.uMax - texture.uMin;
    const float h = texture.vMax - texture.vMin;
    const auto uA = float(texture.uMin + a * w);
    const auto uB = float(texture.uMin + b * w);
    // Example with c = 0 and d = 0.5: unflipped gives vMin..vMin + h/2, flipped gives vMax −
    // h/2..vMax.
    const auto vC = float(flip ? texture.vMax - d * h : texture.vMin + c * h);
    const auto vD = float(flip ? texture.vMax - c * h : texture.vMin + d * h);
    renderer.appendFace(o, float(b - a) * u, float(d - c) * v, uA, uB, vC, vD);
}
