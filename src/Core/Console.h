#pragma once
#include <string>

// Shows `prompt`, reads one line from the terminal on standard input without
// echo (a "*" per character; backspace or delete erases), and returns it.
// Without a terminal the next line of standard input is read as it is (through
// std::cin, so it mixes with other line reads), empty once the input has ended.
// The terminal's mode is restored on return and on SIGINT.
std::string inputPassword(const std::string& prompt);
