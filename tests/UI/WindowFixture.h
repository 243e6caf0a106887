#pragma once
// Tests that open the client's window in their own process: a private X
// server, a temporary directory that holds the assets, SDL's video on that
// server; and asset loading on the test's thread.
#include <memory>
#include <vector>

#include "Graphics/AssetLoading.h"
#include "TestSupport.h"
#include "UI/XSession.h"

class GraphicsContext;
class World;

namespace test {

class InProcessWindow : public InTempDir {
protected:
    // The X screen's size; 1280 x 1024 by default.
    InProcessWindow() = default;
    InProcessWindow(int screenWidth, int screenHeight) : x(screenWidth, screenHeight) {}
    void SetUp() override;
    void TearDown() override;

    XSession x;
};

// Runs the tasks on this thread and draws frames until every task has
// reported and the uploads they queued are done.
void loadAssets(GraphicsContext& context, std::vector<AssetLoadingTask> tasks);
// Loads `first` (e.g. the sounds) with the block atlas, then the models and
// the sky, which are drawn with the atlas's materials: what the world
// renderer needs.
void loadWorldAssets(GraphicsContext& context, std::vector<AssetLoadingTask> first = {});

// Closes the world while frames go on (its final save may wait for them),
// destroys it and waits until the GPU has released what it held.
void closeWorld(GraphicsContext& context, std::shared_ptr<World> world);

}  // namespace test
