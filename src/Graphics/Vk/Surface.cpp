/*
 * Wraps an SDL-made Vulkan surface, crashing if creation fails.
 */
#include "Graphics/Vk/Surface.h"

#include <SDL2/SDL_vulkan.h>

#include "Core/Log.h"
#include "Graphics/Vk/Instance.h"

namespace Vk {

Surface::Surface(SDL_Window* window, std::shared_ptr<Instance> instance) : m_instance(std::move(instance)) {
    if (SDL_Vulkan_CreateSurface(window, m_instance->inner(), &m_surface) != SDL_TRUE)
        crash("Failed to create the window surface!");
}

Surface::~Surface() {
    vkDestroySurfaceKHR(m_instance->inner(), m_surface, nullptr);
    // Released only after the surface is destroyed, since a surface must not outlive its instance.
    m_instance.reset();
}

}  // namespace Vk
