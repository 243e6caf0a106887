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
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Core/DurableFile.h"
#include "Core/FileOps.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/SHA256.h"
#include "World/FileNames.h"
#include "World/Gzip.h"
#include "World/SpreadWork.h"

namespace {

constexpr size_t gzipPiece = 32768;

using SaveResult = WorldDataManager::SaveResult;

std::string reasonOf(int error) { return std::error_code(error, std::generic_category()).message(); }

// A failed step of a save: `what` the step ("write the plan file"), the path
// it failed on, and errno.
SaveResult failed(const std::string& what, const std::string& path, int error) {
    const std::string reason = reasonOf(error);
    return {false, formatString("$+: $+", what, reason),
            formatString("Failed to $+ '$+': $+. The world on disk stays as its last complete save", what, path,
                         reason)};
}

// Writes all bytes to a new or emptied file; with `durable` they reach the
// storage device before it returns. Every result is checked (errno on failure).
bool writeWholeFile(FileOps& ops, const std::string& path, const Bytes& content, bool durable) {
    int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(ops, fd, content.data(), content.size()) && (!durable || ops.fsync(fd) == 0);
    const int failure = errno;
    if (ops.close(fd) != 0) return false;
    errno = failure;
    return ok;
}

// Removes a file; one that is not there counts as removed.
bool removeFile(FileOps& ops, const std::string& path) { return ops.unlink(path.c_str()) == 0 || errno == ENOENT; }

bool fileExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The largest content a data file may decompress to: far beyond any file
// the world writes, small enough that a forged file cannot exhaust memory.
constexpr size_t maxContentSize = size_t(256) << 20;

// Reads an open file to its end into `out`. False (errno set) on a read error.
bool readAll(FileOps& ops, int fd, Bytes& out) {
    struct stat info;
    const size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? size_t(info.st_size) : 0;
    // One byte more than expected: the end shows as a read of nothing.
    out.resize(std::min(expected, maxContentSize) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == out.size()) {
            if (out.size() > maxContentSize) {
                errno = EFBIG;
                return false;
            }
            out.resize(out.size() * 2);
        }
        const ssize_t n = ops.read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        filled += size_t(n);
    }
    out.resize(filled);
    return true;
}

// Decompresses one gzip stream into `out` (as far as it goes). True only
// when the bytes are exactly one whole stream, as a save writes them: a cut,
// changed or headerless file, or bytes after the stream, are damage.
bool gunzipWhole(const Bytes& in, Bytes& out) {
    out.clear();
    if (in.size() > UINT_MAX) return false;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = uInt(in.size());
    out.resize(std::max(gzipPiece, in.size() * 4));
    size_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (produced == out.size()) {
            if (out.size() >= maxContentSize) break;
            out.resize(std::min(out.size() * 2, maxContentSize));
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = uInt(std::min(out.size() - produced, size_t(UINT_MAX)));
        const uInt room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
    }
    out.resize(produced);
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

int openForReading(FileOps& ops, const std::string& path) {
    return ops.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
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
    if (std::string problem = createDirectoriesDurably(directory); !problem.empty()) throw WorldOpenError(problem);
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) {
        throw WorldOpenError(formatString("Failed to find the world directory '$+': $+", directory, reasonOf(errno)));
    }
    openedDevice = info.st_dev;
    openedInode = info.st_ino;
    // A plan cut short under its temporary name was never a plan, nor a
    // copy of a damaged file under its own (copyAside) a copy.
    removeFile(FileOps::current(), pathOf("plan.dat.tmp"));
    removeUnfinishedCopies();
    std::ifstream plan(pathOf("plan.dat"), std::ios::binary);
    if (!plan.is_open()) return;
    StagedFiles batch = decodePlan(plan, [this](const StagedFiles& files) { return fitsOnDisk(files); });
    plan.close();
    std::vector<BatchFile> files = listFiles(batch);
    for (BatchFile& file : files) compress(file);
    SaveResult replay = execPlan(files, false);
    if (!replay.ok) {
        throw WorldOpenError(
            formatString("The interrupted save of '$+' cannot be completed: $+", directory, replay.message));
    }
}

