#include "World/WorldDataManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_set>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/SHA256.h"
#include "World/FileNames.h"
#include "World/Gzip.h"
#include "World/SpreadWork.h"

namespace {

constexpr size_t gzipPiece = 32768;

enum class WriteResult { Written, OpenFailed, WriteFailed };

// Writes all bytes to a new or emptied file. With `durable` the file's content
// reaches the storage device before it returns.
WriteResult writeWholeFile(const std::string& path, const Bytes& content, bool durable) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return WriteResult::OpenFailed;
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (ok && durable) ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok ? WriteResult::Written : WriteResult::WriteFailed;
}

// Makes the directory's entries (names created, renamed or deleted) durable,
// or with `wholeFilesystem` everything written on its filesystem: one sync
// costs far less than one fsync per data file of a large save.
bool syncToDevice(const std::string& directory, bool wholeFilesystem) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = (wholeFilesystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
    return ::close(fd) == 0 && ok;
}

void syncOrCrash(const std::string& directory, bool wholeFilesystem) {
    if (!syncToDevice(directory, wholeFilesystem)) {
        crash(formatString("Failed to sync '$+' to the storage device! Aborting to avoid corruption!", directory));
    }
}

void removeIgnoringFailure(const std::string& path) {
    ::unlink(path.c_str());
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

void createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) crash(formatString("Failed to create directory '$+'! Aborting to avoid corruption!", path));
}

void appendUint32(Bytes& out, size_t value) {
    if (value > UINT32_MAX) crash("A world file is too large for the save plan! Aborting to avoid corruption!");
    serializeInto(out, static_cast<uint32_t>(value));
}

bool isLarge(const Bytes& content) { return content.size() > WorldDataManager::maxPlainSize; }

const char* const invalidNameLine = "Invalid file name in the plan: rolling back";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every file the world writes is named "*.dat", stored as such or with ".gz".
bool isWorldFileName(const std::string& component) {
    return endsWith(component, ".dat") || endsWith(component, ".dat.gz");
}

// The directories above a file name: "a" and "a/b" for "a/b/c".
template <typename Visit>
void forEachParent(const std::string& name, Visit visit) {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        visit(name.substr(0, slash));
    }
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WorldDataManager::namesFitTogether(const StagedFiles& batch) {
    std::unordered_set<std::string> directories;
    for (const auto& [name, content] : batch) {
        // The world's own directories are no files: a file under "chunks"
        // lies in a chunk's directory (chunks/x…/y…/z…/name), one under
        // "players" directly in it.
        const auto depth = std::count(name.begin(), name.end(), '/');
        if (name == "chunks" || name == "players" || (name.starts_with("chunks/") && depth != 4) ||
            (name.starts_with("players/") && depth != 1)) {
            return false;
        }
        bool fits = true;
        forEachParent(name, [&](const std::string& parent) {
            if (isWorldFileName(lastComponent(parent))) fits = false;
            directories.insert(parent);
        });
        if (!fits) return false;
    }
    for (const auto& [name, content] : batch) {
        if (directories.count(name) != 0 || directories.count(name + ".gz") != 0) return false;
    }
    return true;
}

