#include "Core/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int lowestPriority = 19;

int niceOf(id_t task) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, task);
    return errno == 0 ? value : 0;
}

id_t threadId() { return id_t(syscall(SYS_gettid)); }

}  // namespace

bool runAsHelperThread(int steps) {
    // On Linux PRIO_PROCESS with a thread id acts on that thread alone; the
    // process id is the main thread's.
    const int target = std::min(lowestPriority, niceOf(id_t(getpid())) + steps);
    const id_t self = threadId();
    if (niceOf(self) >= target) return true;
    return setpriority(PRIO_PROCESS, self, target) == 0;
}

int threadNiceValue() { return niceOf(threadId()); }
