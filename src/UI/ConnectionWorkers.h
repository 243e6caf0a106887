#pragma once
// The threads of the connect and register screens: each attempt runs on a
// detached thread of its own, counted here so that the program can wait (a
// bounded time) at exit for attempts still under way, one of which may be
// writing the saved servers.
#include <chrono>
#include <functional>

void startConnectionWorker(std::function<void()> work);
// True when every worker has ended within `timeout`.
bool waitForConnectionWorkers(std::chrono::milliseconds timeout);
