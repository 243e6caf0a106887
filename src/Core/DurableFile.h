#pragma once
// Writing a file so that it survives a power cut whole: after a cut it holds
// either its old content or its new one, never a mix, an empty file or a
// name without its bytes. Every call that changes the disk goes through
// FileOps::current().
//
// Each function returns "" on success, else one line saying what failed, on
// which path and why (the system's error text); none throws.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes `content` to "<path>.tmp" in the same directory, checks every write
// and the close, syncs the file, renames it over `path` and syncs the
// directory. On failure the temporary file is removed and `path` is as it
// was. Writers of one path must not run at the same time.
std::string writeFileDurably(const std::string& path, const void* data, size_t size, mode_t mode = 0644);
std::string writeFileDurably(const std::string& path, std::string_view content, mode_t mode = 0644);
std::string writeFileDurably(const std::string& path, const std::vector<uint8_t>& content, mode_t mode = 0644);

// Creates `path` and the missing directories above it with `mode`, syncing
// the parent of each one created so its entry survives. An existing directory
// is success.
std::string createDirectoriesDurably(const std::string& path, mode_t mode = 0755);

// Makes the entries of `directory` (names created, renamed or removed in it)
// durable.
std::string syncDirectory(const std::string& directory);

// The directory holding `path` ("." for a bare name).
std::string parentDirectoryOf(const std::string& path);
