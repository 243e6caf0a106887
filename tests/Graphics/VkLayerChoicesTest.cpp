// The choices the Vulkan layer makes from what a device and surface offer.
#include <climits>
#include <iostream>

#include <gtest/gtest.h>

#include "Graphics/Vk/Allocator.h"
#include "Graphics/Vk/Command.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/EnumNames.h"
#include "Graphics/Vk/Instance.h"
#include "Graphics/Vk/Pipeline.h"
#include "Graphics/Vk/Swapchain.h"

namespace {

// Discrete GPUs score 1000, plus 1 when the flag is true; OTHER gives no score, which means the
// device is unusable.
TEST(DeviceRanking, DiscreteGpusWinAndOtherKindsStillRun) {
    using Vk::Device;
    EXPECT_EQ(Device::scoreOfType(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true), 1001);
    EXPECT_EQ(Device::scoreOfType(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false), 1000);
    // Every other kind is usable, and the worst discrete GPU outranks the best of them.
    for (VkPhysicalDeviceType type : {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU,
                                      VK_PHYSICAL_DEVICE_TYPE_CPU}) {
        // ASSERT ends the test before the dereferences below can touch an empty optional.
        ASSERT_TRUE(Device::scoreOfType(type, true)) << type;
        EXPECT_LT(*Device::scoreOfType(type, true), 1000) << type;
        EXPECT_EQ(*Device::scoreOfType(type, true), *Device::scoreOfType(type, false) + 1) << type;
    }
    EXPECT_GT(*Device::scoreOfType(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, false),
              *Device::scoreOfType(VK_PHYSICAL_DEVICE_TYPE_CPU, true));
    EXPECT_FALSE(Device::scoreOfType(VK_PHYSICAL_DEVICE_TYPE_OTHER, true));
}

// pickBest returns the index of the highest score and skips entries without one. Ties go to the
// earliest, so {1001, 1001} gives 0, while {1000, 1001} gives 1. An empty list, or a list with no
// scores at all, gives no index.
TEST(DeviceRanking, FirstOfTheHighestScoresWins) {
    using Vk::Device;
    struct Case {
        std::vector<std::optional<int>> scores;
        std::optional<size_t> chosen;
    };
    for (const Case& c : std::vector<Case>{
             {{}, std::nullopt},
             {{std::nullopt, std::nullopt}, std::nullopt},
             {{201}, 0},
             {{std::nullopt, 601}, 1},
             {{1001, 1001}, 0},
             {{1000, 1001}, 1},
             {{601, 1000, 201}, 1},
         })
        EXPECT_EQ(Device::pickBest(c.scores), c.chosen);
}

// The preferred entry is B8G8R8A8_SRGB with the sRGB nonlinear colour space. An sRGB format in a
// different colour space does not count, so the first entry is returned instead, which the Display
// P3 colour space shows.
TEST(SwapchainChoices, SurfaceFormatPrefersSrgbElseTakesTheFirst) {
    using Vk::Swapchain;
    VkSurfaceFormatKHR srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    VkSurfaceFormatKHR unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    VkSurfaceFormatKHR srgbOtherSpace{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT};
    EXPECT_EQ(Swapchain::chooseSwapSurfaceFormat({unorm, srgb}).format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(Swapchain::chooseSwapSurfaceFormat({unorm}).format, VK_FORMAT_B8G8R8A8_UNORM);
    VkSurfaceFormatKHR fallback = Swapchain::chooseSwapSurfaceFormat({srgbOtherSpace, unorm});
    EXPECT_EQ(fallback.colorSpace, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT);

    // MAILBOX is taken when it is offered. Otherwise the result is FIFO, even when IMMEDIATE is
    // listed first.
    EXPECT_EQ(Swapchain::chooseSwapPresentMode({VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}),
              VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(Swapchain::chooseSwapPresentMode({VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}),
              VK_PRESENT_MODE_FIFO_KHR);
}

TEST(SwapchainChoices, ExtentAndImageCount) {
    using Vk::Swapchain;
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageExtent = {100, 50};
    caps.maxImageExtent = {2000, 1500};
    caps.currentExtent = {640, 480};
    // A defined currentExtent is returned as it is, and the window's 1000x800 is ignored.
    VkExtent2D fixed = Swapchain::chooseSwapExtent(caps, 1000, 800);
    EXPECT_EQ(fixed.width, 640u);
    EXPECT_EQ(fixed.height, 480u);

    // A currentExtent of UINT32_MAX means the surface leaves the size to the swapchain. The window
    // size is then clamped into the min and max extents: 10x20 becomes 100x50, 5000x4000 becomes
    // 2000x1500, and a width of -3 clamps to 100 instead of wrapping as an unsigned value.
    caps.currentExtent = {UINT32_MAX, UINT32_MAX};
    struct Case {
        int width, height;
        uint32_t expectWidth, expectHeight;
    };
    for (const Case& c : {Case{1000, 800, 1000, 800}, Case{10, 20, 100, 50}, Case{5000, 4000, 2000, 1500},
                          Case{-3, 800, 100, 800}}) {
        VkExtent2D extent = Swapchain::chooseSwapExtent(caps, c.width, c.height);
        EXPECT_EQ(extent.width, c.expectWidth) << c.width;
        EXPECT_EQ(extent.height, c.expectHeight) << c.height;
    }

    struct Count {
        uint32_t min, max, expected;
    };
    // The expected counts fit min + 1 capped by max, where a max of 0 means no cap: {2,0} gives 3,
    // {3,3} caps 4 to 3, and {1,8} gives 2.
    for (const Count& c : {Count{2, 0, 3}, Count{3, 3, 3}, Count{1, 8, 2}}) {
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        EXPECT_EQ(Swapchain::chooseImageCount(caps), c.expected) << c.min << " " << c.max;
    }
}

// The result is the lowest index whose bit is set in the allowed mask and whose flags include all
// the required ones. Type 1 is host visible but not coherent, so the first host-coherent match in
// 0b1111 is type 2.
TEST(MemoryTypes, FirstAllowedTypeHoldingEveryRequiredFlag) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = 4;
    properties.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    properties.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    properties.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    properties.memoryTypes[3].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                              VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const auto hostCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    using Vk::Allocator;
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b1111, hostCoherent), 2u);
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b1011, hostCoherent), 3u);  // type 2 not allowed
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b1111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0u);
    // Only types 0 and 1 are allowed here, and neither is both visible and coherent.
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b0011, hostCoherent), std::nullopt);
    // No allowed bits means no type, even though no flags are required.
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b0000, 0), std::nullopt);
    // A type bit beyond the device's type count is never taken.
    EXPECT_EQ(Allocator::findMemoryType(properties, 0b10000, 0), std::nullopt);
}

