// Each machine's behaviour at its edges: faces, slots, switches, full stores
// and neighbours that are missing or not ready.
#include <gtest/gtest.h>

#include "Machine/MAccumulator.h"
#include "Machine/MBarrel.h"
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

std::shared_ptr<MCombustionGenerator> generator(GameWorld& w, int x, int y, int z, int stored, uint8_t meta) {
    return w.withState<MCombustionGenerator>(x, y, z, "main:combustionGenerator",
                                             slotsThen(2, false, int32_t(0), int32_t(stored)), meta);
}

std::shared_ptr<MAccumulator> accumulator(GameWorld& w, int x, int y, int z, int energy, uint8_t inputSide) {
    return w.withState<MAccumulator>(x, y, z, "main:accumulator", slotsThen(2, int32_t(energy)), inputSide);
}

std::shared_ptr<MPump> pump(GameWorld& w, int x, int y, int z, uint8_t meta, bool on = true) {
    return w.withState<MPump>(x, y, z, "main:pump", serialize(std::string(), int32_t(1000), int32_t(0), on, int32_t(0)),
                              meta);
}

// A lamp, white and unlit, with its machine made (as its chunk's loading or
// a player's placement would).
std::shared_ptr<MElectricLamp> lamp(GameWorld& w, int x, int y, int z) {
    w.put(x, y, z, "main:electricLamp", 7);
    return w.machine<MElectricLamp>(x, y, z);
}

std::shared_ptr<MBarrel> barrel(GameWorld& w, int x, int y, int z, const char* block, const char* fluid, int amount) {
    return w.withState<MBarrel>(x, y, z, block, slotsThen(2, std::string(fluid), int32_t(amount)));
}

}  // namespace

TEST(Accumulator, FacesSlotsAndFullness) {
    GameWorld w(-16, 15);
    // A battery in the input slot is emptied before the wire is asked.
    auto a = accumulator(w, 0, 0, 0, 0, 0);
    auto g = generator(w, -1, 0, 0, 500, 1);
    a->setStackInSlot(0, battery(2000));
    w.tick();
    EXPECT_EQ(a->getEnergy(), 2500);
    EXPECT_EQ(batteryCharge(a->getStackInSlot(0)), 0);
    // A full accumulator draws nothing and still charges its output item.
    auto full = accumulator(w, 0, 3, 0, MAccumulator::capacity, 0);
    auto g2 = generator(w, -1, 3, 0, 500, 1);
    full->setStackInSlot(1, battery(0));
    w.tick();
    EXPECT_EQ(g2->getStoredEnergy(), 500);
    EXPECT_EQ(batteryCharge(full->getStackInSlot(1)), 5000);
    EXPECT_EQ(full->getEnergy(), MAccumulator::capacity - 5000);
    // At 0 J with nothing on its input side it charges nothing.
    auto empty = accumulator(w, 0, 6, 0, 0, 0);
    empty->setStackInSlot(1, battery(0));
    w.tick();
    EXPECT_EQ(batteryCharge(empty->getStackInSlot(1)), 0);
    // Input side below: a lamp on top is fed, one below is not.
    auto down = accumulator(w, 5, 0, 0, 100, 4);
    lamp(w, 5, 0, 1);
    lamp(w, 5, 0, -1);
    w.tick();
    EXPECT_EQ(w->getBlockMeta(5, 0, 1), 15);
    EXPECT_EQ(w->getBlockMeta(5, 0, -1), 7);
    EXPECT_EQ(down->getEnergy(), 99);
}

