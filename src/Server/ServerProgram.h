#pragma once
#include <string>

// The command-line text: the arguments joined by single blanks, with leading
// characters below "!" skipped.
std::string commandLineText(int argc, const char* const* argv);

// The server program: start-up, then the server loop (empty command line) or
// the set-up mode ("--init"); anything else is refused with exit code 1.
int serverMain(const std::string& commandLine);
