#pragma once
// The GUI materials at the sizes of their images in the built assets, for as
// long as it lives: a screen laid out in the test process then puts every
// widget where the real client puts it.
class AssetMaterialSizes {
public:
    AssetMaterialSizes();
    ~AssetMaterialSizes();
};
