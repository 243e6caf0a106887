#pragma once
// The server's main loop: runs on the 16 ms tick grid until SIGINT clears
// `running`.
void startServer();

// The interactive set-up ("--init"); returns whether it completed.
bool serverInit();
