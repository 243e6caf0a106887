/*
 * Simulates a power cut over a directory tree. Installed as the global FileOps hook, it passes
 * each open, write, fsync, syncfs, close, rename, unlink and mkdir to the real call and mirrors
 * the effect on a live tree of nodes. Each change also waits in an unsynced list until an fsync or
 * syncfs settles it into a durable tree. After every call it saves a Point (the durable tree plus
 * the unsynced list) and a line describing the call. An outcome for a cut after a call is that
 * point's durable tree with some subset of its unsynced changes applied; firstTornFile checks
 * these against the live trees saved by mark, and a mutex serialises the hooked calls and mark.
 */
#include "PowerCut.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace test {

namespace {

// The path is made absolute and lexically normal without reading the disk, so "users/../users/a"
// and "users/a" compare equal against the root, which is normalised the same way.
std::filesystem::path normalised(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

// Drops "." and empty parts, so the root itself, which is "." relative to the root, yields no
// components.
std::vector<std::string> componentsOf(const std::filesystem::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) {
        if (part != "." && !part.empty()) parts.push_back(part.string());
    }
    return parts;
}

// Walks `count` components down from node 0, the root. It returns -1 if a step names a missing
// entry or passes through a file; locate passes size - 1 to get the parent directory.
int find(const PowerCut::Tree& tree, const std::vector<std::string>& parts, size_t count) {
    int node = 0;
    for (size_t i = 0; i < count; ++i) {
        const PowerCut::Node& at = tree[size_t(node)];
        auto entry = at.entries.find(parts[i]);
        if (!at.directory || entry == at.entries.end()) return -1;
        node = entry->second;
    }
    return node;
}

// Adds the files and directories under `path` to `tree` as children of `node`.
void snapshot(PowerCut::Tree& tree, int node, const std::filesystem::path& path) {
    // Symlinks are skipped. The tree is indexed again after push_back because the vector may
    // reallocate, and the child gets its index before the recursion appends that child's own
    // children after it.
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_symlink()) continue;
        PowerCut::Node child;
        child.directory = entry.is_directory();
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            child.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        tree.push_back(std::move(child));
        const int id = int(tree.size() - 1);
        tree[size_t(node)].entries[entry.path().filename().string()] = id;
        if (tree[size_t(id)].directory) snapshot(tree, id, entry.path());
    }
}

}  // namespace

// Returns an empty optional both for a missing path and for a directory; the path is relative to
// the watched root.
std::optional<std::string> PowerCut::Outcome::file(const std::string& path) const {
    const std::vector<std::string> parts = componentsOf(path);
    const int node = find(tree, parts, parts.size());
    if (node < 0 || tree[size_t(node)].directory) return std::nullopt;
    return tree[size_t(node)].data;
}

// Deletes `into` entirely, then rebuilds the outcome's tree under it, creating each directory
// before its contents.
void PowerCut::Outcome::materialise(const std::filesystem::path& into) const {
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(into);
    std::function<void(int, const std::filesystem::path&)> build = [&](int node, const std::filesystem::path& at) {
        for (const auto& [name, child] : tree[size_t(node)].entries) {
            const Node& entry = tree[size_t(child)];
            if (entry.directory) {
                std::filesystem::create_directory(at / name);
                build(child, at / name);
            } else {
                std::ofstream(at / name, std::ios::binary).write(entry.data.data(), std::streamsize(entry.data.size()));
            }
        }
    };
    build(0, into);
}

// Node 0 is the root. The first snapshot is both live and durable, so whatever is already on disk
// counts as synced, and point 0 and mark 0 describe that start, which firstTornFile needs as its
// earliest step.
PowerCut::PowerCut(const std::filesystem::path& directory) : root(normalised(directory)) {
    live.push_back(Node{true, {}, {}});
    snapshot(live, 0, root);
    now.durable = live;
    points.push_back(now);
    marks[0] = live;
    FileOps::install(this);
}

PowerCut::~PowerCut() { stop(); }