TEST(CombustionGenerator, FuelFacesAndSwitch) {
    GameWorld w(-16, 15);
    auto g = w.withState<MCombustionGenerator>(0, 0, 0, "main:combustionGenerator",
                                               slotsThen(2, false, int32_t(19500), int32_t(0)), 2);
    // Petrol through the top only: 500 ml of 1000 fit.
    EXPECT_EQ(g->pushFluid(4, "main:petrol", 1000), 0);
    EXPECT_EQ(g->pushFluid(5, "main:oil", 1000), 0);
    EXPECT_EQ(g->pushFluid(5, "main:petrol", 1000), 500);
    g->setSwitch(true);
    w.tick();
    EXPECT_EQ(g->getStoredEnergy(), 70);
    EXPECT_EQ(w->getBlockMeta(0, 0, 0), 6);
    // Energy leaves through the output side (2) only.
    EXPECT_EQ(g->drainEnergy(3, 10), 0);
    EXPECT_EQ(g->drainEnergy(2, 10), 10);
    // Switched off: no burning from the next tick, the store stays.
    g->setSwitch(false);
    w.tick();
    EXPECT_EQ(g->getStoredEnergy(), 60);
    EXPECT_EQ(w->getBlockMeta(0, 0, 0), 2);
    // A capsule of petrol empties into the tank, one of water does not; a
    // battery in the recharge slot takes the store.
    auto h = w.withState<MCombustionGenerator>(3, 0, 0, "main:combustionGenerator", slotsThen(2, false, int32_t(0), int32_t(900)));
    h->setStackInSlot(0, capsule("main:petrol", 300));
    h->setStackInSlot(1, battery(0));
    w.tick();
    EXPECT_EQ(h->getPetrolLevel(), 300);
    EXPECT_EQ(batteryCharge(h->getStackInSlot(1)), 900);
    EXPECT_EQ(h->getStoredEnergy(), 0);
    h->setStackInSlot(0, capsule("main:water", 300));
    w.tick();
    EXPECT_EQ(h->getPetrolLevel(), 300);
    EXPECT_EQ(capsuleAmount(h->getStackInSlot(0)), 300);
}

TEST(SteamGenerator, FuelHeatAndWater) {
    GameWorld w(-16, 15);
    // A log burns 80 ticks: the boiler warms and cools again, never making
    // steam below 1000 K.
    auto s = w.withState<MSteamGenerator>(0, 0, 0, "main:steamGenerator", slotsThen(3, int32_t(0), int32_t(5000)));
    s->setStackInSlot(0, blockStack("main:oakLog"));
    unsigned hottest = 0;
    for (int i = 0; i < 400; ++i) {
        w.tick();
        hottest = std::max(hottest, s->getTemperature());
    }
    EXPECT_EQ(s->getFuelBatch(), 80);
    EXPECT_GT(hottest, 4000u);
    EXPECT_LT(s->getTemperature(), 1000u);
    EXPECT_TRUE(s->getStackInSlot(0).isEmpty());
    // 999 K without fuel: bit 2 cleared; 1000 K sets it.
    for (int t : {1010, 1011}) {
        auto hot = w.withState<MSteamGenerator>(t - 1007, 0, 0, "main:steamGenerator", slotsThen(3, int32_t(t)), 3 | 4);
        w.tick();
        EXPECT_EQ(w->getBlockMeta(hot->x, 0, 0), hot->getTemperature() >= 1000 ? 7 : 3) << hot->getTemperature();
    }
    // A full store still boils water away.
    auto full = w.withState<MSteamGenerator>(9, 0, 0, "main:steamGenerator",
                                             slotsThen(3, int32_t(5060), int32_t(100), int32_t(0), int32_t(0), int32_t(1000)));
    w.tick();
    EXPECT_EQ(full->getWaterLevel(), 95);
    EXPECT_EQ(full->getStoredEnergy(), 1000);
    EXPECT_EQ(full->pushFluid(5, "main:petrol", 10), 0);
    EXPECT_EQ(full->pushFluid(5, "main:water", 30000), 19905);
}

