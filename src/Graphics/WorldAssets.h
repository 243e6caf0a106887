#pragma once
// The loading screen's tasks for what the world drawing reads from
// "assets": the five models and the sky's cube map.
#include "Graphics/AssetLoading.h"

void appendWorldAssetTasks(std::vector<AssetLoadingTask>& tasks);
