#pragma once
#include <string>

// Shows `prompt`, reads one line from the terminal on standard input without
// echo (a "*" per character; backspace or delete erases), and returns it.
// Without a terminal the result is empty. The terminal's mode is restored on
// return and on SIGINT.
std::string inputPassword(const std::string& prompt);
