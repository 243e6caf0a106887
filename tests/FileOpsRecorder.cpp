/*
 * Implements FaultyFileOps, which fails the calls a test's fault function picks, and
 * PowerCutRecorder, which passes every call on and logs each successful change under its root as
 * an Op. The recorder snapshots the tree at construction, gives each regular file a number that
 * indexes its contents, and tracks live names and open descriptors with their write offsets, all
 * under one mutex. materialise replays the first part of the log on top of the snapshot, keeping
 * what durable finds synced plus, depending on the variant, all or a seeded random subset of the
 * rest, and then writes the resulting tree to disk.
 */
#include "FileOpsRecorder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace test {

namespace {

// "a/b" gives "a" and "a" gives "", which is the key the root directory itself has.
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

FaultyFileOps::FaultyFileOps(std::function<int(Call, const std::string&)> fault) : fault(std::move(fault)) {
    FileOps::install(this);
}

FaultyFileOps::~FaultyFileOps() { FileOps::install(nullptr); }

std::string FaultyFileOps::pathOf(int fd) {
    std::lock_guard hold(mutex);
    auto found = paths.find(fd);
    return found == paths.end() ? "" : found->second;
}

int FaultyFileOps::failed(Call call, const std::string& path) {
    int error = fault ? fault(call, path) : 0;
    if (error != 0) errno = error;
    return error;
}

int FaultyFileOps::open(const char* path, int flags, mode_t mode) {
    // A directory opened read-only so it can be synced still counts as Open, not OpenRead.
    const bool reading = (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0;
    if (failed(reading ? Call::OpenRead : Call::Open, path) != 0) return -1;
    int fd = FileOps::open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard hold(mutex);
        paths[fd] = path;
    }
    return fd;
}

ssize_t FaultyFileOps::write(int fd, const void* data, size_t size) {
    return failed(Call::Write, pathOf(fd)) != 0 ? -1 : FileOps::write(fd, data, size);
}

ssize_t FaultyFileOps::read(int fd, void* data, size_t size) {
    return failed(Call::Read, pathOf(fd)) != 0 ? -1 : FileOps::read(fd, data, size);
}

int FaultyFileOps::fsync(int fd) { return failed(Call::Fsync, pathOf(fd)) != 0 ? -1 : FileOps::fsync(fd); }

int FaultyFileOps::syncfs(int fd) { return failed(Call::Syncfs, pathOf(fd)) != 0 ? -1 : FileOps::syncfs(fd); }

int FaultyFileOps::close(int fd) {
    const std::string path = pathOf(fd);
    {
        std::lock_guard hold(mutex);
        paths.erase(fd);
    }
    // The descriptor is closed either way, as close(2) does.
    const int result = FileOps::close(fd);
    return failed(Call::Close, path) != 0 ? -1 : result;
}

int FaultyFileOps::rename(const char* from, const char* to) {
    return failed(Call::Rename, to) != 0 ? -1 : FileOps::rename(from, to);
}

int FaultyFileOps::unlink(const char* path) { return failed(Call::Unlink, path) != 0 ? -1 : FileOps::unlink(path); }

int FaultyFileOps::mkdir(const char* path, mode_t mode) {
    return failed(Call::Mkdir, path) != 0 ? -1 : FileOps::mkdir(path, mode);
}

// The root is made absolute and normalised so relative can compare paths lexically.
PowerCutRecorder::PowerCutRecorder(fs::path rootPath) : root(fs::absolute(rootPath).lexically_normal()) {
    initialNames[""] = directory;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            initialNames[name] = directory;
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Index i of initialContents belongs to number i: each regular file appends its bytes
            // and takes nextInode in the same step; entries that are neither files nor directories
            // are not recorded.
            initialContents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            initialNames[name] = nextInode++;
        }
    }
    // liveNames follows the names as the calls change them, while initialNames stays the durable
    // starting point for materialise.
    liveNames = initialNames;
    FileOps::install(this);
}

PowerCutRecorder::~PowerCutRecorder() { stop(); }

void PowerCutRecorder::stop() {
    // Stop uninstalls only once, so the destructor running after an earlier stop cannot uninstall
    // a table installed later.
    if (installed) FileOps::install(nullptr);
    installed = false;
}

bool PowerCutRecorder::relative(const char* path, std::string& out) const {
    // Lexical only, with no symlinks resolved: a path outside the root begins with "..", and the
    // root itself becomes "." and then the empty name.
    fs::path inside = fs::absolute(path).lexically_normal().lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return false;
    out = inside == "." ? "" : inside.string();
    if (!out.empty() && out.back() == '/') out.pop_back();
    return true;
}

