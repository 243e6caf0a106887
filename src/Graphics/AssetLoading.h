#pragma once
// The loading screen's tasks for what the client reads from "assets": the
// 64 named images, the four machine sounds and the block atlas (one task per
// texture name, then the upload). Each task adds 1 to the progress counter
// once its work is done, the GPU uploads in a job of a later frame.
#include <atomic>
#include <functional>
#include <vector>

class BlockRegistry;
class Material;

using AssetLoadingTask = std::function<void(std::atomic<unsigned>&)>;

void appendMaterialTasks(std::vector<AssetLoadingTask>& tasks);
void appendSoundTasks(std::vector<AssetLoadingTask>& tasks);
// Gives the fluids their tiles, then appends one task per texture name and
// the task that uploads the atlas (and dumps it when KETTLEBRIM_ATLAS_DUMP
// names a file).
void appendAtlasTasks(BlockRegistry& registry, std::vector<AssetLoadingTask>& tasks);
// The block atlas as one material of 256 x 256 texels with the layers
// colour, normal, light map and specular; usable once its task has finished.
Material& blockAtlasMaterial();
