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
        const std::string worldFile = formatString("$+/kettlebrim.dat", directory);
        // A world file not known durable fails the creation too: it is removed below.
        problem = writeFileDurably(worldFile, serialize(seed, std::vector<std::string>{})).problem;
    }
    if (!problem.empty()) {
        Log::error(formatString("Could not create the world '$+': $+", directory, problem));
        std::filesystem::remove_all(directory, error);
        return "Failed to create world folder!";
    }
    return "";
}
