/*
 * Keeps a snapshot of the watched files at each mark, keyed by how many calls the recorder held
 * then. firstTornFile replays every cut point through recorder.materialise into a scratch
 * directory. Each file rebuilt there must equal its snapshot at the nearest mark at or before the
 * point, or at the nearest mark at or after it.
 */
#include "TornFileCheck.h"

#include <fstream>
#include <iterator>

#include "TestSupport.h"

namespace test {

TornFileCheck::TornFileCheck(const PowerCutRecorder& recorder, std::filesystem::path root,
                             std::vector<std::string> paths)
    : recorder(recorder), root(std::move(root)), paths(std::move(paths)) {
    mark();
}

// Marking twice with no recorded call in between replaces the earlier snapshot.
void TornFileCheck::mark() { marks[recorder.size()] = read(root); }

TornFileCheck::Contents TornFileCheck::read(const std::filesystem::path& directory) const {
    Contents contents;
    for (const std::string& path : paths) {
        // A file that cannot be opened is recorded as nullopt, so "no file" is a content that can
        // match.
        std::ifstream in(directory / path, std::ios::binary);
        contents[path] = in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}))
                            : std::nullopt;
    }
    return contents;
}

std::string TornFileCheck::firstTornFile(int variants) {
    // This final mark gives marks an entry at recorder.size(), so lower_bound finds one for every
    // point up to that size.
    mark();
    auto shown = [](const std::optional<std::string>& content) {
        return content ? "\"" + content->substr(0, 40) + "\" (" + std::to_string(content->size()) + " bytes)"
                       : std::string("no file");
    };
    TempDir scratch;
    const std::filesystem::path crashed = scratch.path() / "crashed";
    for (size_t point = 0; point <= recorder.size(); ++point) {
        const auto next = marks.lower_bound(point);
        // With marks at 0, 3 and 7, point 5 gives previous 3 and next 7. Point 3 gives both as 3,
        // so the file must match that snapshot exactly.
        const auto previous = next->first == point ? next : std::prev(next);
        for (int variant = 0; variant < variants; ++variant) {
            recorder.materialise(point, variant, crashed);
            const Contents found = read(crashed);
            for (const std::string& path : paths) {
                const std::optional<std::string>& content = found.at(path);
                if (content == previous->second.at(path) || content == next->second.at(path)) continue;
                // The last call before the cut is call point-1, and describe names it in the
                // message.
                return "'" + path + "' holds " + shown(content) + " after a cut following call " +
                       std::to_string(point) + (point > 0 ? " (" + recorder.describe(point - 1) + ")" : "") +
                       ", variant " + std::to_string(variant) +
                       (previous == next ? "; the writer had finished with " + shown(next->second.at(path))
                                         : "; the writer's step began with " + shown(previous->second.at(path)) +
                                               " and ended with " + shown(next->second.at(path)));
            }
        }
    }
    // The empty string means no point and no variant left a file torn.
    return "";
}

}  // namespace test
