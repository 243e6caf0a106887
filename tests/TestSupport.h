#pragma once
// Helpers shared by the test programs.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test {

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

// A test that runs in a fresh working directory of its own.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir temp;
    std::filesystem::path previous;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
std::vector<std::string> lines(const std::string& text);

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How long runProgram lets a program run before it kills it (its exit code
// then says SIGKILL, and the test fails).
inline constexpr std::chrono::seconds programTimeLimit{120};

// Runs a program with arguments in `workDir`, with standard input from
// /dev/null (or a pipe holding `input`), and collects its output and exit
// code.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, const std::string& input = "");

// Whether process `pid` has installed a handler for `signal` (from /proc).
bool catchesSignal(int pid, int signal);

}  // namespace test