std::string WorldDataManager::pathOf(const std::string& name) const {
    return formatString("$+/$+", directory, name);
}

WorldDataManager::ReadResult WorldDataManager::readFile(const std::string& name, Bytes& out) {
    std::shared_lock guard(lock);
    FileOps& ops = FileOps::current();
    const std::string path = pathOf(name);
    const std::string compressedPath = path + ".gz";
    auto unreadable = [](int error) { return ReadResult{ReadOutcome::Unreadable, reasonOf(error)}; };
    out.clear();
    if (int fd = openForReading(ops, path); fd >= 0) {
        const bool whole = readAll(ops, fd, out);
        const int error = errno;
        ops.close(fd);
        if (!whole) {
            out.clear();
            return unreadable(error);
        }
        return {ReadOutcome::Loaded, ""};
    }
    if (errno != ENOENT) return unreadable(errno);
    if (int fd = openForReading(ops, compressedPath); fd >= 0) {
        Bytes compressed;
        const bool whole = readAll(ops, fd, compressed);
        const int error = errno;
        ops.close(fd);
        if (!whole) return unreadable(error);
        return {gunzipWhole(compressed, out) ? ReadOutcome::Loaded : ReadOutcome::Damaged, ""};
    }
    if (errno != ENOENT) return unreadable(errno);
    // Neither variant opened. One that is there after all (it failed to open
    // for a passing reason) is no missing file, and nothing is missing while
    // the folder is not the world's own: every file of a folder that went
    // away reads as missing.
    if (fileExists(path) || fileExists(compressedPath)) return unreadable(ENOENT);
    if (!isTheOpenedFolder()) {
        return {ReadOutcome::Unreadable, "the world directory is gone or another folder is in its place"};
    }
    return {ReadOutcome::Missing, ""};
}

bool WorldDataManager::isTheOpenedFolder() const {
    struct stat info;
    return ::stat(directory.c_str(), &info) == 0 && info.st_dev == openedDevice && info.st_ino == openedInode;
}

bool WorldDataManager::exists(const std::string& name) {
    std::shared_lock guard(lock);
    const std::string path = pathOf(name);
    return fileExists(path) || fileExists(path + ".gz");
}

std::string WorldDataManager::freeAsideName(const std::string& name) const {
    // Free for both variants, so no earlier damaged copy is replaced.
    for (int n = 1;; ++n) {
        std::string aside = n == 1 ? name + ".damaged" : formatString("$+.damaged$+", name, n);
        if (!fileExists(pathOf(aside)) && !fileExists(pathOf(aside) + ".gz")) return aside;
    }
}

WorldDataManager::Aside WorldDataManager::setAside(const std::string& name) {
    std::unique_lock guard(lock);
    FileOps& ops = FileOps::current();
    const std::string path = pathOf(name);
    const bool plain = fileExists(path), compressed = fileExists(path + ".gz");
    if (!plain && !compressed) return {"", {}, reasonOf(ENOENT)};
    const std::string aside = freeAsideName(name);
    if ((plain && ops.rename(path.c_str(), pathOf(aside).c_str()) != 0) ||
        (compressed && ops.rename((path + ".gz").c_str(), (pathOf(aside) + ".gz").c_str()) != 0)) {
        return {"", {}, reasonOf(errno)};
    }
    Aside moved{aside, {}, ""};
    if (plain) moved.files.push_back(aside);
    if (compressed) moved.files.push_back(aside + ".gz");
    // Moved: the file is under its new name now, even if the move may not
    // survive a power cut.
    if (!syncDirectory(ops, parentDirectoryOf(path).c_str())) {
        Log::error(formatString("The damaged file '$+' is moved to $+, but the move is not known to be durable: "
                                "failed to sync the directory: $+",
                                path, quotedPaths(moved), reasonOf(errno)));
    }
    return moved;
}

void WorldDataManager::removeUnfinishedCopies() {
    const std::string suffix = copyingName("");
    std::vector<std::string> left;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().native();
        if (endsWith(entry, suffix) && isWorldFileName(entry.substr(0, entry.size() - suffix.size()))) {
            left.push_back(entry);
        }
    }
    for (const std::string& entry : left) removeFile(FileOps::current(), pathOf(entry));
}

