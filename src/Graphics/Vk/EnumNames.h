#pragma once
// Enumerator names of the Vulkan values the log prints, spelled as in the
// Vulkan headers, with "Unhandled <type>" for a value without a name.
#include <vulkan/vulkan.h>

namespace Vk {

const char* formatName(VkFormat format);
const char* colorSpaceName(VkColorSpaceKHR colorSpace);
const char* presentModeName(VkPresentModeKHR mode);

}  // namespace Vk