int PowerCutRecorder::open(const char* path, int flags, mode_t mode) {
    std::lock_guard hold(mutex);
    // The real call runs first so that only successful calls are logged; holding the lock across
    // it keeps the log in the order the calls took effect across threads.
    const int fd = FileOps::open(path, flags, mode);
    std::string name;
    if (fd < 0 || !relative(path, name)) return fd;
    // Directories are opened only to be synced; the directory marker makes a later fsync log a
    // DirSync for this path.
    if ((flags & O_DIRECTORY) != 0) {
        opened[fd] = {name, directory, 0};
        return fd;
    }
    auto found = liveNames.find(name);
    int inode;
    if (found == liveNames.end()) {
        inode = nextInode++;
        liveNames[name] = inode;
        ops.push_back({Kind::Link, name, "", inode, 0, {}});
    } else {
        inode = found->second;
        // A truncate is logged only for an existing name; a newly linked file is empty anyway.
        if ((flags & O_TRUNC) != 0) ops.push_back({Kind::Truncate, name, "", inode, 0, {}});
    }
    opened[fd] = {name, inode, 0};
    return fd;
}

ssize_t PowerCutRecorder::write(int fd, const void* data, size_t size) {
    std::lock_guard hold(mutex);
    const ssize_t n = FileOps::write(fd, data, size);
    auto found = opened.find(fd);
    // Only the n bytes actually written are logged, at the descriptor's tracked offset, which then
    // moves by n: writes of 10 and then 5 bytes log offsets 0 and 10.
    if (n > 0 && found != opened.end()) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        ops.push_back({Kind::Write, found->second.path, "", found->second.inode, found->second.offset,
                       std::vector<uint8_t>(bytes, bytes + n)});
        found->second.offset += uint64_t(n);
    }
    return n;
}

int PowerCutRecorder::fsync(int fd) {
    std::lock_guard hold(mutex);
    const int result = FileOps::fsync(fd);
    auto found = opened.find(fd);
    if (result == 0 && found != opened.end()) {
        const Open& file = found->second;
        // File syncs are matched by number, not by name, so a sync through a renamed path still
        // covers data written under the old one.
        ops.push_back({file.inode == directory ? Kind::DirSync : Kind::FileSync, file.path, "", file.inode, 0, {}});
    }
    return result;
}

int PowerCutRecorder::syncfs(int fd) {
    std::lock_guard hold(mutex);
    const int result = FileOps::syncfs(fd);
    if (result == 0) ops.push_back({Kind::SyncAll, "", "", -1, 0, {}});
    return result;
}

int PowerCutRecorder::close(int fd) {
    std::lock_guard hold(mutex);
    // Closing only forgets the descriptor; under these rules a close makes nothing durable.
    opened.erase(fd);
    return FileOps::close(fd);
}

int PowerCutRecorder::rename(const char* from, const char* to) {
    std::lock_guard hold(mutex);
    const int result = FileOps::rename(from, to);
    std::string source, target;
    // Only renames with both ends inside the root are logged; in liveNames the target takes the
    // source's number, replacing any name already there.
    if (result == 0 && relative(from, source) && relative(to, target)) {
        ops.push_back({Kind::Rename, source, target, -1, 0, {}});
        auto found = liveNames.find(source);
        if (found != liveNames.end()) {
            liveNames[target] = found->second;
            liveNames.erase(source);
        }
    }
    return result;
}

int PowerCutRecorder::unlink(const char* path) {
    std::lock_guard hold(mutex);
    const int result = FileOps::unlink(path);
    std::string name;
    if (result == 0 && relative(path, name)) {
        ops.push_back({Kind::Unlink, name, "", -1, 0, {}});
        liveNames.erase(name);
    }
    return result;
}

int PowerCutRecorder::mkdir(const char* path, mode_t mode) {
    std::lock_guard hold(mutex);
    const int result = FileOps::mkdir(path, mode);
    std::string name;
    if (result == 0 && relative(path, name)) {
        ops.push_back({Kind::Mkdir, name, "", -1, 0, {}});
        liveNames[name] = directory;
    }
    return result;
}

std::string PowerCutRecorder::describe(size_t index) const {
    // Indexed by Kind, so this list must stay in the enum's order.
    static const char* const kinds[] = {"link",     "truncate", "write",  "fsync", "sync directory",
                                        "syncfs",   "rename",   "unlink", "mkdir"};
    const Op& op = ops.at(index);
    std::string text = std::string(kinds[int(op.kind)]) + " '" + op.path + "'";
    if (op.kind == Kind::Rename) text += " to '" + op.to + "'";
    if (op.kind == Kind::Write) text += " " + std::to_string(op.data.size()) + " bytes at " + std::to_string(op.offset);
    return text;
}

