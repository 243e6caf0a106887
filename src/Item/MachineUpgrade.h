#pragma once
// A plain item that speeds up an electric item processor or makes it cheaper
// to run while it lies in one of its upgrade slots.
#include <string>

#include "Item/BasicItem.h"

class MachineUpgrade : public BasicItem {
public:
    MachineUpgrade(std::string name, std::string displayName, Material& material, int speed, int efficiency)
        : BasicItem(std::move(name), std::move(displayName), material), speed(speed), efficiency(efficiency) {
        setMaxStackSize(64);
    }

    const int speed;
    const int efficiency;
};