TEST(ElectricLamp, WhereItDrawsFrom) {
    GameWorld w(-16, 15);
    // On an accumulator whose input side is up: dark; any other side: lit.
    accumulator(w, 0, 0, 0, 100, 5);
    accumulator(w, 2, 0, 0, 100, 0);
    // On a generator (horizontal output): dark.
    generator(w, 4, 0, 0, 100, 0);
    // Both neighbours able to give: only the one below is drained.
    auto below = accumulator(w, 6, 0, 0, 100, 0);
    auto above = accumulator(w, 6, 0, 2, 100, 0);
    for (int x : {0, 2, 4, 6}) lamp(w, x, 0, 1);
    w.tick();
    EXPECT_EQ(w->getBlockMeta(0, 0, 1), 7);
    EXPECT_EQ(w->getBlockMeta(2, 0, 1), 15);
    EXPECT_EQ(w->getBlockMeta(4, 0, 1), 7);
    EXPECT_EQ(below->getEnergy(), 99);
    EXPECT_EQ(above->getEnergy(), 100);
}

TEST(ElectricLamp, ANeighbourNotReadyLeavesItAlone) {
    GameWorld w(0, 15);
    w->deferLoads = true;
    w.put(3, 3, 0, "main:electricLamp", 7 | 8);  // the cell below is in an absent chunk
    w.tick();
    EXPECT_EQ(w->getBlockMeta(3, 3, 0), 15);
    EXPECT_EQ(w.machine<MElectricLamp>(3, 3, 0)->getLitTicks(), 0);
}

TEST(Barrel, TiersAndItsOneFluid) {
    GameWorld w(-16, 15);
    auto wooden = barrel(w, 0, 0, 0, "main:woodenBarrel", "", 0);
    EXPECT_EQ(wooden->pushFluid(5, "main:oil", 100), 0);
    EXPECT_EQ(wooden->getFluidName(), "");
    EXPECT_EQ(wooden->pushFluid(5, "main:water", 100), 100);
    // Emptied, a barrel keeps its fluid and refuses every other.
    auto steel = barrel(w, 2, 0, 0, "main:steelBarrel", "main:water", 10);
    EXPECT_EQ(steel->pullFluid(5, "main:water", 50), 10);
    EXPECT_EQ(steel->pushFluid(5, "main:petrol", 100), 0);
    EXPECT_EQ(steel->getDefaultFluidToPull(5), "main:water");
    // Through the top only, and only its own fluid.
    auto nearlyFull = barrel(w, 4, 0, 0, "main:steelBarrel", "main:oil", 99900);
    EXPECT_EQ(nearlyFull->pushFluid(4, "main:oil", 1000), 0);
    EXPECT_EQ(nearlyFull->pushFluid(5, "main:oil", 1000), 100);
    EXPECT_EQ(nearlyFull->pullFluid(3, "main:oil", 10), 0);
    EXPECT_EQ(nearlyFull->pullFluid(5, "main:water", 10), 0);
    EXPECT_EQ(nearlyFull->getDefaultFluidToPull(0), "");
}

TEST(Pump, MovesOneFluidBetweenItsFaces) {
    GameWorld w(-16, 15);
    // Standing on a pool, pushing up: a barrel standing on the pump refuses
    // (it takes fluid through its top only) ...
    w.put(0, 0, -1, "main:waterBlock", 255);
    generator(w, 0, 1, 0, 100, 2);
    auto p = pump(w, 0, 0, 0, 0);
    auto refusing = barrel(w, 0, 0, 1, "main:steelBarrel", "", 0);
    w.tick();
    EXPECT_EQ(p->getBufferedAmount(), 256);
    EXPECT_EQ(refusing->getFluidAmount(), 0);
    // ... while a pipe from the pump's top onto a barrel's top delivers.
    w.put(0, 0, 1, "main:air");
    w.put(1, 0, 0, "main:steelBarrel");
    for (auto [x, z] : {std::pair{0, 1}, {0, 2}, {1, 2}, {1, 1}}) w.setBlock(x, 0, z, "main:fluidPipe");
    w.tick();
    EXPECT_EQ(w.machine<MBarrel>(1, 0, 0)->getFluidAmount(), 256);
    EXPECT_EQ(p->getBufferedAmount(), 0);
    // Once water, never oil.
    w.put(0, 0, -1, "main:oilBlock", 255);
    w.tick(3);
    EXPECT_EQ(w->nameAt(0, 0, -1), "main:oilBlock");
    EXPECT_EQ(p->getFluidName(), "main:water");
}

