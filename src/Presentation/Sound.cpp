/*
 * Defines the sound kinds. NONE has an empty name and is left out of kinds, which starts with
 * fire.
 */
#include "Presentation/Sound.h"

Sound Sound::NONE("");
Sound Sound::macerator("macerator");
Sound Sound::combustion("combustion");
Sound Sound::chemicalReactor("chemicalReactor");
Sound Sound::fire("fire");

const std::array<Sound*, 4> Sound::kinds = {&Sound::fire, &Sound::macerator, &Sound::combustion, &Sound::chemicalReactor};
