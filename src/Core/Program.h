#pragma once
// Which of the two programs is running. The client and the server share one
// library; the few points where they differ (file names, the configuration
// layout) ask this instead of being compiled twice.
#include <atomic>

enum class ProgramKind { Client, Server };

extern ProgramKind programKind;

// The main-loop flag of either program; cleared by endGame() and by SIGINT.
extern std::atomic<bool> running;

// Clears `running`, so the main loop ends after the pass it is in.
void endGame();
