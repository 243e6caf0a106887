#pragma once
// A plain kind with a display name and an icon material. The material is
// only held here; the client's renderer draws it.
#include <string>

#include "Item/StatelessItem.h"

class Material;

class BasicItem : public StatelessItem {
public:
    BasicItem(std::string name, std::string displayName, Material& material)
        : StatelessItem(std::move(name), std::move(displayName)), material(material) {}

    Material& material;
};
