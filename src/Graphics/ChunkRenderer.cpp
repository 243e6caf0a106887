/*
 * Decides whether a chunk's meshes may be freed, and marks them gone.
 */
#include "Graphics/ChunkRenderer.h"

bool ChunkRenderer::purgeMeshes() {
    if (busy.load() || framesSinceUse <= 4) return false;
    hasMeshes = false;
    return true;
}
