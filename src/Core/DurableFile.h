#pragma once
// Writing a file so that it survives a power cut whole: after a cut it holds
// either its old content or its new one, never a mix, an empty file or a
// name without its bytes. Every call that changes the disk goes through
// FileOps::current().
//
// The directory functions return "" on success, else one line saying what
// failed, on which path and why (the system's error text); writeFileDurably
// also tells what is on disk. None throws.
#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// What a durable write left on disk. The new content is in place once the
// rename went through; only the directory sync after it can still fail, and
// then `path` already holds the new content, which a power cut may undo.
struct DurableWrite {
    enum class Outcome {
        Durable,     // the new content is in place and survives a power cut
        NotDurable,  // the new content is in place, its directory entry not known to be durable
        NotWritten,  // `path` is as it was
    };
    Outcome outcome = Outcome::Durable;
    // "" when durable, else one line saying what failed, on which path and why.
    std::string problem;

    bool durable() const { return outcome == Outcome::Durable; }
    // Whether `path` holds the new content now.
    bool written() const { return outcome != Outcome::NotWritten; }

    // Compares the problem line: "" stands for a durable write.
    friend bool operator==(const DurableWrite& result, std::string_view problem) { return result.problem == problem; }
};
std::ostream& operator<<(std::ostream& out, const DurableWrite& result);

// Writes `content` to "<path>.tmp" in the same directory, checks every write
// and the close, syncs the file, renames it over `path` and syncs the
// directory. When a step up to the rename fails the temporary file is
// removed and `path` is as it was (NotWritten); when only the directory sync
// fails the new content is in place (NotDurable). Writers of one path must
// not run at the same time.
DurableWrite writeFileDurably(const std::string& path, const void* data, size_t size, mode_t mode = 0644);
DurableWrite writeFileDurably(const std::string& path, std::string_view content, mode_t mode = 0644);
DurableWrite writeFileDurably(const std::string& path, const std::vector<uint8_t>& content, mode_t mode = 0644);

// Creates `path` and the missing directories above it with `mode`, syncing
// the parent of each one created so its entry survives. An existing directory
// is success.
std::string createDirectoriesDurably(const std::string& path, mode_t mode = 0755);

// Makes the entries of `directory` (names created, renamed or removed in it)
// durable.
std::string syncDirectory(const std::string& directory);

// The directory holding `path` ("." for a bare name).
std::string parentDirectoryOf(const std::string& path);
