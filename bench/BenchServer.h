#pragma once
// The real server for the server benchmarks: a prepared folder, the binary
// beside this program started in it, and the wait for its first answer.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The world file of seed 7 (no block table yet) and one account per name,
// all with password "pw".
void prepareServerFolder(const std::filesystem::path& dir, const std::vector<std::string>& accounts, bool admins);
// Starts "kettlebrim-server" in `dir`, its output in "stdout.txt", with
// `environment` added; the process, and in `answered` whether it answered a
// probe on the loopback within 30 s.
pid_t startServer(const std::filesystem::path& dir,
                  const std::vector<std::pair<std::string, std::string>>& environment, bool& answered);
// The path of "kettlebrim-server" beside this program.
std::string serverBinary();

}  // namespace bench
