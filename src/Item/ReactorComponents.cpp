// How batteries and coils act inside the chemical reactor. The reactor's
// energy input and heating come with the reactor machine; until it exists the
// components leave the reactor alone.
#include "Item/Battery.h"
#include "Item/Coil.h"

void Battery::updateChemicalReactor(ItemStack&, MChemicalReactor&) const {}

void Coil::updateChemicalReactor(ItemStack&, MChemicalReactor&) const {}
