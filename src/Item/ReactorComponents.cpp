// How batteries and coils act inside the chemical reactor, on every reactor
// tick while it is switched on.
#include <memory>

#include "Item/Battery.h"
#include "Item/Coil.h"
#include "Machine/IElectricMachine.h"
#include "Machine/MChemicalReactor.h"

void Battery::updateChemicalReactor(ItemStack& stack, MChemicalReactor& reactor) const {
    int side = 0;
    std::shared_ptr<IElectricMachine> input = reactor.getCasingEnergyInput(side);
    rechargeFrom(stack, input.get(), side);
}

void Coil::updateChemicalReactor(ItemStack& stack, MChemicalReactor& reactor) const {
    heat(stack, [&](int joules) { return reactor.drainEnergy(joules); },
         [&](int kelvin) { reactor.heatUp(kelvin); });
}
