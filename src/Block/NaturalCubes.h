#pragma once
// Cubes of two textures that fix their own names, looks and boxes: the logs,
// the cactus, the glowing blob and the torch. None uses the meta byte.
#include "Block/CubeBlock.h"

// A cube with two textures, looked up in this order; each kind says which
// faces and which icon show which.
class TwoTextureCube : public CubeBlock {
public:
    TwoTextureCube(std::string name, std::string displayName, float hardness, std::string firstName,
                   std::string secondName);

    // Looks up the first name, then the second.
    void registerTextures(BlockAtlas& atlas) override;

protected:
    const std::string firstName, secondName;
    BlockAtlas::Texture first, second;
};

class OakLog : public TwoTextureCube {
public:
    explicit OakLog(std::string name);
    BlockAtlas::Texture getIcon() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

class BirchLog : public TwoTextureCube {
public:
    explicit BirchLog(std::string name);
    BlockAtlas::Texture getIcon() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

// Narrower than its cell: hides only the faces above and below it.
class Cactus : public TwoTextureCube {
public:
    explicit Cactus(std::string name);
    BlockAtlas::Texture getIcon() const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

class Blob : public TwoTextureCube {
public:
    explicit Blob(std::string name);
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};

class Torch : public TwoTextureCube {
public:
    explicit Torch(std::string name);
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    glm::vec3 getLightColor(uint8_t meta) const override;
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;
};
