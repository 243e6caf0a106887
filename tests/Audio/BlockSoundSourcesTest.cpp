// The looping sounds of a chunk's blocks follow each finished mesh: one
// source per cell that ever sounded, at the cell's centre in the world.
#include <gtest/gtest.h>

#include "Audio/AudioSource.h"
#include "Audio/BlockSoundSources.h"
#include "Presentation/Sound.h"

namespace {

TEST(BlockSoundSources, CellsKeepTheirSourceAndFallSilentWhenTheirSoundGoes) {
    BlockSoundSources sources;
    const int cell = 1 + 16 * 2 + 256 * 3;
    sources.update({16, -32, 48}, {{cell, &Sound::macerator}, {5, &Sound::NONE}});
    ASSERT_EQ(sources.size(), 1u);  // silent cells get no source
    const AudioSource* source = sources.sourceOf(cell);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(&source->getSound(), &Sound::macerator);

    // The next mesh lacks the cell: the same source stops.
    sources.update({16, -32, 48}, {});
    EXPECT_EQ(sources.sourceOf(cell), source);
    EXPECT_EQ(&source->getSound(), &Sound::NONE);

    // A later sound restarts that same source; another cell gets its own.
    sources.update({16, -32, 48}, {{cell, &Sound::fire}, {0, &Sound::combustion}});
    EXPECT_EQ(sources.sourceOf(cell), source);
    EXPECT_EQ(&source->getSound(), &Sound::fire);
    EXPECT_EQ(sources.size(), 2u);
    EXPECT_EQ(&sources.sourceOf(0)->getSound(), &Sound::combustion);
}

}  // namespace
