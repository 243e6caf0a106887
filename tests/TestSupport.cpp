/*
 * Provides the shared test helpers. runProgram forks the program with its output sent to files in
 * a private TempDir, waits for it with a time limit, then reads those files back. catchesSignal
 * reads the caught-signal mask from /proc.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ChildProcess.h"

namespace test {

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false when the name already exists, so the loop draws another
    // random number until it makes a new directory.
    for (;;) {
        dir = std::filesystem::temp_directory_path() /
              ("kettlebrim-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(dir, ignored);
}

void InTempDir::SetUp() {
    previous = std::filesystem::current_path();
    // `temp` is a member, so the directory exists for the whole test and is removed only after
    // TearDown has moved back to `previous`.
    std::filesystem::current_path(temp.path());
}

void InTempDir::TearDown() {
    std::filesystem::current_path(previous);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

namespace {
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, const std::string& input) {
    // Output goes to files, so a chatty program can never block on a full pipe.
    TempDir capture;
    std::string outPath = (capture.path() / "out").string(), errPath = (capture.path() / "err").string();
    // The input is small: all of it fits the pipe before the program starts.
    int inputPipe[2] = {-1, -1};
    if (!input.empty()) {
        EXPECT_LT(input.size(), 4096u);
        EXPECT_EQ(pipe(inputPipe), 0);
        EXPECT_EQ(write(inputPipe[1], input.data(), input.size()), ssize_t(input.size()));
        // Closing the write end lets the program see end of input after the bytes written.
        close(inputPipe[1]);
    }
    pid_t child = fork();
    if (child == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(127);
        // When there is input, the read end of the filled pipe becomes stdin.
        int in = input.empty() ? open("/dev/null", O_RDONLY) : inputPipe[0];
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copy of the read end once the child holds its own.
    if (inputPipe[0] >= 0) close(inputPipe[0]);
    ProcessResult result;
    const ChildEnd end = endChild(child, 0, programTimeLimit);
    EXPECT_FALSE(end.killed) << program << " still ran after " << programTimeLimit.count() << " s, and was killed";
    // A result without a status reports -1, like a program that never ran.
    result.exitCode = end.status ? exitCodeOf(*end.status) : -1;
    int outFd = open(outPath.c_str(), O_RDONLY), errFd = open(errPath.c_str(), O_RDONLY);
    result.out = readAll(outFd);
    result.err = readAll(errFd);
    close(outFd);
    close(errFd);
    return result;
}

// The SigCgt line is a hex mask in which bit n-1 stands for signal n; for example SIGINT (2) is
// the bit with value 0x2. The status is missing when the process is gone, and then the result is
// false.
bool catchesSignal(int pid, int signal) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // substr(7) skips "SigCgt:", and stoull skips the whitespace that follows.
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

}  // namespace test
