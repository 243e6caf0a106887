#include "Core/Log.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>

#include <unistd.h>

#include "Core/Format.h"
#include "Core/Program.h"

namespace {
std::ofstream logStream;
// Lines come from the main, worker, connection and sender threads: one lock
// keeps each line whole and the file stream free of races.
std::mutex logMutex;
}

void Log::init() {
    std::lock_guard lock(logMutex);
    if (logStream.is_open()) logStream.close();
    logStream.clear();
    logStream.open(programKind == ProgramKind::Server ? "kettlebrim-server.log" : "kettlebrim-client.log",
                   std::ios::out | std::ios::trunc);
}

void Log::write(const char* level, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 24);
    line.append("[Kettlebrim] [").append(level).append("] ").append(message).push_back('\n');
    std::lock_guard lock(logMutex);
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (logStream.is_open()) logStream.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void Log::info(std::string message) { write("INFO", message); }
void Log::warn(std::string message) { write("WARN", message); }
void Log::error(std::string message) { write("ERROR", message); }
void Log::debug(std::string message) { write("DEBUG", message); }

void Log::flush() {
    std::lock_guard lock(logMutex);
    if (logStream.is_open()) logStream.flush();
}

void Log::close() {
    std::lock_guard lock(logMutex);
    if (logStream.is_open()) logStream.close();
}

void crash(std::string message) {
    Log::error(formatString("[CRASH] $+", message));
    Log::flush();
    std::cout.flush();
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