std::string WorldDataManager::identicalAside(const std::string& name, const Bytes* plain,
                                             const Bytes* compressed) const {
    // The copies beside the file, by number ("NAME.damaged" is the first).
    const std::string base = lastComponent(name);
    const std::string prefix = base + ".damaged";
    std::map<int, std::string> asides;
    std::error_code error;
    for (std::filesystem::directory_iterator it(parentDirectoryOf(pathOf(name)), error), end; !error && it != end;
         it.increment(error)) {
        std::string entry = it->path().filename().native();
        if (!entry.starts_with(prefix)) continue;
        if (endsWith(entry, ".gz")) entry.resize(entry.size() - 3);
        const std::string number = entry.substr(prefix.size());
        const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        if (number.size() > 9 || !std::all_of(number.begin(), number.end(), isDigit)) continue;
        const std::string aside = name.substr(0, name.size() - base.size()) + entry;
        asides.emplace(number.empty() ? 1 : std::stoi(number), aside);
    }
    FileOps& ops = FileOps::current();
    // Whether the file at `path` holds exactly `bytes` (null: is not there).
    auto holds = [&](const std::string& path, const Bytes* bytes) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) return bytes == nullptr && errno == ENOENT;
        if (bytes == nullptr || !S_ISREG(info.st_mode) || uint64_t(info.st_size) != bytes->size()) return false;
        int fd = openForReading(ops, path);
        if (fd < 0) return false;
        Bytes held;
        const bool read = readAll(ops, fd, held);
        ops.close(fd);
        return read && held == *bytes;
    };
    for (const auto& [number, aside] : asides) {
        if (holds(pathOf(aside), plain) && holds(pathOf(aside) + ".gz", compressed)) return aside;
    }
    return "";
}

WorldDataManager::Aside WorldDataManager::copyAside(const std::string& name) {
    std::unique_lock guard(lock);
    FileOps& ops = FileOps::current();
    const std::string path = pathOf(name);
    const bool plain = fileExists(path), compressed = fileExists(path + ".gz");
    if (!plain && !compressed) return {"", {}, reasonOf(ENOENT)};
    // Both variants as they lie, byte for byte.
    Bytes plainBytes, compressedBytes;
    auto readVariant = [&](const std::string& variant, Bytes& bytes) {
        int in = openForReading(ops, pathOf(variant));
        if (in < 0) return false;
        const bool read = readAll(ops, in, bytes);
        const int readError = errno;
        ops.close(in);
        errno = readError;
        return read;
    };
    if ((plain && !readVariant(name, plainBytes)) || (compressed && !readVariant(name + ".gz", compressedBytes))) {
        return {"", {}, reasonOf(errno)};
    }
    // Kept before (an opening that ended before a save replaced the file):
    // the same bytes are not kept twice.
    if (std::string kept =
            identicalAside(name, plain ? &plainBytes : nullptr, compressed ? &compressedBytes : nullptr);
        !kept.empty()) {
        Aside before{kept, {}, "", true};
        if (plain) before.files.push_back(kept);
        if (compressed) before.files.push_back(kept + ".gz");
        return before;
    }
    Aside copied{freeAsideName(name), {}, "", false};
    // Written whole under the temporary name, synced, then renamed: a kill
    // or a power cut leaves no part of a copy under a copy's name.
    auto copy = [&](const std::string& variant, const Bytes& bytes, const std::string& to) {
        const std::string temporary = pathOf(copyingName(variant));
        int out = ops.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return false;
        bool written = writeAll(ops, out, bytes.data(), bytes.size()) && ops.fsync(out) == 0;
        int failure = errno;
        if (ops.close(out) != 0 && written) {
            written = false;
            failure = errno;
        }
        if (written && ops.rename(temporary.c_str(), pathOf(to).c_str()) == 0) {
            copied.files.push_back(to);
            return true;
        }
        if (written) failure = errno;
        ops.unlink(temporary.c_str());
        errno = failure;
        return false;
    };
    if ((plain && !copy(name, plainBytes, copied.moved)) ||
        (compressed && !copy(name + ".gz", compressedBytes, copied.moved + ".gz"))) {
        const int failure = errno;
        for (const std::string& file : copied.files) ops.unlink(pathOf(file).c_str());
        return {"", {}, reasonOf(failure)};
    }
    if (!syncDirectory(ops, parentDirectoryOf(path).c_str())) {
        Log::error(formatString("The damaged file '$+' is copied to $+, but the copy is not known to be durable: "
                                "failed to sync the directory: $+",
                                path, quotedPaths(copied), reasonOf(errno)));
    }
    return copied;
}

