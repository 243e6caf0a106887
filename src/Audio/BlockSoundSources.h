#pragma once
// The looping sounds of one chunk's blocks: one source per cell that has
// ever sounded, placed at the cell's centre. Each finished mesh hands over
// its list of sounding cells; a cell missing from it falls silent but keeps
// its source, which the same cell's next sound restarts; clear() releases
// them all.
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "World/ChunkRenderer.h"

class AudioSource;

class BlockSoundSources {
public:
    BlockSoundSources();
    ~BlockSoundSources();
    BlockSoundSources(const BlockSoundSources&) = delete;
    BlockSoundSources& operator=(const BlockSoundSources&) = delete;

    // Brings the sources in line with a mesh's sounding cells (in cell
    // order) of the chunk at `origin`.
    void update(glm::ivec3 origin, const std::vector<ChunkRenderer::CellSound>& sounding);

    // Releases every source (each stops as it goes).
    void clear();

    // The source of a cell (x + 16y + 256z), or null when it never sounded.
    const AudioSource* sourceOf(int cell) const;
    size_t size() const { return m_sources.size(); }

private:
    std::unordered_map<int, std::unique_ptr<AudioSource>> m_sources;
};
