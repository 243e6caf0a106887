#include "Core/Console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {
termios savedMode;
std::atomic<bool> modeSaved{false};
struct sigaction previousSigint;

void restoreOnSigint(int signal) {
    if (modeSaved.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    sigaction(SIGINT, &previousSigint, nullptr);
    raise(signal);
}

void writeOut(const char* text) {
    std::cout << text;
    std::cout.flush();
}
}

std::string inputPassword(const std::string& prompt) {
    std::string text;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedMode) != 0) {
        // Piped or redirected input (a script, a container's set-up): there is
        // nothing to hide it from, so the line is read as it comes.
        writeOut(prompt.c_str());
        writeOut("\n");
        if (std::getline(std::cin, text) && !text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }
    modeSaved.store(true);
    struct sigaction onSigint {};
    onSigint.sa_handler = restoreOnSigint;
    sigemptyset(&onSigint.sa_mask);
    sigaction(SIGINT, &onSigint, &previousSigint);

    termios raw = savedMode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // The prompt comes only once echo is off: a password typed as soon as the
    // prompt shows is never echoed.
    writeOut(prompt.c_str());

    for (;;) {
        unsigned char c;
        if (read(STDIN_FILENO, &c, 1) != 1) break;
        if (c == '\r' || c == '\n') break;
        if (c == 8 || c == 127) {
            if (!text.empty()) {
                text.pop_back();
                writeOut("\b \b");
            }
            continue;
        }
        text.push_back(static_cast<char>(c));
        writeOut("*");
    }
    writeOut("\n");

    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    modeSaved.store(false);
    sigaction(SIGINT, &previousSigint, nullptr);
    return text;
}
