/*
 * Makes a new world folder with its world file, and tells whether a folder lacking that file holds
 * other world data. Creation refuses any existing path, creates the folders, then writes the seed
 * file; on failure it logs the cause and removes the whole folder. The check accepts the world
 * file plain or gzipped, or a plan that writes it; otherwise it lists each kind of data found.
 */
#include "World/NewWorld.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Serial.h"
#include "World/WorldDataManager.h"

std::string createWorldDirectory(const std::string& directory, uint64_t seed) {
    std::error_code error;
    // A check that fails reports false here, so it does not block creation.
    if (std::filesystem::exists(directory, error)) return "A world with this name already exists!";
    std::string problem = createDirectoriesDurably(directory);
    if (problem.empty()) {
        const std::string worldFile = formatString("$+/kettlebrim.dat", directory);
        // A world file not known durable fails the creation too: it is removed below.
        problem = writeFileDurably(worldFile, serialize(seed, std::vector<std::string>{})).problem;
    }
    if (!problem.empty()) {
        Log::error(formatString("Could not create the world '$+': $+", directory, problem));
        // Removal errors are ignored; removing the partial folder lets a retry pass the existence
        // check above.
        std::filesystem::remove_all(directory, error);
        return "Failed to create world folder!";
    }
    return "";
}

namespace {

bool isThere(const std::filesystem::path& path) {
    std::error_code error;
    // Only a clear not-found counts as absent: a dangling link, or an entry whose status cannot be
    // read, counts as there.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Either variant of a data file.
bool dataFileIsThere(const std::filesystem::path& folder, const std::string& name) {
    return isThere(folder / name) || isThere(folder / (name + ".gz"));
}

bool holdsAnything(const std::filesystem::path& folder) {
    std::error_code error;
    // An error yields the end iterator, so a missing or unreadable folder counts as empty.
    return std::filesystem::directory_iterator(folder, error) != std::filesystem::directory_iterator();
}

// A complete plan that writes the world file (the first save of a world
// made without one, cut short): replaying it brings the world file back.
bool planBringsWorldFile(const std::filesystem::path& plan) {
    std::ifstream in(plan, std::ios::binary);
    if (!in.is_open()) return false;
    const StagedFiles batch = WorldDataManager::decodePlan(in, {}, false);
    auto found = batch.find("kettlebrim.dat");
    // A world-file entry with empty contents does not count.
    return found != batch.end() && !found->second.empty();
}

}  // namespace

std::string worldDataWithoutWorldFile(const std::string& directory) {
    const std::filesystem::path folder(directory);
    if (dataFileIsThere(folder, "kettlebrim.dat")) return "";
    const bool plan = isThere(folder / "plan.dat");
    if (plan && planBringsWorldFile(folder / "plan.dat")) return "";
    std::vector<std::string> found;
    if (holdsAnything(folder / "chunks")) found.push_back("chunk files");
    if (holdsAnything(folder / "players") || dataFileIsThere(folder, "singleplayer.dat")) {
        found.push_back("player files");
    }
    if (dataFileIsThere(folder, "dynamic.dat")) found.push_back("\"dynamic.dat\"");
    if (dataFileIsThere(folder, "items.dat")) found.push_back("\"items.dat\"");
    if (plan) found.push_back("a save plan");
    std::string words;
    // Joins with commas: chunk files and a plan give "chunk files, a save plan".
    for (const std::string& what : found) words += (words.empty() ? "" : ", ") + what;
    return words;
}
