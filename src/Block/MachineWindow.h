#pragma once
// How a block opens its window for a player on the authoritative side: the
// player's controller of the block's kind, bound to the cell's machine (none
// for the construction table). A player with a window open gets nothing.
//
// The controllers plug in through setMachineWindowOpener, which makes the
// controller of the kind, makes it the player's open controller, tells the
// client the controller's name and binds the machine. Until an opener is
// set, requests go nowhere.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

class Machine;
class Player;

enum class ControllerKind {
    Accumulator,
    Barrel,
    ChemicalReactor,
    CombustionGenerator,
    ConstructionTable,  // an inventory window at the construction table's recipe level
    Crate,
    EngineeringTable,
    GrindingBowl,
    ItemProcessor,  // macerator and electric furnace
    OilRefinery,
    Pot,
    Pump,
    SteamGenerator,
};

struct MachineWindowRequest {
    ControllerKind kind;
    std::string controllerName;  // "main:CrateController", ...
    std::shared_ptr<Machine> machine;
    // The block's cell, for a window without a machine (the construction
    // table): the window closes when the block is gone or out of reach.
    glm::ivec3 cell{0};
};

using MachineWindowOpener = std::function<void(Player&, const MachineWindowRequest&)>;

// Replaces the opener; an empty function drops requests.
void setMachineWindowOpener(MachineWindowOpener opener);

// Nothing when the player already has a window open; otherwise the opener
// makes the window.
void openMachineWindow(Player& player, MachineWindowRequest request);