// Only these two layout pairs have defined masks; undefined to transfer-destination needs no
// source access, and any other pair crashes with the message checked below.
TEST(LayoutTransitions, TheTwoUploadTransitionsAndNothingElse) {
    Vk::LayoutTransition toTransfer =
        Vk::layoutTransitionFor(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(toTransfer.srcAccess, 0u);
    EXPECT_EQ(toTransfer.dstAccess, VK_ACCESS_TRANSFER_WRITE_BIT);
    Vk::LayoutTransition toShader =
        Vk::layoutTransitionFor(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(toShader.dstAccess, VK_ACCESS_SHADER_READ_BIT);
    EXPECT_EQ(toShader.dstStage, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // crash() logs to standard output; the death test reads standard error.
    EXPECT_DEATH(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            Vk::layoutTransitionFor(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        },
        "Unsupported image layout transition!");
}

// dependencies()[0] is the incoming dependency from outside the pass, and [1] is the outgoing one
// to later passes.
TEST(RenderPassDependencies, PassesWaitForEarlierUseAndPublishTheirWrites) {
    auto colorOnly = Vk::RenderPass::Builder().addColorAttachment(
        VK_FORMAT_R8G8B8A8_SRGB, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const VkSubpassDependency* in = colorOnly.dependencies();
    // Incoming: after earlier colour writes (write after write) and after
    // earlier shader reads of the same images (write after read).
    EXPECT_EQ(in[0].srcSubpass, VK_SUBPASS_EXTERNAL);
    EXPECT_TRUE(in[0].srcStageMask & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EXPECT_TRUE(in[0].srcAccessMask & VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    EXPECT_TRUE(in[0].dstAccessMask & VK_ACCESS_COLOR_ATTACHMENT_READ_BIT);  // a loading pass reads
    // Outgoing: the writes are visible to a later pass sampling them.
    EXPECT_EQ(in[1].dstSubpass, VK_SUBPASS_EXTERNAL);
    EXPECT_TRUE(in[1].dstStageMask & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EXPECT_TRUE(in[1].dstAccessMask & VK_ACCESS_SHADER_READ_BIT);
    // A colour-only pass does not wait on depth writes.
    EXPECT_FALSE(in[0].srcAccessMask & VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);

    auto withDepth = Vk::RenderPass::Builder()
                         .addColorAttachment(VK_FORMAT_R8G8B8A8_SRGB, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                             VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                         .addDepthAttachment(VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                             VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED,
                                             VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    // With a depth attachment, the incoming dependency also orders depth writes: the late fragment
    // tests before, the early fragment tests after.
    const VkSubpassDependency* d = withDepth.dependencies();
    // The depth image is shared by both frames in flight: the next frame's
    // depth writes wait for this frame's.
    EXPECT_TRUE(d[0].srcStageMask & VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    EXPECT_TRUE(d[0].srcAccessMask & VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    EXPECT_TRUE(d[0].dstStageMask & VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT);
    EXPECT_TRUE(d[0].dstAccessMask & VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
}

TEST(DebugMessages, TypeWordNamesOneBitOnly) {
    EXPECT_STREQ(Vk::debugTypeWord(VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT), "Validation");
    EXPECT_STREQ(Vk::debugTypeWord(VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT), "Performance");
    EXPECT_STREQ(Vk::debugTypeWord(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT), "General");
    EXPECT_STREQ(Vk::debugTypeWord(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                   VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT),
                 "???");
}

// Names are spelled as in the Vulkan header, and values outside the handled set give "Unhandled"
// followed by the type name.
TEST(EnumNames, HeaderSpellingOrUnhandled) {
    EXPECT_STREQ(Vk::formatName(VK_FORMAT_B8G8R8A8_SRGB), "VK_FORMAT_B8G8R8A8_SRGB");
    EXPECT_STREQ(Vk::formatName(VK_FORMAT_D32_SFLOAT_S8_UINT), "VK_FORMAT_D32_SFLOAT_S8_UINT");
    EXPECT_STREQ(Vk::formatName(static_cast<VkFormat>(123456)), "Unhandled VkFormat");
    EXPECT_STREQ(Vk::colorSpaceName(VK_COLOR_SPACE_SRGB_NONLINEAR_KHR), "VK_COLOR_SPACE_SRGB_NONLINEAR_KHR");
    EXPECT_STREQ(Vk::colorSpaceName(static_cast<VkColorSpaceKHR>(77)), "Unhandled VkColorSpaceKHR");
    EXPECT_STREQ(Vk::presentModeName(VK_PRESENT_MODE_MAILBOX_KHR), "VK_PRESENT_MODE_MAILBOX_KHR");
    EXPECT_STREQ(Vk::presentModeName(static_cast<VkPresentModeKHR>(99)), "Unhandled VkPresentModeKHR");
}

// The stream output is a header line, then two-space section headings with four-space "- "
// entries; an unhandled present mode is printed with the same fallback name that presentModeName
// gives.
TEST(SwapchainSupportDetails, PrintsFormatsAndModesByName) {
    Vk::Device::SwapchainSupportDetails details;
    details.formats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    details.presentModes = {VK_PRESENT_MODE_FIFO_KHR, static_cast<VkPresentModeKHR>(99)};
    std::ostringstream out;
    out << details;
    EXPECT_EQ(out.str(),
              "SwapchainSupportDetails:\n"
              "  Surface formats:\n"
              "    - format=VK_FORMAT_B8G8R8A8_SRGB colorSpace=VK_COLOR_SPACE_SRGB_NONLINEAR_KHR\n"
              "  Present modes:\n"
              "    - VK_PRESENT_MODE_FIFO_KHR\n"
              "    - Unhandled VkPresentModeKHR\n");
}

}  // namespace
