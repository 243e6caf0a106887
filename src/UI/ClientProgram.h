#pragma once
// The client program: start-up in its fixed order, the main loop that feeds
// events to the current screen, updates it on a 16 ms grid and draws frames,
// and the shutdown.

// Runs the whole client; returns the process exit code (1 when SDL cannot
// start, for instance without a display; 0 after a normal shutdown).
int runClient();

// The next update time after an update that ended at `now`: the 16 ms grid
// step after `now` with its low four bits cleared.
unsigned nextUpdateTime(unsigned now);
