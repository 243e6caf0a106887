#pragma once
// The root of the Vulkan object layer: the instance, with the validation
// layer and its debug messenger when the validationLayers setting is on.
//
// Conventions of the whole layer (namespace Vk): every object is made with
// std::make_shared and never copied; inner() returns the raw handle; each
// object holds shared pointers to what its handle depends on, destroys its
// own handle first and releases those pointers after; every failed creation
// ends the program through crash() with a fixed message.
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

struct SDL_Window;

namespace Vk {

class Instance {
public:
    explicit Instance(SDL_Window* window);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VkInstance inner() const { return m_instance; }
    // True when the validation layer was really enabled at creation.
    bool validationEnabled() const { return m_validation; }
    std::vector<VkPhysicalDevice> getPhysicalDevices() const;

    // Looks up an instance-level entry point; logs a warning and returns null
    // when the loader has none.
    PFN_vkVoidFunction loadExtFunc(const char* name) const;
    void loadExtFuncs() const;

    static const std::vector<const char*> validationLayers;
    static PFN_vkCreateDebugUtilsMessengerEXT vkCreateDebugUtilsMessengerEXT;
    static PFN_vkDestroyDebugUtilsMessengerEXT vkDestroyDebugUtilsMessengerEXT;

    // Whether the loader offers every layer of validationLayers.
    static bool areValidationLayersAvailable();

private:
    VkInstance m_instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT m_debugMessenger = VK_NULL_HANDLE;
    bool m_validation = false;
};

// The messenger's callback: logs every message, and ends the program on an
// error-severity one.
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT types,
                                             const VkDebugUtilsMessengerCallbackDataEXT* callbackData,
                                             void* userData);

// The type word of a debug message: "Validation", "Performance", "General" or "???".
const char* debugTypeWord(VkDebugUtilsMessageTypeFlagsEXT types);

}  // namespace Vk
