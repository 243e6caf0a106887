/*
 * Queues one loading task per entry of Model::all, each loading that model, then one task loading
 * the sky's cube map.
 */
#include "Graphics/WorldAssets.h"

#include "Graphics/Cubemap.h"
#include "Graphics/Model.h"

void appendWorldAssetTasks(std::vector<AssetLoadingTask>& tasks) {
    for (Model* model : Model::all) {
        tasks.push_back([model](std::atomic<unsigned>& progress) { model->load(progress); });
    }
    tasks.push_back([](std::atomic<unsigned>& progress) { Cubemap::sky.load(progress); });
}