// Clears installed after uninstalling, so calling this before destruction leaves the destructor
// nothing to do.
void PowerCut::stop() {
    if (installed) FileOps::install(nullptr);
    installed = false;
}

void PowerCut::apply(Tree& tree, const Change& change) {
    // Truncate and Write changes carry directory -1; clamping it to 0 only keeps this unused
    // reference in range.
    Node& directory = tree[size_t(std::max(change.directory, 0))];
    switch (change.kind) {
    case Change::Truncate:
        tree[size_t(change.node)].data.clear();
        break;
    case Change::Write: {
        std::string& data = tree[size_t(change.node)].data;
        // A write past the end zero-fills the gap first: 3 bytes at offset 10 into a 4-byte file
        // grow it to 13 bytes, with bytes 4 to 9 zero.
        if (data.size() < change.offset + change.bytes.size()) data.resize(change.offset + change.bytes.size(), '\0');
        data.replace(change.offset, change.bytes.size(), change.bytes);
        break;
    }
    case Change::Link:
        directory.entries[change.name] = change.node;
        break;
    case Change::Unlink:
        directory.entries.erase(change.name);
        break;
    case Change::Rename: {
        auto from = directory.entries.find(change.name);
        if (from == directory.entries.end()) break;  // its creation did not survive
        const int node = from->second;
        directory.entries.erase(from);
        directory.entries[change.newName] = node;
        break;
    }
    }
}

// Resolves the parent directory node and the last name in the live tree. It returns false for the
// root itself and for paths outside it, and a path whose parent is not a known directory is also
// recorded in missed.
bool PowerCut::locate(const char* path, int& directory, std::string& name) {
    const std::filesystem::path relative = normalised(path).lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return false;
    const std::vector<std::string> parts = componentsOf(relative);
    if (parts.empty()) return false;
    directory = find(live, parts, parts.size() - 1);
    name = parts.back();
    if (directory < 0 || !live[size_t(directory)].directory) {
        missed.push_back(relative.string());
        return false;
    }
    return true;
}

int PowerCut::newNode(bool directory) {
    // A new node is empty in every state; only its entry decides whether it
    // is reachable.
    live.push_back(Node{directory, {}, {}});
    now.durable.push_back(Node{directory, {}, {}});
    return int(live.size() - 1);
}

// live always shows what the disk holds now, while the same change stays queued until a sync moves
// it into now.durable.
void PowerCut::change(Change change) {
    apply(live, change);
    now.unsynced.push_back(std::move(change));
}

template <typename Settled>
void PowerCut::settle(Settled settled) {
    // Accepted changes go into the durable tree in recorded order and the rest keep their order,
    // since a Rename only finds an entry that an earlier Link made.
    std::vector<Change> still;
    for (Change& change : now.unsynced) {
        if (settled(change)) {
            apply(now.durable, change);
        } else {
            still.push_back(std::move(change));
        }
    }
    now.unsynced = std::move(still);
}

// Each hooked call ends here, so point i is the state right after call i and lines[i-1] describes
// it.
void PowerCut::note(std::string line) {
    lines.push_back(std::move(line));
    points.push_back(now);
}

bool PowerCut::forEachOutcome(size_t point, const std::function<void(const Outcome&)>& visit,
                              size_t maxUnsynced) const {
    const Point& at = points.at(point);
    const size_t count = at.unsynced.size();
    // Subsets are counted in a 64-bit mask, so the count is capped; past maxUnsynced nothing is
    // visited and the result is false.
    if (count > maxUnsynced) return false;
    // Bit i of chosen decides change i. With 3 unsynced changes there are eight outcomes, and
    // chosen 5 (binary 101) applies changes 0 and 2 in that order.
    for (uint64_t chosen = 0; chosen < (uint64_t(1) << count); ++chosen) {
        Tree tree = at.durable;
        for (size_t i = 0; i < count; ++i) {
            if ((chosen >> i) & 1) apply(tree, at.unsynced[i]);
        }
        visit(Outcome(tree));
    }
    return true;
}