// Only syncs logged after op and before the crash point count: syncfs covers everything, a data op
// needs a file sync of its own number, and a name op needs a sync of its parent directory; a
// rename of "a/x" to "b/y" needs both "a" and "b" synced, in either order, and one sync covers it
// when both parents are the same.
bool PowerCutRecorder::durable(size_t index, size_t point) const {
    const Op& op = ops[index];
    const bool data = op.kind == Kind::Truncate || op.kind == Kind::Write;
    // A rename changes two directories: both must be synced.
    bool sourceSynced = false, targetSynced = op.kind != Kind::Rename;
    for (size_t j = index + 1; j < point; ++j) {
        const Op& later = ops[j];
        if (later.kind == Kind::SyncAll) return true;
        if (data) {
            if (later.kind == Kind::FileSync && later.inode == op.inode) return true;
            continue;
        }
        if (later.kind != Kind::DirSync) continue;
        if (later.path == parentOf(op.path)) sourceSynced = true;
        if (op.kind == Kind::Rename && later.path == parentOf(op.to)) targetSynced = true;
        if (sourceSynced && targetSynced) return true;
    }
    return false;
}

void PowerCutRecorder::materialise(size_t point, int variant, const fs::path& into) const {
    // Seeded from the variant and the crash point, so rebuilding the same point and variant gives
    // the same tree.
    std::mt19937 random(uint32_t(variant) * 7919u + uint32_t(point));
    std::map<std::string, int> names = initialNames;
    std::vector<std::vector<uint8_t>> contents = initialContents;
    // Sized to every number handed out, so a file created during recording starts empty.
    contents.resize(size_t(nextInode));
    auto isDirectory = [&](const std::string& path) {
        auto found = names.find(path);
        return found != names.end() && found->second == directory;
    };
    for (size_t i = 0; i < point && i < ops.size(); ++i) {
        const Op& op = ops[i];
        // Variant 0 keeps only durable ops, variant 1 keeps all of them, and higher variants flip
        // a coin for each op that is not durable.
        const bool survives = variant == 1 || durable(i, point) || (variant >= 2 && random() % 2 == 0);
        if (!survives) continue;
        switch (op.kind) {
            case Kind::Link:
                // A link takes effect only if its parent exists in the tree being rebuilt and the
                // name is still free, so a file in a directory whose mkdir was lost is dropped.
                if (isDirectory(parentOf(op.path)) && names.count(op.path) == 0) names[op.path] = op.inode;
                break;
            case Kind::Truncate:
                // Data ops change contents by number even when no surviving name holds that
                // number.
                contents[size_t(op.inode)].clear();
                break;
            case Kind::Write: {
                std::vector<uint8_t>& content = contents[size_t(op.inode)];
                // A write past the end fills the gap with zeros: writing 4 bytes at offset 10 into
                // a 3-byte file gives 14 bytes, with bytes 3 to 9 zero.
                if (content.size() < op.offset + op.data.size()) content.resize(op.offset + op.data.size());
                std::copy(op.data.begin(), op.data.end(), content.begin() + std::ptrdiff_t(op.offset));
                break;
            }
            case Kind::Rename: {
                auto found = names.find(op.path);
                // A name that is missing or is a directory stays put, as does one whose target
                // directory does not exist here.
                if (found != names.end() && found->second != directory && isDirectory(parentOf(op.to))) {
                    names[op.to] = found->second;
                    names.erase(op.path);
                }
                break;
            }
            case Kind::Unlink:
                names.erase(op.path);
                break;
            case Kind::Mkdir:
                // emplace leaves an existing entry for the same name unchanged.
                if (isDirectory(parentOf(op.path))) names.emplace(op.path, directory);
                break;
            case Kind::FileSync:
            case Kind::DirSync:
            case Kind::SyncAll:
                break;
        }
    }
    fs::remove_all(into);
    fs::create_directories(into);
    // Parents sort before their children; names whose directory is gone are lost.
    std::set<std::string> made{""};
    for (const auto& [name, inode] : names) {
        // made holds only the directories actually created, so a child whose parent was skipped,
        // or whose parent is a file, is dropped too.
        if (name.empty() || made.count(parentOf(name)) == 0) continue;
        if (inode == directory) {
            fs::create_directory(into / name);
            made.insert(name);
        } else {
            // A name whose file was never written is created empty.
            std::ofstream out(into / name, std::ios::binary);
            const std::vector<uint8_t>& content = contents[size_t(inode)];
            out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        }
    }
}

}  // namespace test
