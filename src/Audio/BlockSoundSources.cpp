/*
 * Keeps one looping AudioSource per sounding cell of a chunk, in a map keyed by the packed cell
 * index and created on the cell's first sound. update sets the sound of each listed cell and
 * silences the rest; only clear removes sources.
 */
#include "Audio/BlockSoundSources.h"

#include <unordered_set>

#include "Audio/AudioSource.h"
#include "Presentation/Sound.h"

BlockSoundSources::BlockSoundSources() = default;
BlockSoundSources::~BlockSoundSources() = default;

void BlockSoundSources::update(glm::ivec3 origin, const std::vector<ChunkRenderer::CellSound>& sounding) {
    std::unordered_set<int> heard;
    for (const ChunkRenderer::CellSound& cell : sounding) {
        if (cell.sound == nullptr || cell.sound->isNone()) continue;
        std::unique_ptr<AudioSource>& source = m_sources[cell.cell];
        if (!source) {
            source = std::make_unique<AudioSource>();
            // Unpacks x + 16y + 256z: cell 273 gives (1, 1, 1), and adding 0.5 puts the source at
            // the cell's centre.
            const glm::ivec3 local(cell.cell & 15, (cell.cell >> 4) & 15, (cell.cell >> 8) & 15);
            source->setPosition(glm::vec3(origin + local) + 0.5f);
        }
        source->setSound(*cell.sound);
        heard.insert(cell.cell);
    }
    for (auto& [cell, source] : m_sources) {
        if (heard.count(cell) == 0) source->setSound(Sound::NONE);
    }
}

void BlockSoundSources::clear() { m_sources.clear(); }

const AudioSource* BlockSoundSources::sourceOf(int cell) const {
    auto it = m_sources.find(cell);
    return it == m_sources.end() ? nullptr : it->second.get();
}
