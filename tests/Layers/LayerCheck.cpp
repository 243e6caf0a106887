/*
 * Walks a source tree and reports include lines that cross the layering rules. `checkIncludes`
 * collects the .h, .cpp and .hpp files in sorted order, takes each file's top folder as its place
 * in `folderLayers`, skips the two program entries, reports files in an unknown folder and passes
 * the rest to `checkFile`. `checkFile` reads line by line: `parseInclude` finds the header, device
 * headers are refused outside the client folders, and quoted headers whose first path part is
 * another known folder are checked against `allowedFrom`. Each violation carries a file, a line
 * number and a reason, which `describe` joins into one line.
 */
#include "LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace layers {

namespace {

enum class Layer { Core, Simulation, Server, Client };

// Maps each top source folder to its layer; Presentation, Net and Controller count as simulation
// here.
const std::map<std::string, Layer>& folderLayers() {
    static const std::map<std::string, Layer> table{
        {"Core", Layer::Core},          {"Presentation", Layer::Simulation}, {"World", Layer::Simulation},
        {"Block", Layer::Simulation},   {"Item", Layer::Simulation},         {"Machine", Layer::Simulation},
        {"WorldGen", Layer::Simulation}, {"Net", Layer::Simulation},         {"Controller", Layer::Simulation},
        {"Server", Layer::Server},      {"Graphics", Layer::Client},         {"Audio", Layer::Client},
        {"UI", Layer::Client},
    };
    return table;
}

// Collects every folder whose layer is in the list; for example {Layer::Core} gives just {"Core"}.
std::set<std::string> foldersOf(std::initializer_list<Layer> wanted) {
    std::set<std::string> folders;
    for (const auto& [folder, layer] : folderLayers()) {
        if (std::find(wanted.begin(), wanted.end(), layer) != wanted.end()) folders.insert(folder);
    }
    return folders;
}

// The folders each folder may include besides itself.
std::set<std::string> allowedFrom(const std::string& folder) {
    // The core may include nothing outside its own folder.
    if (folder == "Core") return {};
    // Plain data for the client: a leaf above the core services.
    if (folder == "Presentation") return {"Core"};
    // The generator writes block ids into chunks; it knows nothing of items,
    // machines, players or the network.
    if (folder == "WorldGen") return {"Core", "World", "Block", "Presentation"};
    // Simulation and server folders may include core and simulation folders; client folders may
    // also include client folders. No folder except the two program entries may include Server.
    // `at` is only reached for folders `checkIncludes` has already found in the table.
    switch (folderLayers().at(folder)) {
    case Layer::Simulation:
    case Layer::Server:
        return foldersOf({Layer::Core, Layer::Simulation});
    case Layer::Client:
        return foldersOf({Layer::Core, Layer::Simulation, Layer::Client});
    case Layer::Core:
        break;
    }
    return {};
}

// The program entries are the top of their programs and may include anything.
bool isProgramEntry(const std::string& file) {
    return file == "Core/ClientMain.cpp" || file == "Server/ServerMain.cpp";
}

bool isDeviceHeader(const std::string& header) {
    // Prefixes catch nested paths, so "SDL2/SDL.h" and "vulkan/vulkan.h" both count.
    for (const char* prefix : {"SDL", "vulkan/", "vk_", "AL/"}) {
        if (header.starts_with(prefix)) return true;
    }
    return header == "al.h" || header == "alc.h";
}

// The quote or bracket and the header of an include line; false for any
// other line.
bool parseInclude(const std::string& text, char& opening, std::string& header) {
    // Blanks are allowed before the hash, after it and before the opening mark, so "  #  include
    // <SDL.h>" gives '<' and "SDL.h".
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] != '#') return false;
    at = text.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || text.compare(at, 7, "include") != 0) return false;
    at = text.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (text[at] != '"' && text[at] != '<')) return false;
    opening = text[at];
    // The closing mark must be on the same line; otherwise the line is ignored.
    const size_t end = text.find(opening == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) return false;
    header = text.substr(at + 1, end - at - 1);
    return true;
}

void checkFile(const std::filesystem::path& path, const std::string& file, const std::string& folder,
               std::vector<Violation>& found) {
    const std::set<std::string> allowed = allowedFrom(folder);
    // Only client folders may include device headers, so this is settled once per file.
    const bool client = folderLayers().at(folder) == Layer::Client;
    std::ifstream in(path);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        char opening;
        std::string header;
        if (!parseInclude(text, opening, header)) continue;
        // This check comes before the quote test, so bracketed device includes are caught as well.
        if (!client && isDeviceHeader(header)) {
            found.push_back({file, number, "includes the device header <" + header + ">, which only the client may"});
            continue;
        }
        // Only quoted includes are checked against the folder rules.
        if (opening != '"') continue;
        const size_t slash = header.find('/');
        // A header with no slash, such as "LayerCheck.h", is taken as a file of the same folder
        // and skipped.
        if (slash == std::string::npos) continue;
        const std::string target = header.substr(0, slash);
        // A first path part that is no known folder, the file's own folder or an allowed one ends
        // the check; for example "Graphics/Mesh.h" included from Item is reported as "Item may not
        // include Graphics".
        if (!folderLayers().contains(target) || target == folder || allowed.contains(target)) continue;
        found.push_back({file, number, folder + " may not include " + target + " (\"" + header + "\")"});
    }
}

}  // namespace

std::vector<Violation> checkIncludes(const std::filesystem::path& sourceRoot) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp" || extension == ".hpp")) {
            files.push_back(entry.path());
        }
    }
    // Sorting makes the report order the same on every run and platform.
    std::sort(files.begin(), files.end());

    std::vector<Violation> found;
    for (const auto& path : files) {
        // `generic_string` uses forward slashes on every platform, so the slash search below finds
        // the top folder.
        const std::string file = std::filesystem::relative(path, sourceRoot).generic_string();
        const size_t slash = file.find('/');
        // A file at the root gets an empty folder, which no layer holds, so it is reported.
        const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash);
        // Program entries skip even the folder check.
        if (isProgramEntry(file)) continue;
        if (!folderLayers().contains(folder)) {
            found.push_back({file, 0, "lies in a folder that no layer holds; add it to docs/layers.md and the check"});
            continue;
        }
        checkFile(path, file, folder, found);
    }
    return found;
}

std::string describe(const Violation& violation) {
    return violation.file + ":" + std::to_string(violation.line) + ": " + violation.reason;
}

}  // namespace layers
