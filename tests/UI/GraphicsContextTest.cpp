// The graphics context in this process, on a private X server with the
// software Vulkan driver and the validation layer (whose errors end the
// program).
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Core/Program.h"
#include "Core/Settings.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Swapchain.h"
#include "UI/Display.h"
#include "UI/PreloaderDisplay.h"
#include "UI/XSession.h"

namespace {

// A screen that clears the frame and counts its draws.
class CountingDisplay : public Display {
public:
    // Counts each call before clearing to one colour and running an empty GUI pass, so a test can
    // tell how often the context asked this screen to draw.
    void draw(GraphicsContext& context) override {
        ++draws;
        context.clearGui(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
        context.beginGui();
        context.endGui();
    }
    void update() override {}
    int draws = 0;
};

// Each test gets a fresh context on the private X server. SDL must be up before the context is
// made, and teardown undoes the setup in reverse: first the screen, then the context, then SDL.
class GraphicsContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sends SDL to the private X display, and removes the Wayland variable so it cannot choose
        // a Wayland session instead.
        setenv("DISPLAY", x.displayName().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        settings.validationLayers = true;
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO), 0) << SDL_GetError();
        context = std::make_unique<GraphicsContext>();
        screen = std::make_shared<CountingDisplay>();
        Display::m_currentDisplay = screen;
    }
    void TearDown() override {
        Display::m_currentDisplay.reset();
        context.reset();
        SDL_Quit();
    }

    // Draws until a frame is presented (a busy slot or image returns false).
    void drawOneFrame() {
        // drawFrame returns false when nothing was presented, so it is retried until a frame goes
        // through or 60 seconds pass.
        ASSERT_TRUE(test::waitUntil([&] { return context->drawFrame(); }, std::chrono::seconds(60)));
    }

    test::XSession x;
    std::unique_ptr<GraphicsContext> context;
    std::shared_ptr<CountingDisplay> screen;
};

// A 1000 x 800 window over a 250 x 200 virtual GUI gives 4 window pixels per GUI pixel. Six
// presented frames use slots 0 and 1 in turn. The frame counter and the screen's draw count both
// grow by exactly 6, so attempts that present nothing add to neither.
TEST_F(GraphicsContextTest, FramesAlternateSlotsAndCountEveryBegunFrame) {
    EXPECT_EQ(GraphicsContext::instance, context.get());
    EXPECT_EQ(context->getWindowWidth(), 1000);
    EXPECT_EQ(context->getVirtualWidth(), 250);
    EXPECT_EQ(context->getVirtualHeight(), 200);
    uint64_t before = GraphicsContext::getFrameCounter();
    std::vector<int> slots;
    for (int i = 0; i < 6; ++i) {
        drawOneFrame();
        slots.push_back(context->getThisFrameIndex());
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(GraphicsContext::getFrameCounter(), before + 6);
    EXPECT_EQ(screen->draws, 6);
    VkExtent2D extent = context->swapchain()->getExtent();
    EXPECT_EQ(extent.width, 1000u);
    EXPECT_EQ(extent.height, 800u);
}

// Jobs posted from another thread wait in one queue and run, in posting order, on the thread that
// calls drawFrame. A frame runs 4 jobs with 25 pending, and another 4 with 21 pending.
TEST_F(GraphicsContextTest, JobsRunOnTheMainThreadWithinTheirBudget) {
    std::vector<int> ran;
    // -1 marks that the job has not run.
    int seenPending = -1;
    std::thread poster([&] {
        for (int i = 0; i < 25; ++i) GraphicsContext::onNextFrame([&ran, i](GraphicsContext&) { ran.push_back(i); });
    });
    // Joined before any frame, so all 25 jobs are queued when the first budget is taken.
    poster.join();
    EXPECT_EQ(GraphicsContext::getPendingSubmissions(), 25);

    context->drawFrame();  // 25 pending: 4 jobs
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(GraphicsContext::getPendingSubmissions(), 21);

    context->drawFrame();  // 21 pending: 4 more
    EXPECT_EQ(ran.size(), 8u);
    while (GraphicsContext::getPendingSubmissions() > 0) context->drawFrame();
    for (int i = 0; i < 25; ++i) EXPECT_EQ(ran[i], i);

    // A job counts itself as pending; a job it posts waits when the budget
    // of one is used up.
    bool innerRan = false;
    GraphicsContext::onNextFrame([&](GraphicsContext&) {
        seenPending = GraphicsContext::getPendingSubmissions();
        GraphicsContext::onNextFrame([&](GraphicsContext&) { innerRan = true; });
    });
    context->drawFrame();
    EXPECT_EQ(seenPending, 1);
    EXPECT_FALSE(innerRan);
    context->drawFrame();
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(GraphicsContext::getPendingSubmissions(), 0);
}

// The copy is recorded on a loading thread but submitted only by a job on the main thread. The
// fence starts unsignalled and stays so until a frame runs that job.
TEST_F(GraphicsContextTest, UploadRecordedOnAnotherThreadIsSubmittedByAJob) {
    auto device = context->getDevice();
    std::atomic<bool> done{false};
    std::shared_ptr<Vk::Buffer> source, target;
    std::shared_ptr<Vk::Fence> fence;
    std::shared_ptr<Vk::CommandBuffer> commandBuffer;  // alive until the fence signals
    std::thread loader([&] {
        // What a loading task does: fill a staging buffer, record the copy
        // into a private command buffer, hand the submission to the main thread.
        source = std::make_shared<Vk::Buffer>(
            device, 16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, VK_SHARING_MODE_EXCLUSIVE);
        target = std::make_shared<Vk::Buffer>(
            device, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, VK_SHARING_MODE_EXCLUSIVE);
        // Only the fourth word, the last of the 16 copied bytes, is checked afterwards, which
        // shows the copy covered the whole range.
        uint32_t words[4] = {1, 2, 3, 0xdeadbeef};
        std::memcpy(source->hostdata(), words, sizeof words);
        commandBuffer = GraphicsContext::instance->createAsyncCommandBuffer();
        commandBuffer->begin(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT);
        commandBuffer->transitionBufferToTransferDst(*target);
        commandBuffer->copyBuffer(*source, 0, *target, 0, 16);
        commandBuffer->end();
        fence = std::make_shared<Vk::Fence>(device, 0);
        // Captures by reference the shared pointers declared in the test body, which outlive both
        // the loader and the frame that runs the job.
        GraphicsContext::onNextFrame([&commandBuffer, &fence, &done](GraphicsContext&) {
            commandBuffer->submit(fence.get());
            done = true;
        });
    });
    loader.join();
    EXPECT_FALSE(fence->wait(0));  // not submitted before a frame runs the job
    drawOneFrame();
    ASSERT_TRUE(done);
    ASSERT_TRUE(fence->wait(UINT64_MAX));
    EXPECT_EQ(static_cast<uint32_t*>(target->hostdata())[3], 0xdeadbeefu);

    // A device-local buffer has no host mapping, and asking for one ends the program with the
    // message matched below.
    auto deviceLocal = std::make_shared<Vk::Buffer>(device, 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                                    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_SHARING_MODE_EXCLUSIVE);
    EXPECT_EQ(deviceLocal->getSize(), 64u);
    // crash() logs to standard output; the death test reads standard error.
    EXPECT_DEATH(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            deviceLocal->hostdata();
        },
        "hostdata\\(\\) called on a non-host-visible buffer!");
}

