#include "World/NewWorld.h"

#include <filesystem>
#include <vector>

#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Serial.h"

std::string createWorldDirectory(const std::string& directory, uint64_t seed) {
    std::error_code error;
    if (std::filesystem::exists(directory, error)) return "A world with this name already exists!";
    std::string problem = createDirectoriesDurably(directory);
    if (problem.empty()) {
        problem = writeFileDurably(formatString("$+/kettlebrim.dat", directory), serialize(seed, std::vector<std::string>{}));
    }
    if (!problem.empty()) {
        Log::error(formatString("Could not create the world '$+': $+", directory, problem));
        std::filesystem::remove_all(directory, error);
        return "Failed to create world folder!";
    }
    return "";
}
