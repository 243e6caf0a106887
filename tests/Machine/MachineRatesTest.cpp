// Every machine's rates, as one table: what a machine turns into what per
// tick, its limits and its heat.
#include <functional>

#include <gtest/gtest.h>

#include "Machine/MAccumulator.h"
#include "Machine/MChemicalReactor.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MElectricLamp.h"
#include "Machine/MOilRefinery.h"
#include "Machine/MPot.h"
#include "Machine/MPump.h"
#include "Machine/MSteamGenerator.h"
#include "MachineBytes.h"
#include "MachineTestSupport.h"

using namespace test;

namespace {

// Builds a generator from state bytes read back in this order: switch, petrol in ml, then stored
// joules. The rows below confirm it: petrol 1000 and stored 0 come back as "995 ml 70 J" after one
// tick.
std::shared_ptr<MCombustionGenerator> generator(GameWorld& w, int x, int y, int z, bool on, int petrol, int stored,
                                                uint8_t meta = 0) {
    return w.withState<MCombustionGenerator>(x, y, z, "main:combustionGenerator",
                                             slotsThen(2, on, int32_t(petrol), int32_t(stored)), meta);
}

// Places the reactor at the origin with 36 slots, switched off, at the given temperature.
std::shared_ptr<MChemicalReactor> reactor(GameWorld& w, int temperature) {
    return w.withState<MChemicalReactor>(0, 0, 0, "main:chemicalReactor",
                                         slotsThen(36, false, int32_t(temperature), int32_t(0), int32_t(0)));
}

// Heats the reactor so that after this tick's drift it is at least `kelvin`.
void holdAt(MChemicalReactor& r, int kelvin) { r.heatUp((kelvin * 10 - 290) / 9 + 2 - r.getTemperature()); }

// One row of the table. `what` is the label shown when the row fails, `measure` builds its own
// world and returns text, and `expected` is that text exactly.
struct Rate {
    const char* what;
    std::function<std::string()> measure;
    const char* expected;
};

// Each measure makes its own GameWorld, so no row depends on another. Results are compared as
// whole strings, so every changed number appears in the failure message.
const Rate rates[] = {
    {"combustion generator: 5 ml of petrol give 70 J per tick, bit 2 set",
     [] {
         GameWorld w(-16, 15);
         auto g = generator(w, 0, 0, 0, true, 1000, 0);
         w.tick();
         // The meta byte of 4 is the burning bit (bit 2) on top of output side 0.
         return formatString("$+ ml $+ J meta $+", g->getPetrolLevel(), g->getStoredEnergy(), int(w->getBlockMeta(0, 0, 0)));
     },
     "995 ml 70 J meta 4"},
    {"combustion generator: no burning above 930 J; at 930 one tick reaches 1000",
     [] {
         GameWorld w(-16, 15);
         // At 931 J the generator is above the 930 J limit: petrol stays at 1000 and the meta
         // reads 0.
         auto g = generator(w, 0, 0, 0, true, 1000, 931);
         w.tick();
         std::string held = formatString("$+ $+ meta $+", g->getPetrolLevel(), g->getStoredEnergy(), int(w->getBlockMeta(0, 0, 0)));
         // Draining 1 J through face 0, the output side for meta 0, leaves 930. The next tick then
         // burns 5 ml and adds 70 J, giving exactly 1000.
         g->drainEnergy(0, 1);
         w.tick();
         return held + formatString(", $+ $+", g->getPetrolLevel(), g->getStoredEnergy());
     },
     "1000 931 meta 0, 995 1000"},
    {"combustion generator: 4 ml of petrol do not burn",
     [] {
         GameWorld w(-16, 15);
         // The generator starts with bit 2 set in its meta (4). Reading 0 afterwards shows that a
         // tick with too little petrol to burn clears the bit.
         auto g = generator(w, 0, 0, 0, true, 4, 0, 4);
         w.tick();
         return formatString("$+ $+ meta $+", g->getPetrolLevel(), g->getStoredEnergy(), int(w->getBlockMeta(0, 0, 0)));
     },
     "4 0 meta 0"},
    {"oil refinery: 10 J and 1 ml of oil give 20 ml of petrol",
     [] {
         GameWorld w(-16, 15);
         // The state is switch on, 100 ml of oil, 0 ml of petrol, 1000 J. One tick yields 990 J,
         // 99 ml of oil and 20 ml of petrol.
         auto r = w.withState<MOilRefinery>(0, 0, 0, "main:oilRefinery", slotsThen(3, true, int32_t(100), int32_t(0), int32_t(1000)));
         w.tick();
         return formatString("$+ J $+ oil $+ petrol", r->getStoredEnergy(), r->getOilAmount(), r->getPetrolAmount());
     },
     "990 J 99 oil 20 petrol"},
    {"oil refinery: refines up to 20000 ml of petrol, not beyond",
     [] {
         GameWorld w(-16, 15);
         // For 19981 ml, adding 20 would pass 20000, so nothing is refined. For 19980 ml, adding
         // 20 reaches 20000 exactly.
         auto full = w.withState<MOilRefinery>(0, 0, 0, "main:oilRefinery", slotsThen(3, true, int32_t(100), int32_t(19981), int32_t(1000)));
         auto last = w.withState<MOilRefinery>(3, 0, 0, "main:oilRefinery", slotsThen(3, true, int32_t(100), int32_t(19980), int32_t(1000)));
         w.tick();
         return formatString("$+ $+", full->getPetrolAmount(), last->getPetrolAmount());
     },
     "19981 20000"},
    {"oil refinery: 9 J refine nothing",
     [] {
         GameWorld w(-16, 15);
         // With 9 J, one J short of a step, the energy, oil and petrol all stay unchanged.
         auto r = w.withState<MOilRefinery>(0, 0, 0, "main:oilRefinery", slotsThen(3, true, int32_t(100), int32_t(0), int32_t(9)));
         w.tick();
         return formatString("$+ $+ $+", r->getStoredEnergy(), r->getOilAmount(), r->getPetrolAmount());
     },
     "9 100 0"},
    {"electric lamp: 20 ticks lit per joule, drawn from below",
     [] {
         GameWorld w(-16, 15);
         // With meta 0 the accumulator's input side is another face, so the lamp placed above it
         // at z=1 can draw from it.
         auto a = w.withState<MAccumulator>(0, 0, 0, "main:accumulator", slotsThen(2, int32_t(100)), 0);
         w.put(0, 0, 1, "main:electricLamp", 7);
         auto lamp = w.machine<MElectricLamp>(0, 0, 1);
         int litTicks = 0;
         for (int i = 0; i < 100; ++i) {
             w.tick();
             // Bit 8 of the lamp's meta is its lit flag. The low three bits (7 here) are the
             // colour, read separately below.
             litTicks += (w->getBlockMeta(0, 0, 1) & 8) ? 1 : 0;
         }
         // 100 ticks lit at 20 ticks per joule should cost 5 J, measured as the drop from the
         // accumulator's 100 J.
         return formatString("$+ J drawn, lit $+ of 100 ticks, colour $+", 100 - a->getEnergy(), litTicks,
                             w->getBlockMeta(0, 0, 1) & 7);
     },
     "5 J drawn, lit 100 of 100 ticks, colour 7"},
    {"accumulator: fills to 100000 J from its input side, gives through the others",
     [] {
         GameWorld w(-16, 15);
         // The accumulator starts 50 J below capacity with input side 1. The neighbouring
         // generator loses 50 of its 1000 J, leaving 950.
         auto a = w.withState<MAccumulator>(0, 0, 0, "main:accumulator", slotsThen(2, int32_t(99950)), 1);
         auto g = generator(w, 1, 0, 0, false, 0, 1000, 0);
         w.tick();
         std::string filled = formatString("$+ $+", a->getEnergy(), g->getStoredEnergy());
         // Draining through input face 1 gives 0; draining through top face 5 gives the 500 asked
         // for.
         return filled + formatString(", input face $+, top face $+", a->drainEnergy(1, 500), a->drainEnergy(5, 500));
     },
     "100000 950, input face 0, top face 500"},
    {"pump: a full water block below gives 256 ml for 1 J",
     [] {
         GameWorld w(-16, 15);
         w.put(0, 0, -1, "main:waterBlock", 255);
         auto g = generator(w, 0, 1, 0, false, 0, 10, 2);  // output side −y, towards the pump
         auto p = w.withState<MPump>(0, 0, 0, "main:pump", serialize(std::string(), int32_t(1000), int32_t(0), true, int32_t(0)), 0);
         w.tick();
         return formatString("$+ ml $+, $+ J used, below $+", p->getBufferedAmount(), p->getFluidName(),
                             10 - g->getStoredEnergy(), w->nameAt(0, 0, -1));
     },
     "256 ml main:water, 1 J used, below main:air"},
    {"steam generator: at its steady 7920 K, 7 ml of water give 7 J per tick",
     [] {
         GameWorld w(-16, 15);
         // At 7920 K the temperature reads the same after the tick. 1000 ml of water drops to 993,
         // and the store gains 7 J.
         auto s = w.withState<MSteamGenerator>(0, 0, 0, "main:steamGenerator",
                                               slotsThen(3, int32_t(7920), int32_t(1000), int32_t(500), int32_t(1200), int32_t(0)));
         w.tick();
         return formatString("$+ K $+ ml $+ J", s->getTemperature(), s->getWaterLevel(), s->getStoredEnergy());
     },
     "7920 K 993 ml 7 J"},
    {"steam generator: cooling 2000 → 1980, 150 → 149, 99 → 98; water 3 ml at 5000 K give 3 J",
     [] {
         GameWorld w(-16, 15);
         std::string text;
         int x = 0;
         for (int t : {2000, 150, 99}) {
             // Each boiler is placed 3 further along x so that each read concerns only the boiler
             // just made. 2000 K loses 20, while 150 and 99 each lose 1.
             auto s = w.withState<MSteamGenerator>(x += 3, 0, 0, "main:steamGenerator", slotsThen(3, int32_t(t)));
             w.tick();
             text += formatString("$+ ", s->getTemperature());
         }
         // With only 3 ml of water at 5000 K, all 3 ml boil, giving 3 J and an empty tank.
         auto s = w.withState<MSteamGenerator>(-5, 0, 0, "main:steamGenerator", slotsThen(3, int32_t(5000), int32_t(3)));
         w.tick();
         return text + formatString("$+ ml $+ J", s->getWaterLevel(), s->getStoredEnergy());
     },
     "1980 149 98 0 ml 3 J"},
    {"stone pot: one coal first reaches 1000 K after 119 burning ticks",
     [] {
         GameWorld w(-16, 15);
         w.put(0, 0, 0, "main:stonePot");
         auto p = w.machine<MPot>(0, 0, 0);
         p->setStackInSlot(MPot::fuel, item("main:coal"));
         int ticks = 0;
         // The 5000-tick bound ends the loop if 1000 K is never reached. Fuel goes from 1200 to
         // 1081, one unit per tick over the 119 ticks.
         while (p->getTemperature() < 1000 && ticks < 5000) {
             w.tick();
             ++ticks;
         }
         return formatString("$+ ticks, fuel left $+ of $+", ticks, p->getFuelCurrent(), p->getFuelBatch());
     },
     "119 ticks, fuel left 1081 of 1200"},
    {"pots at 1500 K: 1 progress per tick; 1800 per item in stone, 900 in iron",
     [] {
         GameWorld w(-16, 15);
         std::string text;
         for (const char* kind : {"main:stonePot", "main:ironPot"}) {
             // kind[5] is the first letter after "main:", so 'i' picks out the iron pot and places
             // it at x=3, apart from the stone pot.
             auto p = w.withState<MPot>(kind[5] == 'i' ? 3 : 0, 0, 0, kind, slotsThen(3, int32_t(1500)));
             p->setStackInSlot(MPot::input, blockStack("main:copperOre"));
             w.tick();
             // The progress after one tick at 1500 K is shown beside getCompletedProgress for the
             // pot's kind: 1800 for stone, 900 for iron.
             text += formatString("$+/$+ ", p->getProgress(), MPot::getCompletedProgress(p->isIron()));
         }
         return text;
     },
     "1/1800 1/900 "},
    {"pots: heat levels off near 3020 K (stone) and 3960 K (iron)",
     [] {
         GameWorld w(-16, 15);
         std::string text;
         for (const char* kind : {"main:stonePot", "main:ironPot"}) {
             // 100000 fuel keeps both pots burning through all 5000 ticks, so the final
             // temperature is where heating and cooling balance.
             auto p = w.withState<MPot>(kind[5] == 'i' ? 3 : 0, 0, 0, kind, slotsThen(3, int32_t(0), int32_t(0), int32_t(100000)));
             w.tick(5000);
             text += formatString("$+ meta $+ ", p->getTemperature(), int(w->getBlockMeta(p->x, 0, 0)));
         }
         return text;
     },
     "3021 meta 7 3960 meta 7 "},
    {"chemical reactor: cooling 2000 → 1830 → 1677; 305 → 304; 295 → 296; meta bit 2 above 450 K",
     [] {
         GameWorld w(-16, 15);
         // From 2000 K, the excess of 1700 over 300 loses a tenth (170), giving 1830. The next
         // tick takes 153 of 1530, giving 1677.
         auto r = reactor(w, 2000);
         std::string text;
         for (int i = 0; i < 2; ++i) {
             w.tick();
             text += formatString("$+ ", r->getTemperature());
         }
         text += formatString("meta $+; ", int(w->getBlockMeta(0, 0, 0)));
         for (int t : {305, 295, 451}) {
             // heatUp by the difference sets the temperature exactly to t before the tick. The
             // meta is read only after the last one, where 451 K has already drifted to 435.
             r->heatUp(t - r->getTemperature());
             w.tick();
             text += formatString("$+ ", r->getTemperature());
         }
         return text + formatString("meta $+", int(w->getBlockMeta(0, 0, 0)));
     },
     "1830 1677 meta 4; 304 296 435 meta 0"},
    {"chemical reactor: brass every 60 ticks from 1200 K, steel every 120 from 1700 K, both at tick 120",
     [] {
         GameWorld w(-16, 15);
         // The ingredients are copper in slot 0, tin in 1, iron in 2 and coal in 3. Results are
         // read from slots 4 and 5.
         auto r = reactor(w, 300);
         r->setStackInSlot(0, item("main:copperIngot", 10));
         r->setStackInSlot(1, item("main:tinIngot", 10));
         r->setStackInSlot(2, item("main:ironIngot", 10));
         r->setStackInSlot(3, item("main:coal", 30));
         std::string text;
         for (int tick = 1; tick <= 240; ++tick) {
             // For 1300, holdAt raises the reactor to 1414. The tick's drift then takes 112 of the
             // 1114 above 300, leaving 1302.
             holdAt(*r, tick <= 120 ? 1300 : 1700);
             w.tick();
             // Samples every 60 ticks: slot 0 copper, slots 4 and 5 the products, slot 2 iron.
             if (tick % 60 == 0) {
                 text += formatString("t$+: $+ $+ $+ $+; ", tick, describe(r->getStackInSlot(0)),
                                      describe(r->getStackInSlot(4)), describe(r->getStackInSlot(5)),
                                      describe(r->getStackInSlot(2)));
             }
         }
         return text;
     },
     // Held at 1302 K up to tick 120, at 1702 K afterwards: tick 240 makes
     // steel, brass and then bronze from brass and copper.
     "t60: main:copperIngot 9 main:brassIngot 1 empty main:ironIngot 10; "
     "t120: main:copperIngot 8 main:brassIngot 2 empty main:ironIngot 10; "
     "t180: main:copperIngot 7 main:brassIngot 3 empty main:ironIngot 10; "
     "t240: main:copperIngot 5 main:brassIngot 3 main:steelIngot 1 main:ironIngot 9; "},
};

}  // namespace

TEST(MachineRates, Table) {
    for (const Rate& rate : rates) {
        // SCOPED_TRACE attaches the row's label to any failure. EXPECT_EQ lets the remaining rows
        // still run after a mismatch.
        SCOPED_TRACE(rate.what);
        EXPECT_EQ(rate.measure(), rate.expected);
    }
}
