// The Vulkan loader unloads Mesa's software driver when a test destroys its
// instance. Memory the driver keeps in its own globals then has no module left
// to belong to, and LeakSanitizer reports it as a leak of "<unknown module>",
// which no suppression can name. Holding the driver loaded for the life of the
// test program keeps those blocks reachable. On a machine without the software
// driver this does nothing.
//
// The same file is built as a library that the tests preload into every
// client they start (clientEnvironment in XSession.h): the client's own
// shutdown unloads the driver just the same.
#include <dlfcn.h>

namespace {

struct KeepDriverLoaded {
    KeepDriverLoaded() { dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE); }
};

const KeepDriverLoaded keepDriverLoaded;

} // namespace