TEST(Pump, EnergyAndManualPumping) {
    GameWorld w(-16, 15);
    // No electric neighbour: switched on, it never moves; by hand it does.
    w.put(0, 0, -1, "main:waterBlock", 255);
    auto p = pump(w, 0, 0, 0, 0);
    w.tick(5);
    EXPECT_EQ(p->getBufferedAmount(), 0);
    EXPECT_TRUE(p->pump());
    EXPECT_EQ(p->getBufferedAmount(), 256);
    // With its output blocked it fills up to 1000 ml and then keeps its joule.
    for (int x = 3; x < 8; ++x) w.put(x, 0, -1, "main:waterBlock", 255);
    auto g = generator(w, 5, 1, 0, 100, 2);
    auto blocked = pump(w, 5, 0, 0, 0);
    w.put(5, 0, 1, "main:stone");
    for (int i = 0; i < 10; ++i) {
        w.put(5, 0, -1, "main:waterBlock", 255);
        w.tick();
    }
    EXPECT_EQ(blocked->getBufferedAmount(), 1000);
    EXPECT_EQ(blocked->getEnergy(), 1);
    // Four joules for four steps, and the fifth kept for the next.
    EXPECT_EQ(g->getStoredEnergy(), 95);
    // Horizontal (meta 2): energy from below, from −x into +x: petrol from a
    // refinery's output face through a pipe onto a barrel.
    w.withState<MOilRefinery>(10, 0, 0, "main:oilRefinery", slotsThen(3, false, int32_t(0), int32_t(500), int32_t(0)), 0);
    auto supply = accumulator(w, 11, 0, -1, 100, 0);
    auto side = pump(w, 11, 0, 0, 2);
    EXPECT_EQ(side->getInputSide(), 0);
    EXPECT_EQ(side->getElectricInputSide(), 4);
    auto into = barrel(w, 13, 0, 0, "main:steelBarrel", "", 0);
    for (auto [x, z] : {std::pair{12, 0}, {12, 1}, {13, 1}}) w.setBlock(x, 0, z, "main:fluidPipe");
    w.tick();
    EXPECT_EQ(into->getFluidName(), "main:petrol");
    EXPECT_EQ(into->getFluidAmount(), 500);
    EXPECT_EQ(supply->getEnergy(), 99);
}

TEST(OilRefinery, FacesSlotsAndSwitch) {
    GameWorld w(-16, 15);
    // Meta 1: oil in through +x, petrol out through −x.
    auto r = w.withState<MOilRefinery>(0, 0, 0, "main:oilRefinery", slotsThen(3, false, int32_t(0), int32_t(500), int32_t(0)), 1);
    EXPECT_EQ(r->pushFluid(0, "main:oil", 100), 0);
    EXPECT_EQ(r->pushFluid(1, "main:petrol", 100), 0);
    EXPECT_EQ(r->pushFluid(1, "main:oil", 100), 100);
    EXPECT_EQ(r->pullFluid(1, "main:petrol", 100), 0);
    EXPECT_EQ(r->pullFluid(0, "main:petrol", 100), 100);
    EXPECT_EQ(r->getDefaultFluidToPull(0), "main:petrol");
    EXPECT_TRUE(r->canConnectFluidPipe(0) && r->canConnectFluidPipe(1) && !r->canConnectFluidPipe(2));
    // Switched off it still fills its oil tank from slot 0 and its petrol
    // into slot 1.
    r->setStackInSlot(0, capsule("main:oil", 1000));
    r->setStackInSlot(1, capsule("", 0));
    w.tick();
    EXPECT_EQ(r->getOilAmount(), 1100);
    EXPECT_EQ(r->getPetrolAmount(), 0);
    EXPECT_EQ(capsuleAmount(r->getStackInSlot(1)), 400);
    // A pump drawing from the empty output face adopts petrol.
    auto empty = w.withState<MOilRefinery>(5, 0, 0, "main:oilRefinery", {}, 1);
    auto p = pump(w, 4, 0, 0, 3, false);  // input side +x
    p->pump();
    EXPECT_EQ(p->getFluidName(), "main:petrol");
    (void)empty;
}

