/*
 * Describes the coil in the reactor window and converts drained energy into heat.
 */
#include "Item/Coil.h"

#include "Presentation/Material.h"

Coil::Coil(std::string name) : BasicItem(std::move(name), "Coil", Material::coil) {}

void Coil::describeInChemicalReactor(const ItemStack&, std::ostream& out) const {
    out << "Heats up the reactor." << std::endl;
    out << "A battery must be in the reactor." << std::endl;
    out << "Drains 1 J/t per coil." << std::endl;
}

void Coil::heat(const ItemStack& stack, const std::function<int(int)>& drain,
                const std::function<void(int)>& heatUp) const {
    // The heat follows what `drain` actually gave: asking 5 J for five coils and receiving 3 J
    // heats by 60 K.
    const int drained = drain(stack.getCount());
    heatUp(kelvinPerJoule * drained);
}