void PowerCut::forSampledOutcomes(size_t point, int samples, const std::function<void(const Outcome&)>& visit) const {
    const Point& at = points.at(point);
    // Seeded from the point, so the same point always gets the same samples.
    std::mt19937 random(uint32_t(point) * 7919u + 1u);
    // Sample -2 applies no change and -1 applies all of them, so both extremes are always seen.
    // Each later sample keeps each change with even odds, giving samples + 2 visits in all.
    for (int sample = -2; sample < samples; ++sample) {
        Tree tree = at.durable;
        for (const Change& change : at.unsynced) {
            if (sample == -1 || (sample >= 0 && random() % 2 == 0)) apply(tree, change);
        }
        visit(Outcome(tree));
    }
}

// Saves the live tree as the finished state of the writer's step that ends at the latest point.
void PowerCut::mark() {
    std::lock_guard hold(mutex);
    marks[points.size() - 1] = live;
}

std::string PowerCut::firstTornFile(const std::vector<std::string>& paths) const {
    auto shown = [](const std::optional<std::string>& content) {
        return content ? "\"" + content->substr(0, 40) + "\" (" + std::to_string(content->size()) + " bytes)"
                       : std::string("no file");
    };
    // The current live tree at the last point is added, so lower_bound always finds a next step.
    // Because mark 0 exists, std::prev is valid whenever the point is not itself a step.
    std::map<size_t, Tree> steps = marks;
    steps.emplace(points.size() - 1, live);
    std::string torn;
    for (size_t point = 0; point < points.size() && torn.empty(); ++point) {
        const auto next = steps.lower_bound(point);
        const auto previous = next->first == point ? next : std::prev(next);
        const Outcome before(previous->second), after(next->second);
        const bool visited = forEachOutcome(point, [&](const Outcome& outcome) {
            for (const std::string& path : paths) {
                const std::optional<std::string> found = outcome.file(path);
                // A file counts as torn only if some outcome matches neither the step's starting
                // content nor its ending content; only the first such file is reported.
                if (!torn.empty() || found == before.file(path) || found == after.file(path)) continue;
                torn = "'" + path + "' holds " + shown(found) + " after a cut following call " + std::to_string(point) +
                       (point > 0 ? " (" + lines[point - 1] + ")" : "") +
                       (previous == next ? "; the writer had finished with " + shown(after.file(path))
                                         : "; the writer's step began with " + shown(before.file(path)) +
                                               " and ended with " + shown(after.file(path)));
            }
        });
        // When there are too many unsynced changes to enumerate, that becomes the result instead
        // of being skipped.
        if (!visited) torn = "too many unsynced changes after call " + std::to_string(point);
    }
    return torn;
}

int PowerCut::open(const char* path, int flags, mode_t mode) {
    std::lock_guard hold(mutex);
    const int fd = FileOps::open(path, flags, mode);
    // A failed open records no point.
    if (fd < 0) return fd;
    int directory = -1;
    std::string name;
    const std::filesystem::path relative = normalised(path).lexically_relative(root);
    // The root maps to node 0, so an fsync on its descriptor settles the root's own entry changes.
    const bool isRoot = !relative.empty() && componentsOf(relative).empty();
    if (isRoot) {
        files[fd] = OpenFile{0, 0};
    } else if (locate(path, directory, name)) {
        auto entry = live[size_t(directory)].entries.find(name);
        int node = entry == live[size_t(directory)].entries.end() ? -1 : entry->second;
        // A created file gets a fresh node and a Link in its parent. That entry becomes durable
        // only with the parent directory's fsync, not the file's own.
        if (node < 0 && (flags & O_CREAT) != 0) {
            node = newNode(false);
            change(Change{Change::Link, node, directory, name, {}, 0, {}});
        } else if (node >= 0 && (flags & O_TRUNC) != 0 && !live[size_t(node)].directory) {
            change(Change{Change::Truncate, node, -1, {}, {}, 0, {}});
        }
        // Paths outside the root or under unknown parents get no mapping, so later writes and
        // syncs on that descriptor change no tree but still record points.
        if (node >= 0) files[fd] = OpenFile{node, 0};
    }
    note(std::string("open ") + path);
    return fd;
}

