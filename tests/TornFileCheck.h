#pragma once
// Whether files written step by step survive power cuts whole: between two
// marked steps of the writer a cut must leave each watched file as it was at
// the mark before or at the mark after (a missing file counts as content),
// and at a mark exactly as it was there.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FileOpsRecorder.h"

namespace test {

class TornFileCheck {
public:
    // Made right after `recorder`, over the same root; `paths` are relative to it.
    TornFileCheck(const PowerCutRecorder& recorder, std::filesystem::path root, std::vector<std::string> paths);
    // The writer finished a step: the files as they are now must survive.
    void mark();
    // Replays every cut point (the last call is a mark) in `variants` forms
    // (PowerCutRecorder::materialise): "" when every file held, else the first
    // case where one did not.
    std::string firstTornFile(int variants = 32);

private:
    using Contents = std::map<std::string, std::optional<std::string>>;
    Contents read(const std::filesystem::path& directory) const;

    const PowerCutRecorder& recorder;
    const std::filesystem::path root;
    const std::vector<std::string> paths;
    std::map<size_t, Contents> marks;  // by the calls made before the mark
};

}  // namespace test
