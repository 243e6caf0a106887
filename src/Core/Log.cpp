#include "Core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "Core/Format.h"
#include "Core/Program.h"

namespace {
// The log file, written without a buffer of our own: each line is in the
// file the moment it is logged, so someone following the file sees it and a
// killed or crashed process loses nothing logged before its end. -1 when
// the file could not be opened.
int logFile = -1;
// Lines come from the main, worker, connection and sender threads: one lock
// keeps each line whole and in the same order in the file and on the console.
std::mutex logMutex;

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a full disk or a closed file must not stop the program
        }
        data += written;
        size -= size_t(written);
    }
}

void closeLogFile() {
    if (logFile >= 0) ::close(logFile);
    logFile = -1;
}
}

void Log::init() {
    std::lock_guard lock(logMutex);
    closeLogFile();
    logFile = ::open(programKind == ProgramKind::Server ? "kettlebrim-server.log" : "kettlebrim-client.log",
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void Log::write(const char* level, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 24);
    line.append("[Kettlebrim] [").append(level).append("] ").append(message).push_back('\n');
    std::lock_guard lock(logMutex);
    // Through std::cout, so the line keeps its place among the prompts and
    // other text written there; the flush hands it on at once even when
    // standard output is a file or a pipe.
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
    if (logFile >= 0) writeAll(logFile, line.data(), line.size());
}

void Log::info(std::string message) { write("INFO", message); }
void Log::warn(std::string message) { write("WARN", message); }
void Log::error(std::string message) { write("ERROR", message); }
void Log::debug(std::string message) { write("DEBUG", message); }

void Log::close() {
    std::lock_guard lock(logMutex);
    closeLogFile();
}

void crash(std::string message) {
    Log::error(formatString("[CRASH] $+", message));
    std::abort();
}

int getAttributeForColor(ConsoleColor color) {
    static constexpr int attributes[] = {0, 4, 2, 6, 1, 5, 3, 7, 7};
    auto index = static_cast<unsigned>(color);
    if (index > 8) crash("Invalid console color!");
    return attributes[index];
}

std::string ansiEscapeForColor(ConsoleColor color) {
    int attribute = getAttributeForColor(color);
    if (color == ConsoleColor::Reset) return "\x1b[0m";
    // ANSI numbers its colours with red in bit 0 and blue in bit 2.
    int ansi = ((attribute & 4) >> 2) | (attribute & 2) | ((attribute & 1) << 2);
    return "\x1b[" + std::to_string(30 + ansi) + "m";
}

std::ostream& operator<<(std::ostream& out, ConsoleColor color) {
    std::string escape = ansiEscapeForColor(color);
    out.flush();
    if (isatty(STDOUT_FILENO)) {
        std::cout << escape;
        std::cout.flush();
    }
    return out;
}
