/*
 * Keeps a shared instance reference beside the surface handle so the instance outlives it; copying
 * is deleted so the handle is destroyed once.
 */
#pragma once
// The window's Vulkan surface.
#include <memory>

#include <vulkan/vulkan.h>

struct SDL_Window;

namespace Vk {

class Instance;

class Surface {
public:
    Surface(SDL_Window* window, std::shared_ptr<Instance> instance);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    VkSurfaceKHR inner() const { return m_surface; }

private:
    std::shared_ptr<Instance> m_instance;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
};

}  // namespace Vk
