/*
 * Program kind defaults to Client; the main-loop flag starts true.
 */
#include "Core/Program.h"

ProgramKind programKind = ProgramKind::Client;
std::atomic<bool> running{true};

void endGame() {
    running.store(false);
}
