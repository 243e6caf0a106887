#include "World/WorldDataManager.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/SHA256.h"
#include "World/FileNames.h"

namespace {

constexpr size_t gzipPiece = 32768;

// Writes all bytes to a new or emptied file; false on any error. With `durable`
// the file's content reaches the storage device before it returns.
bool writeWholeFile(const std::string& path, const Bytes& content, bool durable) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (ok && durable) ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Makes the directory's entries (a created or deleted name) durable.
void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// One sync of the whole filesystem that holds the directory: far cheaper than
// one fsync per data file of a large save.
void syncFilesystem(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

void removeIgnoringFailure(const std::string& path) {
    ::unlink(path.c_str());
}

void createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) crash(formatString("Failed to create directory '$+'! Aborting to avoid corruption!", path));
}

void appendUint32(Bytes& out, uint32_t value) {
    serializeInto(out, value);
}

}  // namespace

WorldDataManager::WorldDataManager(std::string directoryPath) : directory(std::move(directoryPath)) {
    createDirectories(directory);
    std::ifstream plan(pathOf("plan.dat"), std::ios::binary);
    if (!plan.is_open()) return;
    StagedFiles batch = decodePlan(plan);
    plan.close();
    execPlan(batch);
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
    int error = Z_OK;
    gzerror(gz, &error);
    bool complete = n == 0 && gzeof(gz) != 0 && error == Z_OK;
    gzclose(gz);
    return complete;
}

Bytes WorldDataManager::encodePlan(const StagedFiles& batch) {
    Bytes plan;
    serializeInto(plan, planMagic);
    for (const auto& [name, content] : batch) {
        appendUint32(plan, static_cast<uint32_t>(name.size()));
        appendUint32(plan, static_cast<uint32_t>(content.size()));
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
    std::unique_lock guard(lock);
    const std::string planPath = pathOf("plan.dat");
    // The plan must be on the device before any data file is touched:
    // otherwise a power loss could leave neither the old nor the new content.
    if (!writeWholeFile(planPath, encodePlan(batch), true)) {
        removeIgnoringFailure(planPath);
        crash(formatString("Failed to write to plan file '$+'! Aborting to avoid corruption!", planPath));
    }
    syncDirectory(directory);
    execPlan(batch);
}

void WorldDataManager::execPlan(const StagedFiles& batch) {
    for (const auto& [name, content] : batch) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) createDirectories(pathOf(name.substr(0, slash)));
        const std::string path = pathOf(name);
        const std::string compressedPath = path + ".gz";
        if (content.size() <= maxPlainSize) {
            removeIgnoringFailure(compressedPath);
            if (!writeWholeFile(path, content, false)) {
                crash(formatString("Failed to write data file '$+'! Aborting to avoid corruption!", path));
            }
            if (content.empty()) removeIgnoringFailure(path);
        } else {
            removeIgnoringFailure(path);
            gzFile gz = gzopen(compressedPath.c_str(), "wb9");
            if (gz == nullptr) {
                crash(formatString("Failed to open file '$+' for writing! Aborting to avoid corruption!", compressedPath));
            }
            size_t done = 0;
            bool ok = true;
            while (ok && done < content.size()) {
                auto piece = static_cast<unsigned>(std::min<size_t>(content.size() - done, UINT_MAX / 2));
                ok = gzwrite(gz, content.data() + done, piece) == static_cast<int>(piece);
                done += piece;
            }
            if (!ok || gzflush(gz, Z_FINISH) != Z_OK || gzclose(gz) != Z_OK) {
                crash(formatString("Failed to flush '$+'! Aborting to avoid corruption!", compressedPath));
            }
        }
    }
    // Every data file must be on the device before the plan that could redo
    // them is deleted.
    if (!batch.empty()) syncFilesystem(directory);
    const std::string planPath = pathOf("plan.dat");
    if (::unlink(planPath.c_str()) != 0) {
        crash(formatString("Failed to delete the plan file '$+'! Aborting to avoid corruption!", planPath));
    }
    syncDirectory(directory);
}

StagedFiles WorldDataManager::decodePlan(std::istream& in) {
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
        if (!isSafeRelativeFileName(name)) return rollBack("Invalid file name in the plan: rolling back");
        batch[name] = std::move(content);
    }
}