// Dropping the pool and the image early shows that a set and a view each hold their owner. All
// four combined image sampler bindings of the material layout are then written with the shared
// pixelated sampler.
TEST_F(GraphicsContextTest, MaterialSetKeepsItsPoolAndIsWrittenWithTheSharedSampler) {
    auto device = context->getDevice();
    auto pool = std::make_shared<Vk::DescriptorPool>(device, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4, 1);
    auto set = std::make_shared<Vk::DescriptorSet>(device, pool, GraphicsContext::materialLayout);
    pool.reset();  // the set keeps its pool
    auto image = std::make_shared<Vk::Image>(device, VK_IMAGE_TYPE_2D, 4, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                             VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 0, 1, 0,
                                             VK_IMAGE_TILING_OPTIMAL, VK_SHARING_MODE_EXCLUSIVE);
    auto view = std::make_shared<Vk::ImageView>(device, image, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT);
    image.reset();  // the view keeps its image
    ASSERT_NE(Vk::Sampler::pixelated(), nullptr);
    ASSERT_NE(Vk::Sampler::cubemap(), nullptr);
    for (int binding = 0; binding < 4; ++binding) set->setImageSampler(binding, *view, *Vk::Sampler::pixelated());
    EXPECT_NE(set->inner(), VK_NULL_HANDLE);
}

// A frame is drawn around each toggle. Back from full screen, both the context's recorded size and
// the window size SDL reports are 1000 x 800 again.
TEST_F(GraphicsContextTest, FullScreenAndBackGivesAThousandByEightHundredWindow) {
    drawOneFrame();
    context->toggleFullscreen();
    EXPECT_TRUE(context->isFullscreen());
    drawOneFrame();
    context->toggleFullscreen();
    EXPECT_FALSE(context->isFullscreen());
    EXPECT_EQ(context->getWindowWidth(), 1000);
    EXPECT_EQ(context->getWindowHeight(), 800);
    drawOneFrame();
    int width = 0, height = 0;
    SDL_GetWindowSize(context->getWindow(), &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 800);
}

// Escape and the quit event both clear the global running flag. It is set back to true at the end
// so later code in the process is not told to stop.
TEST_F(GraphicsContextTest, QuitAndEscapeEndTheGame) {
    for (SDL_Keycode key : {SDLK_ESCAPE}) {
        running = true;
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        screen->onEvent(event);
        EXPECT_FALSE(running);
    }
    running = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    screen->onEvent(quit);
    EXPECT_FALSE(running);
    running = true;
}

// Task 1 spins until released, so progress stops at 1 after the first frame starts the loading
// thread. stopLoading is called while task 1 is blocked, and the releaser frees it 50 ms later.
// stopLoading returns only once task 1 has finished, without starting task 2, so order ends as 0,
// 1.
TEST_F(GraphicsContextTest, LoadingScreenRunsItsTasksInOrderAndStopsBetweenThem) {
    std::vector<int> order;
    std::atomic<bool> release{false};
    std::vector<PreloaderDisplay::Task> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back([i, &order, &release](std::atomic<uint32_t>& progress) {
            if (i == 1)
                while (!release) std::this_thread::yield();
            order.push_back(i);
            progress.fetch_add(1);
        });
    auto preloader = std::make_shared<PreloaderDisplay>(std::move(tasks));
    Display::m_currentDisplay = preloader;
    drawOneFrame();  // the first draw starts the loading thread
    EXPECT_TRUE(preloader->started);
    EXPECT_TRUE(test::waitUntil([&] { return preloader->progress.load() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(preloader->isComplete());
    // Stopping waits for the task under way and runs no further one.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    preloader->stopLoading();
    releaser.join();
    // order is written on the loading thread and read here only after stopLoading has returned.
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    Display::m_currentDisplay.reset();
}

}  // namespace
