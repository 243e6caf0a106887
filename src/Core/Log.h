#pragma once
// One log line per message, to standard output and to the program's log file:
//   "[Kettlebrim] [LEVEL] message"
// Each line reaches both when it is logged: nothing waits in a buffer.
#include <ostream>
#include <string>

class Log {
public:
    // Opens "kettlebrim-client.log" or "kettlebrim-server.log", emptying it.
    // A failure is silent: lines then reach standard output only.
    static void init();
    static void info(std::string message);
    static void warn(std::string message);
    static void error(std::string message);
    static void debug(std::string message);
    // Closes the log file (tests use this to reopen it).
    static void close();

private:
    static void write(const char* level, const std::string& message);
};

// The fatal stop: logs "[CRASH] message" at error level and aborts the process.
[[noreturn]] void crash(std::string message);

enum class ConsoleColor : uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White, Reset };

// The console text attribute of a colour: bit 0 blue, bit 1 green, bit 2 red.
int getAttributeForColor(ConsoleColor color);

// The ANSI escape that selects the colour on a terminal.
std::string ansiEscapeForColor(ConsoleColor color);

// Flushes `out`, then switches the colour of standard output when it is a
// terminal (piped output and log files stay free of escapes).
std::ostream& operator<<(std::ostream& out, ConsoleColor color);