void WorldDataManager::removeCopy(const Aside& copy) {
    if (copy.before) return;
    std::unique_lock guard(lock);
    FileOps& ops = FileOps::current();
    for (const std::string& file : copy.files) removeFile(ops, pathOf(file));
    if (!copy.files.empty()) syncDirectory(ops, parentDirectoryOf(pathOf(copy.files.front())).c_str());
}

std::string WorldDataManager::quotedPaths(const Aside& aside) const {
    std::string text;
    for (const std::string& file : aside.files) {
        if (!text.empty()) text += " and ";
        text += formatString("'$+/$+'", directory, file);
    }
    return text;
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

SaveResult WorldDataManager::update(const StagedFiles& batch) {
    if (batch.empty()) return {};
    const bool helpers = compressionHelpers.load();
    // Compressing and encoding touch no file: readers go on meanwhile.
    std::vector<BatchFile> files = listFiles(batch);
    SpreadWork compressing(files.size(), [&files](size_t i) { compress(files[i]); }, helpers);
    const Bytes plan = encodePlan(batch);
    compressing.finish();
    for (const BatchFile& file : files) {
        if (isLarge(*file.content) && file.gzip.empty()) return failed("compress", pathOf(*file.name), ENOMEM);
    }

    std::unique_lock guard(lock);
    // Not into a folder that took the world's place (a mount point left
    // behind by an unmounted disk): the files would split between the two.
    if (struct stat info; ::stat(directory.c_str(), &info) != 0) {
        return failed("find the world directory", directory, errno);
    } else if (info.st_dev != openedDevice || info.st_ino != openedInode) {
        return {false, "find the world directory: another folder is in its place",
                formatString("Failed to find the world directory '$+': another folder is in its place. The world "
                             "on disk stays as its last complete save",
                             directory)};
    }
    // The plan must be on the device before any data file is touched:
    // otherwise a power loss could leave neither the old nor the new content.
    // Written aside and renamed, so "plan.dat" never names a partial plan; it
    // replaces a plan left by a failed save, whose files this batch holds too.
    // A plan in place but not known durable fails the save as well: a power
    // cut could take the plan while data files are half written. The plan
    // stays; the next save replaces it, the next opening replays it.
    if (DurableWrite written = writeFileDurably(pathOf("plan.dat"), plan); !written.durable()) {
        return {false, written.problem, written.problem + ". The world on disk stays as its last complete save"};
    }
    return execPlan(files, helpers);
}

SaveResult WorldDataManager::writeDataFile(const std::string& name, const Bytes& content, const Bytes& gzip,
                                           bool durable) {
    FileOps& ops = FileOps::current();
    const std::string path = pathOf(name);
    const std::string compressedPath = path + ".gz";
    // The other variant goes first: a reader takes the plain one before the
    // compressed one, so a stale plain file would hide the new content.
    const std::string& other = isLarge(content) ? path : compressedPath;
    if (!removeFile(ops, other)) return failed("remove the data file", other, errno);
    if (content.empty()) {
        if (!removeFile(ops, path)) return failed("remove the data file", path, errno);
        return {};
    }
    const std::string& target = isLarge(content) ? compressedPath : path;
    if (!writeWholeFile(ops, target, isLarge(content) ? gzip : content, durable)) {
        return failed("write the data file", target, errno);
    }
    return {};
}

SaveResult WorldDataManager::makeDirectories(const std::vector<BatchFile>& files,
                                             std::vector<std::string>& changedDirectories) {
    // Each directory once. Only levels below the world directory are made: a
    // world directory that vanished fails the save instead of starting anew.
    FileOps& ops = FileOps::current();
    std::unordered_set<std::string> seen, levels;
    for (const BatchFile& file : files) {
        size_t slash = file.name->rfind('/');
        const std::string parent = slash == std::string::npos ? "" : file.name->substr(0, slash);
        if (!seen.insert(parent).second) continue;
        changedDirectories.push_back(parent.empty() ? directory : pathOf(parent));
        for (size_t level = parent.find('/'); !parent.empty(); level = parent.find('/', level + 1)) {
            const std::string name = parent.substr(0, level);
            if (levels.insert(name).second) {
                const std::string path = pathOf(name);
                if (ops.mkdir(path.c_str(), 0755) == 0) {
                    // A new directory's entry changes its parent.
                    size_t up = name.rfind('/');
                    changedDirectories.push_back(up == std::string::npos ? directory : pathOf(name.substr(0, up)));
                } else if (errno != EEXIST) {
                    return failed("create the directory", path, errno);
                }
            }
            if (level == std::string::npos) break;
        }
    }
    return {};
}

SaveResult WorldDataManager::execPlan(std::vector<BatchFile>& files, bool helpers) {
    FileOps& ops = FileOps::current();
    // syncfs reports only the write-back errors that happen after its
    // descriptor was opened: opened later, an error of a data file written
    // before would go unseen and the plan be deleted all the same.
    const int world = ops.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (world < 0) return failed("open the world directory", directory, errno);
    SaveResult written = writeDurably(files, helpers, world);
    if (ops.close(world) != 0 && written.ok) return failed("sync the world directory", directory, errno);
    if (!written.ok) return written;

    const std::string planPath = pathOf("plan.dat");
    if (ops.unlink(planPath.c_str()) != 0) return failed("delete the plan file", planPath, errno);
    if (!syncDirectory(ops, directory.c_str())) return failed("sync the world directory", directory, errno);
    return {};
}

SaveResult WorldDataManager::writeDurably(std::vector<BatchFile>& files, bool helpers, int world) {
    FileOps& ops = FileOps::current();
    // Directories first; then the files, in any order: the plan covers them
    // all until they are durable.
    std::vector<std::string> changedDirectories;
    if (SaveResult made = makeDirectories(files, changedDirectories); !made.ok) return made;

    // Directories that lead onto another file system (a link) are not
    // covered by the sync of the world's: their files are synced one by one.
    struct stat worldInfo;
    if (::fstat(world, &worldInfo) != 0) return failed("find the world directory", directory, errno);
    std::unordered_map<std::string, bool> elsewhere;
    auto isElsewhere = [&](const std::string& path) {
        auto [found, added] = elsewhere.try_emplace(path, false);
        struct stat info;
        if (added) found->second = ::stat(path.c_str(), &info) == 0 && info.st_dev != worldInfo.st_dev;
        return found->second;
    };
    std::vector<uint8_t> durable(files.size(), 0);
    bool anyHere = false;
    for (size_t i = 0; i < files.size(); ++i) {
        durable[i] = isElsewhere(parentDirectoryOf(pathOf(*files[i].name)));
        anyHere = anyHere || !durable[i];
    }

    std::mutex failureMutex;
    SaveResult failure;
    SpreadWork writing(
        files.size(),
        [&](size_t i) {
            SaveResult written = writeDataFile(*files[i].name, *files[i].content, files[i].gzip, durable[i] != 0);
            std::lock_guard hold(failureMutex);
            if (!written.ok && failure.ok) failure = written;
        },
        helpers);
    writing.finish();
    if (!failure.ok) return failure;

    // Every data file must be on the device before the plan that could redo
    // them is deleted.
    for (const std::string& changed : changedDirectories) {
        if (isElsewhere(changed) && !syncDirectory(ops, changed.c_str())) {
            return failed("sync the directory", changed, errno);
        }
    }
    if (anyHere && ops.syncfs(world) != 0) return failed("sync the world directory", directory, errno);
    return {};
}

StagedFiles WorldDataManager::decodePlan(std::istream& in, const std::function<bool(const StagedFiles&)>& fits,
                                         bool report) {
    auto rollBack = [report](const char* message) {
        if (report) Log::error(message);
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
            if (report) Log::error("Found consistent plan: replaying");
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
