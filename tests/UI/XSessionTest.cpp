// The tests' private X session ends in a bounded time and leaves no process
// behind, also when its window manager misses the signal that asks it to end.
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <sys/types.h>

#include "ChildProcess.h"
#include "UI/XSession.h"

namespace {

// The children of this process, ended or not (an unreaped one is listed).
std::set<pid_t> children() {
    std::set<pid_t> found;
    for (const auto& thread : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(thread.path() / "children");
        pid_t pid;
        while (list >> pid) found.insert(pid);
    }
    return found;
}

// The children of a window, and its parent.
std::pair<unsigned, ::Window> tree(::Display* display, ::Window window) {
    ::Window root, parent = 0;
    ::Window* windows = nullptr;
    unsigned count = 0;
    XQueryTree(display, window, &root, &parent, &windows, &count);
    if (windows) XFree(windows);
    return {count, parent};
}

// Maps a window on its own connection until the window manager has framed
// it, then closes the connection and waits until the manager has dropped the
// frame: right after that it goes back to sleep until its next X event.
void windowComesAndGoes(const std::string& displayName) {
    ::Display* watcher = XOpenDisplay(displayName.c_str());
    ::Display* client = XOpenDisplay(displayName.c_str());
    ASSERT_TRUE(watcher && client);
    const ::Window root = DefaultRootWindow(watcher);
    const unsigned before = tree(watcher, root).first;
    const ::Window window = XCreateSimpleWindow(client, root, 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(client, window);
    XSync(client, False);
    EXPECT_TRUE(test::waitUntil([&] { return tree(watcher, window).second != root; }, std::chrono::seconds(20)));
    XCloseDisplay(client);
    // Watched every millisecond: the session must end within the manager's
    // 20 ms pause before it sleeps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tree(watcher, root).first != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(tree(watcher, root).first, before);
    XCloseDisplay(watcher);
}

}  // namespace

// The window manager here pauses before it sleeps (LateWindowManagerSelect.c),
// so the session's SIGTERM mostly lands where it is only seen at the next X
// event, which never comes. The session still ends, soon, and reaps both its
// X server and its window manager.
TEST(XSession, EndsAndReapsItsProcessesWhenTheWindowManagerMissesItsSignal) {
    const std::set<pid_t> before = children();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::optional<test::XSession> x;
        x.emplace(640, 480, KB_LATE_WM_SELECT_LIBRARY);
        windowComesAndGoes(x->displayName());
        const auto start = std::chrono::steady_clock::now();
        x.reset();
        // The X server's end closes the manager's connection, which wakes
        // it: no grace is waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::endGrace);
        EXPECT_EQ(children(), before);
    }
}
