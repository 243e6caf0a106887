#include "World/NewWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Core/Format.h"
#include "Core/Serial.h"

namespace {

bool writeDurably(const std::string& path, const Bytes& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool syncDirectory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::string createWorldDirectory(const std::string& directory, uint64_t seed) {
    std::error_code error;
    if (std::filesystem::exists(directory, error)) return "A world with this name already exists!";
    const std::string failed = "Failed to create world folder!";
    if (!std::filesystem::create_directories(directory, error) || error) return failed;
    const std::string worldFile = formatString("$+/kettlebrim.dat", directory);
    const std::string partial = worldFile + ".new";
    if (!writeDurably(partial, serialize(seed, std::vector<std::string>{})) ||
        ::rename(partial.c_str(), worldFile.c_str()) != 0 || !syncDirectory(directory)) {
        std::filesystem::remove_all(directory, error);
        return failed;
    }
    return "";
}