ssize_t PowerCut::write(int fd, const void* data, size_t size) {
    std::lock_guard hold(mutex);
    const ssize_t written = FileOps::write(fd, data, size);
    auto file = files.find(fd);
    // The bytes land at the tracked offset, which starts at 0 on each open and grows by what the
    // real write took; a short write records only those bytes.
    if (written > 0 && file != files.end()) {
        change(Change{Change::Write, file->second.node, -1, {}, {}, file->second.offset,
                      std::string(static_cast<const char*>(data), size_t(written))});
        file->second.offset += size_t(written);
    }
    note("write " + std::to_string(written));
    return written;
}

int PowerCut::fsync(int fd) {
    std::lock_guard hold(mutex);
    const int result = FileOps::fsync(fd);
    auto file = files.find(fd);
    if (result == 0 && file != files.end()) {
        const int node = file->second.node;
        // Syncing a directory settles the entry changes made in it, meaning kinds from Link on.
        // Syncing a file settles only its own Truncate and Write changes, never the entry that
        // names it.
        if (live[size_t(node)].directory) {
            settle([node](const Change& c) { return c.kind >= Change::Link && c.directory == node; });
        } else {
            settle([node](const Change& c) { return c.kind < Change::Link && c.node == node; });
        }
    }
    note("fsync");
    return result;
}

int PowerCut::syncfs(int fd) {
    std::lock_guard hold(mutex);
    const int result = FileOps::syncfs(fd);
    // A successful syncfs settles every queued change.
    if (result == 0) settle([](const Change&) { return true; });
    note("syncfs");
    return result;
}

int PowerCut::close(int fd) {
    std::lock_guard hold(mutex);
    // The mapping is dropped before the real close because the descriptor number may be reused by
    // the next open.
    files.erase(fd);
    const int result = FileOps::close(fd);
    note("close");
    return result;
}

int PowerCut::rename(const char* from, const char* to) {
    std::lock_guard hold(mutex);
    const int result = FileOps::rename(from, to);
    int fromDirectory = -1, toDirectory = -1;
    std::string fromName, toName;
    if (result == 0 && locate(from, fromDirectory, fromName) && locate(to, toDirectory, toName)) {
        // Within one directory the move is a single Rename that lands whole with that directory's
        // fsync. Across directories the Unlink and the Link settle separately, so an outcome may
        // hold the file under both names or under neither.
        if (fromDirectory == toDirectory) {
            change(Change{Change::Rename, -1, fromDirectory, fromName, toName, 0, {}});
        } else {
            // Each directory's entry settles with its own directory.
            const int node = live[size_t(fromDirectory)].entries.at(fromName);
            change(Change{Change::Unlink, -1, fromDirectory, fromName, {}, 0, {}});
            change(Change{Change::Link, node, toDirectory, toName, {}, 0, {}});
        }
    }
    note(std::string("rename ") + from + " " + to);
    return result;
}

int PowerCut::unlink(const char* path) {
    std::lock_guard hold(mutex);
    const int result = FileOps::unlink(path);
    int directory = -1;
    std::string name;
    // The removal is an entry change of the parent, so the file stays in outcomes until that
    // directory is synced.
    if (result == 0 && locate(path, directory, name)) change(Change{Change::Unlink, -1, directory, name, {}, 0, {}});
    note(std::string("unlink ") + path);
    return result;
}

int PowerCut::mkdir(const char* path, mode_t mode) {
    std::lock_guard hold(mutex);
    const int result = FileOps::mkdir(path, mode);
    int directory = -1;
    std::string name;
    if (result == 0 && locate(path, directory, name)) {
        // The new directory is empty in every state, and its name in the parent settles only with
        // the parent's fsync.
        change(Change{Change::Link, newNode(true), directory, name, {}, 0, {}});
    }
    note(std::string("mkdir ") + path);
    return result;
}

}  // namespace test
