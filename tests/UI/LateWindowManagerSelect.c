// Preloaded into the window manager (LD_PRELOAD) by the tests that end an X
// session: pauses 20 ms before each select(), where evilwm sleeps until its
// next X event. A SIGTERM that lands in the pause comes after evilwm checked
// its quit flag and before it sleeps, so it is only seen at the next event:
// the moment a signal can be lost, widened from a few instructions to most
// tear-downs. Built as a library of its own (tests/CMakeLists.txt), never into
// a test program; any other program it is loaded into is left as it is.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout) {
    typedef int (*Select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
    static Select next;
    if (next == NULL) next = (Select)dlsym(RTLD_NEXT, "select");
    if (strcmp(program_invocation_short_name, "evilwm") == 0) {
        // A signal's handler cuts the pause short: sleep out the rest, as
        // the window manager itself would carry on to select().
        struct timespec pause = {0, 20 * 1000 * 1000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    return next(count, readable, writable, failed, timeout);
}
