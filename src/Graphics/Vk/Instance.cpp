/*
 * Builds the Vulkan instance from the instance extensions SDL reports for the window. It adds the
 * validation layer and the debug-utils extension only when the setting asks for them and the
 * loader has the layer. Once the instance exists, the two debug-utils entry points are looked up
 * into static pointers: the first creates the messenger, the second destroys it in the destructor,
 * before the instance goes. Messages then arrive through debugCallback, which sends them to the
 * log by severity.
 */
#include "Graphics/Vk/Instance.h"

#include <cstring>

#include <SDL2/SDL_vulkan.h>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/Version.h"

namespace Vk {

const std::vector<const char*> Instance::validationLayers = {"VK_LAYER_KHRONOS_validation"};
PFN_vkCreateDebugUtilsMessengerEXT Instance::vkCreateDebugUtilsMessengerEXT = nullptr;
PFN_vkDestroyDebugUtilsMessengerEXT Instance::vkDestroyDebugUtilsMessengerEXT = nullptr;

// Each wanted layer must be found by exact name; with an empty wanted list the answer is true.
bool Instance::areValidationLayersAvailable() {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    // Two-call enumeration: the first call gives the count, the second fills the list; the resize
    // keeps only the entries the second call wrote, in case the count shrank in between.
    layers.resize(count);
    for (const char* wanted : validationLayers) {
        bool found = false;
        for (const auto& layer : layers) found = found || std::strcmp(layer.layerName, wanted) == 0;
        if (!found) return false;
    }
    return true;
}

Instance::Instance(SDL_Window* window) {
    const Version& version = Version::ofThisBuild;
    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "Kettlebrim";
    // Puts major from bit 22, minor from bit 12 and patch in the low bits, as VK_MAKE_VERSION
    // does: 1.2.3 gives (1<<22)|(2<<12)|3 = 4202499. Minor must stay below 1024 and patch below
    // 4096 to keep to their fields.
    appInfo.applicationVersion = (uint32_t(version.major) << 22) | (uint32_t(version.minor) << 12) | version.patch;
    appInfo.pEngineName = "No Engine";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_0;

    unsigned int extensionCount = 0;
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, nullptr);
    std::vector<const char*> extensions(extensionCount);
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, extensions.data());
    extensions.resize(extensionCount);

    if (settings.validationLayers) {
        Log::info("Enabling Vulkan validation layers.");
        // Asking for a layer the loader does not have fails the whole
        // instance: a missing layer turns validation off instead.
        if (areValidationLayersAvailable()) {
            m_validation = true;
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        } else {
            Log::error("The Vulkan validation layer is not installed; going on without validation.");
        }
    }

    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    if (m_validation) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(validationLayers.size());
        createInfo.ppEnabledLayerNames = validationLayers.data();
    }
    if (vkCreateInstance(&createInfo, nullptr, &m_instance) != VK_SUCCESS) crash("Failed to create the Vulkan instance!");

    // Comes after vkCreateInstance, since vkGetInstanceProcAddr resolves entry points for this
    // instance.
    loadExtFuncs();

    // A create entry point that failed to load skips the messenger instead of ending the program;
    // loadExtFunc has already warned.
    if (m_validation && vkCreateDebugUtilsMessengerEXT != nullptr) {
        VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
        messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        messengerInfo.messageSeverity = 0x1111;
        messengerInfo.messageType = 7;
        messengerInfo.pfnUserCallback = debugCallback;
        if (vkCreateDebugUtilsMessengerEXT(m_instance, &messengerInfo, nullptr, &m_debugMessenger) != VK_SUCCESS)
            crash("Failed to create the debug messenger!");
    }
}

// The messenger belongs to the instance, so it goes first; it stays null when validation was off
// or the entry point was missing.
Instance::~Instance() {
    if (m_debugMessenger != VK_NULL_HANDLE && vkDestroyDebugUtilsMessengerEXT != nullptr)
        vkDestroyDebugUtilsMessengerEXT(m_instance, m_debugMessenger, nullptr);
    vkDestroyInstance(m_instance, nullptr);
}

std::vector<VkPhysicalDevice> Instance::getPhysicalDevices() const {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(m_instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(m_instance, &count, devices.data());
    devices.resize(count);
    return devices;
}

PFN_vkVoidFunction Instance::loadExtFunc(const char* name) const {
    PFN_vkVoidFunction function = vkGetInstanceProcAddr(m_instance, name);
    if (function == nullptr) Log::warn(formatString("Failed to load extension function '$+'!", name));
    return function;
}

// The pointers are static, so all instances share them and the latest call sets them; either may
// be null.
void Instance::loadExtFuncs() const {
    vkCreateDebugUtilsMessengerEXT =
        reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(loadExtFunc("vkCreateDebugUtilsMessengerEXT"));
    vkDestroyDebugUtilsMessengerEXT =
        reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(loadExtFunc("vkDestroyDebugUtilsMessengerEXT"));
}

const char* debugTypeWord(VkDebugUtilsMessageTypeFlagsEXT types) {
    switch (types) {
    case VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT: return "Validation";
    case VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT: return "Performance";
    case VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT: return "General";
    default: return "???";
    }
}

VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT types,
                                             const VkDebugUtilsMessengerCallbackDataEXT* callbackData, void*) {
    std::string text = formatString("[Vulkan] [$+] $+", debugTypeWord(types), callbackData->pMessage);
    switch (severity) {
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT: Log::warn(text); break;
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT: crash(text);
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT: Log::debug(text); break;
    default: Log::info(text); break;
    }
    // VK_FALSE tells the layer not to abort the Vulkan call that raised the message.
    return VK_FALSE;
}

}  // namespace Vk
