// What the energy and fluid sides of a machine do unless the machine says
// otherwise: give nothing, take nothing.
#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"

int IElectricMachine::drainEnergy(int, int) { return 0; }

std::string IFluidMachine::getDefaultFluidToPull(int) { return ""; }

int IFluidMachine::pullFluid(int, std::string, int) { return 0; }

int IFluidMachine::pushFluid(int, std::string, int) { return 0; }