bool WorldDataManager::fitsOnDisk(const StagedFiles& batch) const {
    auto isDirectory = [this](const std::string& name) {
        struct stat info;
        return ::stat(pathOf(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    auto existsAsOther = [this](const std::string& name) {
        struct stat info;
        return ::stat(pathOf(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    };
    for (const auto& [name, content] : batch) {
        if (isDirectory(name) || isDirectory(name + ".gz")) return false;
        bool fits = true;
        forEachParent(name, [&](const std::string& parent) { fits = fits && !existsAsOther(parent); });
        if (!fits) return false;
    }
    return true;
}

std::vector<WorldDataManager::BatchFile> WorldDataManager::listFiles(const StagedFiles& batch) {
    std::vector<BatchFile> files;
    files.reserve(batch.size());
    for (const auto& [name, content] : batch) files.push_back({&name, &content, {}});
    return files;
}

void WorldDataManager::compress(BatchFile& file) {
    if (isLarge(*file.content)) file.gzip = gzipLevel9(file.content->data(), file.content->size());
}

WorldDataManager::WorldDataManager(std::string directoryPath) : directory(std::move(directoryPath)) {
    createDirectories(directory);
    std::ifstream plan(pathOf("plan.dat"), std::ios::binary);
    if (!plan.is_open()) return;
    StagedFiles batch = decodePlan(plan, [this](const StagedFiles& files) { return fitsOnDisk(files); });
    plan.close();
    std::vector<BatchFile> files = listFiles(batch);
    for (BatchFile& file : files) compress(file);
    execPlan(files, false);
}

std::string WorldDataManager::pathOf(const std::string& name) const {
    return formatString("$+/$+", directory, name);
}

bool WorldDataManager::read(const std::string& name, Bytes& out) {
    std::shared_lock guard(lock);
    const std::string path = pathOf(name);
    {
        std::ifstream in(path, std::ios::binary);
        if (in.is_open() && in.seekg(0, std::ios::end)) {
            std::streamoff size = in.tellg();
            in.seekg(0, std::ios::beg);
            if (size >= 0) {
                out.resize(static_cast<size_t>(size));
                if (size == 0 || in.read(reinterpret_cast<char*>(out.data()), size)) return true;
            }
        }
    }
    out.clear();
    gzFile gz = gzopen((path + ".gz").c_str(), "rb");
    if (gz == nullptr) return false;
    out.reserve(gzipPiece);
    uint8_t buffer[gzipPiece];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    // A damaged or cut stream ends with an error, never as a complete read.
    // zlib passes bytes without the gzip header through as they are, so a
    // file cut before its header (even an empty one) would read as complete.
    int error = Z_OK;
    gzerror(gz, &error);
    bool complete = n == 0 && gzeof(gz) != 0 && error == Z_OK && gzdirect(gz) == 0;
    gzclose(gz);
    return complete;
}

bool WorldDataManager::exists(const std::string& name) {
    std::shared_lock guard(lock);
    const std::string path = pathOf(name);
    return fileExists(path) || fileExists(path + ".gz");
}

std::string WorldDataManager::setAside(const std::string& name) {
    std::unique_lock guard(lock);
    const std::string path = pathOf(name);
    const bool plain = fileExists(path), compressed = fileExists(path + ".gz");
    if (!plain && !compressed) return "";
    // A free name for both variants, so no earlier damaged copy is replaced.
    std::string aside;
    for (int n = 1;; ++n) {
        aside = n == 1 ? name + ".damaged" : formatString("$+.damaged$+", name, n);
        if (!fileExists(pathOf(aside)) && !fileExists(pathOf(aside) + ".gz")) break;
    }
    if ((plain && ::rename(path.c_str(), pathOf(aside).c_str()) != 0) ||
        (compressed && ::rename((path + ".gz").c_str(), (pathOf(aside) + ".gz").c_str()) != 0)) {
        crash(formatString("Failed to move the damaged file '$+' aside! Aborting to avoid corruption!", path));
    }
    const std::string& parent = std::filesystem::path(path).parent_path().string();
    syncOrCrash(parent.empty() ? directory : parent, false);
    return aside;
}

Bytes WorldDataManager::encodePlan(const StagedFiles& batch) {
    Bytes plan;
    size_t total = 2 + 8 + 32;
    for (const auto& [name, content] : batch) total += 8 + name.size() + content.size();
    plan.reserve(total);
    serializeInto(plan, planMagic);
    for (const auto& [name, content] : batch) {
        appendUint32(plan, name.size());
        appendUint32(plan, content.size());
        plan.insert(plan.end(), name.begin(), name.end());
        plan.insert(plan.end(), content.begin(), content.end());
    }
    appendUint32(plan, 0);
    appendUint32(plan, 32);
    SHA256::Digest digest = SHA256::of(plan.data(), plan.size());
    plan.insert(plan.end(), digest.begin(), digest.end());
    return plan;
}

void WorldDataManager::update(const StagedFiles& batch) {
    if (batch.empty()) return;
    const bool helpers = compressionHelpers.load();
    // Compressing and encoding touch no file: readers go on meanwhile.
    std::vector<BatchFile> files = listFiles(batch);
    SpreadWork compressing(files.size(), [&files](size_t i) { compress(files[i]); }, helpers);
    const Bytes plan = encodePlan(batch);
    compressing.finish();
    for (const BatchFile& file : files) {
        if (isLarge(*file.content) && file.gzip.empty()) {
            crash(formatString("Failed to flush '$+.gz'! Aborting to avoid corruption!", pathOf(*file.name)));
        }
    }

    std::unique_lock guard(lock);
    const std::string planPath = pathOf("plan.dat");
    // The plan must be on the device before any data file is touched:
    // otherwise a power loss could leave neither the old nor the new content.
    if (writeWholeFile(planPath, plan, true) != WriteResult::Written) {
        removeIgnoringFailure(planPath);
        crash(formatString("Failed to write to plan file '$+'! Aborting to avoid corruption!", planPath));
    }
    syncOrCrash(directory, false);
    execPlan(files, helpers);
}

void WorldDataManager::writeDataFile(const std::string& name, const Bytes& content, const Bytes& gzip) {
    const std::string path = pathOf(name);
    const std::string compressedPath = path + ".gz";
    if (!isLarge(content)) {
        removeIgnoringFailure(compressedPath);
        if (writeWholeFile(path, content, false) != WriteResult::Written) {
            crash(formatString("Failed to write data file '$+'! Aborting to avoid corruption!", path));
        }
        if (content.empty()) removeIgnoringFailure(path);
        return;
    }
    removeIgnoringFailure(path);
    WriteResult result = gzip.empty() ? WriteResult::WriteFailed : writeWholeFile(compressedPath, gzip, false);
    if (result == WriteResult::OpenFailed) {
        crash(formatString("Failed to open file '$+' for writing! Aborting to avoid corruption!", compressedPath));
    }
    if (result == WriteResult::WriteFailed) {
        crash(formatString("Failed to flush '$+'! Aborting to avoid corruption!", compressedPath));
    }
}

void WorldDataManager::execPlan(std::vector<BatchFile>& files, bool helpers) {
    // Directories first, each once; then the files, in any order: the plan
    // covers them all until the sync below.
    std::unordered_set<std::string> madeDirectories;
    for (const BatchFile& file : files) {
        size_t slash = file.name->rfind('/');
        if (slash != std::string::npos && madeDirectories.insert(file.name->substr(0, slash)).second) {
            createDirectories(pathOf(file.name->substr(0, slash)));
        }
    }
    SpreadWork writing(
        files.size(), [&](size_t i) { writeDataFile(*files[i].name, *files[i].content, files[i].gzip); }, helpers);
    writing.finish();
    // Every data file must be on the device before the plan that could redo
    // them is deleted.
    if (!files.empty()) syncOrCrash(directory, true);
    const std::string planPath = pathOf("plan.dat");
    if (::unlink(planPath.c_str()) != 0) {
        crash(formatString("Failed to delete the plan file '$+'! Aborting to avoid corruption!", planPath));
    }
    syncOrCrash(directory, false);
}

StagedFiles WorldDataManager::decodePlan(std::istream& in, const std::function<bool(const StagedFiles&)>& fits) {
    auto rollBack = [](const char* message) {
        Log::error(message);
        return StagedFiles{};
    };
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) return rollBack("Invalid plan header: rolling back");
    uint64_t remaining = static_cast<uint64_t>(size);

    SHA256 hash;
    auto readExactly = [&](void* target, uint64_t count) {
        if (count > remaining) return false;
        if (count > 0 && !in.read(static_cast<char*>(target), static_cast<std::streamsize>(count))) return false;
        remaining -= count;
        hash.feed(target, count);
        return true;
    };
    auto readUint32 = [&](uint32_t& value) {
        uint8_t bytes[4];
        if (!readExactly(bytes, 4)) return false;
        deserialize(bytes, 4, value);
        return true;
    };

    uint8_t magicBytes[2];
    uint16_t magic = 0;
    if (!readExactly(magicBytes, 2) || (deserialize(magicBytes, 2, magic), magic != planMagic)) {
        return rollBack("Invalid plan header: rolling back");
    }
    StagedFiles batch;
    for (;;) {
        uint32_t nameLength = 0, contentLength = 0;
        if (!readUint32(nameLength) || !readUint32(contentLength)) {
            return rollBack("Failed to read a file entry from the plan: rolling back");
        }
        if (nameLength == 0) {
            if (contentLength != 32) return rollBack("Invalid hash entry in the plan: rolling back");
            SHA256::Digest expected;
            hash.digest(expected);
            SHA256::Digest stored;
            if (remaining < stored.size() || !in.read(reinterpret_cast<char*>(stored.data()), stored.size())) {
                return rollBack("Failed to read the plan hash: rolling back");
            }
            if (stored != expected) return rollBack("Invalid hash in plan: rolling back");
            if (!namesFitTogether(batch) || (fits && !fits(batch))) return rollBack(invalidNameLine);
            Log::error("Found consistent plan: replaying");
            return batch;
        }
        // Lengths are checked against the file before anything is allocated.
        if (uint64_t(nameLength) + contentLength > remaining) {
            return rollBack("Failed to read a file entry from the plan: rolling back");
        }
        std::string name(nameLength, '\0');
        Bytes content(contentLength);
        readExactly(name.data(), nameLength);
        readExactly(content.data(), contentLength);
        if (!isSafeRelativeFileName(name)) return rollBack(invalidNameLine);
        batch[name] = std::move(content);
    }
}
