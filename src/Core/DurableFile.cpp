/*
 * Writes files and creates directories so that they survive a crash. Content goes to a ".tmp"
 * sibling, which is synced, closed and renamed over the target. The parent directory is then
 * synced so that the rename itself persists. All file calls go through FileOps::current(), and
 * failures come back as messages naming the step and the path.
 */
#include "Core/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "Core/FileOps.h"
#include "Core/Format.h"

namespace {

std::string failure(const char* what, const std::string& path, int error) {
    return formatString("Failed to $+ '$+': $+", what, path, std::strerror(error));
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string parentDirectoryOf(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    // Trailing slashes are skipped first: "a/b/" gives "a", "/a" gives "/", "a" gives ".", and "/"
    // gives "/" itself.
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string syncDirectory(const std::string& directory) {
    return syncDirectory(FileOps::current(), directory.c_str()) ? "" : failure("sync the directory", directory, errno);
}

std::ostream& operator<<(std::ostream& out, const DurableWrite& result) {
    static const char* const outcomes[] = {"durable", "not durable", "not written"};
    // Indexed by the enumerator's value, so this order must follow the order of the Outcome
    // enumerators.
    out << outcomes[int(result.outcome)];
    if (!result.problem.empty()) out << ": " << result.problem;
    return out;
}

DurableWrite writeFileDurably(const std::string& path, const void* data, size_t size, mode_t mode) {
    using Outcome = DurableWrite::Outcome;
    FileOps& calls = FileOps::current();
    const std::string temporary = path + ".tmp";
    int fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return {Outcome::NotWritten, failure("create", temporary, errno)};
    const char* step = "write";
    // Only the first failing step is kept; close still runs after a failed write or sync, so the
    // descriptor is always released.
    int error = writeAll(calls, fd, data, size) ? 0 : errno;
    if (error == 0 && calls.fsync(fd) != 0) {
        error = errno;
        step = "sync";
    }
    if (calls.close(fd) != 0 && error == 0) {
        error = errno;
        step = "close";
    }
    if (error == 0 && calls.rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        calls.unlink(temporary.c_str());
        // A failed rename leaves the target untouched, so the temporary file is removed and the
        // result is NotWritten.
        return {Outcome::NotWritten, failure("rename the new file over", path, error)};
    }
    if (error != 0) {
        calls.unlink(temporary.c_str());
        return {Outcome::NotWritten, failure(step, temporary, error)};
    }
    // Renamed: whatever the sync says, `path` holds the new content now.
    if (std::string problem = syncDirectory(parentDirectoryOf(path)); !problem.empty()) {
        return {Outcome::NotDurable,
                formatString("'$+' holds the new content, but a power cut may undo it: $+", path, problem)};
    }
    return {};
}

DurableWrite writeFileDurably(const std::string& path, std::string_view content, mode_t mode) {
    return writeFileDurably(path, content.data(), content.size(), mode);
}

DurableWrite writeFileDurably(const std::string& path, const std::vector<uint8_t>& content, mode_t mode) {
    return writeFileDurably(path, content.data(), content.size(), mode);
}

std::string createDirectoriesDurably(const std::string& path, mode_t mode) {
    if (path.empty() || isDirectory(path)) return "";
    const std::string parent = parentDirectoryOf(path);
    // A path that is its own parent, such as "/" or ".", is not recursed into again.
    if (parent != path) {
        if (std::string problem = createDirectoriesDurably(parent, mode); !problem.empty()) return problem;
    }
    if (FileOps::current().mkdir(path.c_str(), mode) != 0) {
        int error = errno;
        // Made by another writer meanwhile: synced below all the same.
        if (error != EEXIST || !isDirectory(path)) return failure("create the directory", path, error);
    }
    // Syncing the parent makes the new directory entry itself durable, even when another writer
    // created it.
    return syncDirectory(parent);
}