TEST(Pot, SmeltingSlotsAndMeta) {
    GameWorld w(-16, 15);
    auto hot = [&](int x, int temperature, int fuel, const char* block = "main:stonePot") {
        return w.withState<MPot>(x, 0, 0, block, slotsThen(3, int32_t(temperature), int32_t(0), int32_t(fuel)));
    };
    // Only fuel goes into the fuel slot, nothing into the output.
    auto pot = hot(0, 2000, 0);
    EXPECT_TRUE(pot->isAllowedStackInSlot(0, item("main:coal")));
    EXPECT_FALSE(pot->isAllowedStackInSlot(0, item("main:tinIngot")));
    EXPECT_TRUE(pot->isAllowedStackInSlot(1, item("main:tinIngot")));
    EXPECT_FALSE(pot->isAllowedStackInSlot(2, item("main:tinIngot")));
    EXPECT_TRUE(pot->isAllowedStackInSlot(2, ItemStack()));
    // A blocked output keeps the progress at 0, a free one lets it grow.
    pot->setStackInSlot(1, blockStack("main:copperOre", 2));
    pot->setStackInSlot(2, item("main:tinIngot"));
    w.tick();
    EXPECT_EQ(pot->getProgress(), 0u);
    pot->setStackInSlot(2, item("main:copperIngot", 256));
    w.tick();
    EXPECT_EQ(pot->getProgress(), 0u);
    pot->setStackInSlot(2, item("main:copperIngot", 255));
    w.tick(2);
    EXPECT_EQ(pot->getProgress(), 2u);
    // A new input starts from 0.
    pot->setStackInSlot(1, blockStack("main:copperOre", 2));
    EXPECT_EQ(pot->getProgress(), 0u);
    // An item is done at the completed progress.
    auto iron = hot(3, 3500, 10000, "main:ironPot");
    iron->setStackInSlot(1, blockStack("main:copperOre", 2));
    w.tick(300);
    EXPECT_EQ(describe(iron->getStackInSlot(2)), "main:copperIngot 1");
    EXPECT_EQ(describe(iron->getStackInSlot(1)), "main:copperOre 1");
    // The meta byte: 3500 K burning gives 7, 4500 K not burning 0.
    auto burning = hot(6, 3500, 100);
    auto cooling = hot(9, 4560, 0);
    w.tick();
    EXPECT_EQ(w->getBlockMeta(6, 0, 0), 7);
    EXPECT_EQ(w->getBlockMeta(9, 0, 0), 0);
    (void)burning;
    (void)cooling;
}

