#pragma once
// Helper threads (workers, a server's connection threads, memory fillers)
// run a few nice steps below the program's main thread, so that on a busy
// machine the main thread (the server's world tick, the client's frame)
// gets a core first whenever it is runnable, instead of waiting behind the
// threads that work for it. On Linux every thread has a nice value of its
// own; raising it needs no privilege.

// How many nice steps helper threads run below the main thread (the nice
// scale ends at 19). Ten steps weigh about a tenth of the main thread.
constexpr int helperThreadNiceSteps = 10;

// Sets the calling thread's nice value to the main thread's plus `steps`
// (at most 19). A thread started by a helper inherits its value: calling
// this again there changes nothing, the steps never add up. Never raises a
// thread's priority. False when the system refuses.
bool runAsHelperThread(int steps = helperThreadNiceSteps);

// The calling thread's nice value.
int threadNiceValue();
