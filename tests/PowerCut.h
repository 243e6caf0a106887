#pragma once
// Power cuts replayed over recorded file system calls. While a PowerCut
// recorder is installed, every call made through FileOps is passed on and,
// for paths under its root, noted in a model of the tree. At any point
// between two calls, the model gives every state the tree may be found in
// after a power cut there: what was synced survives (a file's data after its
// fsync, a directory's entries after the directory's fsync, everything after
// syncfs) and any subset of the unsynced changes may survive on top.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/FileOps.h"

namespace test {

class PowerCut : public FileOps {
public:
    struct Node {
        bool directory = false;
        std::string data;
        std::map<std::string, int> entries;
    };
    using Tree = std::vector<Node>;  // node 0 is the root

    // One state the tree may be in after a cut.
    class Outcome {
    public:
        explicit Outcome(const Tree& tree) : tree(tree) {}
        // The content of the file at `path` (relative to the root), or nothing
        // when there is no file there.
        std::optional<std::string> file(const std::string& path) const;
        // Builds the tree in `into` (emptied first), for code that must open
        // it as it would after the cut (a world replaying its save plan).
        void materialise(const std::filesystem::path& into) const;

    private:
        const Tree& tree;
    };

    // Takes the tree under `root` as it is now, as durable, and installs
    // itself as the FileOps table.
    explicit PowerCut(const std::filesystem::path& root);
    ~PowerCut() override;
    // Installs the plain table again; the calls so far stay recorded.
    void stop();

    // Calls recorded so far; the cut points are 0 (before the first) to this.
    size_t calls() const { return points.size() - 1; }
    // The recorded calls, one line each, for messages.
    const std::vector<std::string>& log() const { return lines; }
    // Paths under the root the model could not follow (their directory was
    // made without FileOps): a writer bypassed the table.
    const std::vector<std::string>& unfollowed() const { return missed; }
    // Calls `visit` with every state after a cut following `point` calls;
    // false (without visiting) when more than `maxUnsynced` changes were
    // pending there.
    bool forEachOutcome(size_t point, const std::function<void(const Outcome&)>& visit,
                        size_t maxUnsynced = 16) const;
    // For writers that leave many changes pending (a world save's data files
    // before their one sync): the state with none of them, the one with all,
    // and `samples` random subsets, seeded by the point.
    void forSampledOutcomes(size_t point, int samples, const std::function<void(const Outcome&)>& visit) const;

    // Marks the calls so far as one finished step of the writer (the start and
    // the last call are marks too).
    void mark();
    // Checks every cut point: each of `paths` holds its content at the mark
    // before the cut or at the mark after it (absence counts as content), and
    // at a mark exactly its content there. "" when that holds, else the first
    // case where it does not.
    std::string firstTornFile(const std::vector<std::string>& paths) const;

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, mode_t mode) override;

private:
    struct Change {
        enum Kind { Truncate, Write, Link, Unlink, Rename } kind;
        int node = -1;  // data changes: the file; Link: the node linked
        int directory = -1;
        std::string name, newName;
        size_t offset = 0;
        std::string bytes;
    };
    struct Point {
        Tree durable;
        std::vector<Change> unsynced;
    };
    struct OpenFile {
        int node;
        size_t offset;
    };

    static void apply(Tree& tree, const Change& change);
    // The directory node and the last name of `path`; false outside the root
    // or where the model cannot follow.
    bool locate(const char* path, int& directory, std::string& name);
    int newNode(bool directory);
    void change(Change change);
    // Makes the pending changes that `settled` picks durable.
    template <typename Settled>
    void settle(Settled settled);
    void note(std::string line);

    std::filesystem::path root;
    Tree live;
    Point now;
    std::vector<Point> points;
    std::map<int, OpenFile> files;
    std::map<size_t, Tree> marks;  // point, the tree as the writer left it
    std::vector<std::string> lines, missed;
    bool installed = true;
    // Writers may call from several threads (a save's helper jobs).
    std::mutex mutex;
};

}  // namespace test