TEST(ChemicalReactor, SlotsRoomAndTheRecipeBook) {
    GameWorld w(-16, 15);
    w.put(0, 0, 0, "main:chemicalReactor");
    auto r = w.machine<MChemicalReactor>(0, 0, 0);
    const MChemicalReactor::Recipe& steelFromDust = MChemicalReactor::recipies()[1];
    // Inputs spread over slots are taken from the lowest-numbered first;
    // the two ingots top up steel stacks, the rest goes to the first empty
    // slot.
    r->setStackInSlot(3, item("main:coal", 2));
    r->setStackInSlot(5, item("main:coal", 2));
    r->setStackInSlot(6, item("main:ironDust", 1));
    r->setStackInSlot(7, item("main:steelIngot", 255));
    ASSERT_TRUE(steelFromDust.canBeMade(*r));
    steelFromDust.make(*r);
    EXPECT_EQ(describe(r->getStackInSlot(3)), "empty");
    EXPECT_EQ(describe(r->getStackInSlot(5)), "main:coal 1");
    EXPECT_EQ(describe(r->getStackInSlot(6)), "empty");
    EXPECT_EQ(describe(r->getStackInSlot(7)), "main:steelIngot 256");
    EXPECT_EQ(describe(r->getStackInSlot(0)), "main:steelIngot 1");
    // A full reactor makes a recipe only when the output fits.
    for (int i = 0; i < 36; ++i) r->setStackInSlot(i, item("main:stick", 256));
    r->setStackInSlot(0, item("main:ironDust", 1));
    r->setStackInSlot(1, item("main:coal", 3));
    EXPECT_FALSE(steelFromDust.canBeMade(*r));
    r->setStackInSlot(2, item("main:steelIngot", 255));
    EXPECT_FALSE(steelFromDust.canBeMade(*r));
    r->setStackInSlot(3, item("main:steelIngot", 255));
    EXPECT_TRUE(steelFromDust.canBeMade(*r));
    // The book: case does not matter; the empty query finds all six.
    auto numbers = [](const std::string& query) {
        std::string found;
        for (MChemicalReactor::Recipe* recipe : MChemicalReactor::queryRecipies(query)) {
            found += std::to_string(recipe - MChemicalReactor::recipies().data() + 1);
        }
        return found;
    };
    EXPECT_EQ(numbers("bRaSs"), "3456");
    EXPECT_EQ(numbers(""), "123456");
    EXPECT_EQ(numbers("steel"), "12");
    EXPECT_EQ(numbers("gold"), "");
}

TEST(ChemicalReactor, HeatsWithCoilsOnABatteryFedThroughItsCasing) {
    GameWorld w(-16, 15);
    // A generator feeds a wire that a casing's energy-input connector faces.
    w.put(2, 0, 0, "main:tinCasing", 0x11);
    auto g = w.withState<MCombustionGenerator>(4, 0, 0, "main:combustionGenerator",
                                               slotsThen(2, true, int32_t(20000), int32_t(0)), 0);
    w.setBlock(3, 0, 0, "main:copperWire");
    w.put(0, 0, 0, "main:chemicalReactor");
    auto r = w.machine<MChemicalReactor>(0, 0, 0);
    r->casingConnectors = {{1, 2, 0, 0}};
    r->setStackInSlot(0, battery(0));
    r->setStackInSlot(1, item("main:coil", 6));
    r->setStackInSlot(2, item("main:copperIngot", 20));
    r->setStackInSlot(3, item("main:tinIngot", 20));
    r->setSwitch(true);
    w.tick(600);
    // Six coils heat by 120 K per tick against a drift of a tenth of the
    // excess: the reactor settles between 1370 and 1380 K, and makes brass
    // and, from brass and copper, bronze.
    EXPECT_GT(r->getTemperature(), 1370);
    EXPECT_LE(r->getTemperature(), 1380);
    EXPECT_EQ(w->getBlockMeta(0, 0, 0) & 4, 4);
    EXPECT_EQ(describe(r->getStackInSlot(4)).substr(0, 15), "main:brassIngot");
    EXPECT_EQ(describe(r->getStackInSlot(5)).substr(0, 16), "main:bronzeIngot");
    EXPECT_GT(batteryCharge(r->getStackInSlot(0)), 0);
    EXPECT_LT(g->getPetrolLevel(), 20000);
    // Switched off, it cools back.
    r->setSwitch(false);
    w.tick(100);
    EXPECT_EQ(r->getTemperature(), 300);
}
