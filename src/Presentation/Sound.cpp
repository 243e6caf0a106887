#include "Presentation/Sound.h"

Sound Sound::NONE("");
Sound Sound::macerator("macerator");
Sound Sound::combustion("combustion");
Sound Sound::chemicalReactor("chemicalReactor");
Sound Sound::fire("fire");
