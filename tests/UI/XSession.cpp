/*
 * Runs a private Xvfb server and the evilwm window manager as child processes for one test, and
 * drives a client on that server through Xlib and XTest. The constructor forks Xvfb, reads the
 * display number it chose from a pipe, and opens the single connection that every later request
 * uses. It then forks evilwm and waits until the manager marks the root window. end closes that
 * connection and ends both children. BackgroundProcess forks a program with its own environment
 * and output file, reaps it at most once and keeps its status.
 */
#include "UI/XSession.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "ChildProcess.h"

namespace test {

// A value of nullopt makes BackgroundProcess unset that variable in the child. Existing sanitizer
// options are kept: "detect_leaks=1" becomes "detect_leaks=1:verify_asan_link_order=0", and with
// none set only "verify_asan_link_order=0" is passed.
std::map<std::string, std::optional<std::string>> clientEnvironment(const XSession& x) {
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    std::string asan = sanitizerOptions ? std::string(sanitizerOptions) + ":" : std::string();
    return {{"DISPLAY", x.displayName()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"ALSOFT_DRIVERS", "null"},
            {"LD_PRELOAD", KB_KEEP_DRIVER_LIBRARY},
            // The preloaded library comes before the sanitizer runtime; the
            // order matters to nothing else.
            {"ASAN_OPTIONS", asan + "verify_asan_link_order=0"}};
}

// Polls every 50 ms, then checks once more after the deadline, so a zero timeout still tests the
// condition once and a condition met at the last moment still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

namespace {
// A window that is being mapped, moved or taken full screen refuses some
// requests for a moment (BadMatch from XGetImage or XSetInputFocus); Xlib's
// default handler would end the test program. The callers retry instead.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// In a child: whatever ends the test program (a crash, a kill, a timeout)
// ends the child too, so no X server or client outlives its test.
void dieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }
}  // namespace

XSession::XSession(int screenWidth, int screenHeight, const std::string& windowManagerPreload) {
    try {
        start(screenWidth, screenHeight, windowManagerPreload);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        end();
        // Rethrows the original exception once end has closed the connection and ended whichever
        // children were already forked.
        throw;
    }
}

void XSession::start(int screenWidth, int screenHeight, const std::string& windowManagerPreload) {
    // The screen spec has the form "640x480x24". The 24-bit depth gives the 0xRRGGBB pixels that
    // screenshot unpacks with shifts of 16, 8 and 0.
    const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    // The handler is process-wide and covers every connection, so it is installed before any
    // connection exists.
    XSetErrorHandler(ignoreXError);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    m_serverPid = fork();
    if (m_serverPid == 0) {
        dieWithParent();
        // The child keeps only the pipe's write end and passes its number to -displayfd. Standard
        // input, output and error go to /dev/null.
        close(fds[0]);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr);
        // Exits with 127 if exec fails; the parent then reads end-of-file, gets an empty number
        // and throws.
        _exit(127);
    }
    // The parent closes its copy of the write end, so read returns 0 once Xvfb exits instead of
    // blocking forever.
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts connections
    // (a stalled start is given up on, as the window manager's is below).
    std::string number;
    char c;
    pollfd waiting{fds[0], POLLIN, 0};
    while (poll(&waiting, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    m_displayNumber = std::stoi(number);
    m_display = XOpenDisplay(displayName().c_str());
    if (m_display == nullptr) throw std::runtime_error("cannot open " + displayName());

    // A window manager, as every desktop has: full screen is its job.
    m_windowManagerPid = fork();
    if (m_windowManagerPid == 0) {
        dieWithParent();
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        std::string display = displayName();
        // evilwm gets no display argument and finds its server through DISPLAY.
        setenv("DISPLAY", display.c_str(), 1);
        if (!windowManagerPreload.empty()) setenv("LD_PRELOAD", windowManagerPreload.c_str(), 1);
        execlp("evilwm", "evilwm", "-fn", "fixed", nullptr);
        _exit(127);
    }
    // Windows mapped while the manager starts up race with its taking over
    // the screen: wait until it announces itself.
    Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    // The manager is taken as ready once the root window carries at least one item of
    // _NET_SUPPORTING_WM_CHECK; until then count is 0.
    bool ready = waitUntil(
        [&] {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data);
            if (data) XFree(data);
            return count > 0;
        },
        std::chrono::seconds(20));
    if (!ready) throw std::runtime_error("the window manager did not start");
}

XSession::~XSession() { end(); }

void XSession::end() {
    // The guard is needed because end also runs after a start that failed before the connection
    // was opened.
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
    // Both are asked at once: a window manager that missed its SIGTERM (one
    // landing just before it sleeps until the next X event) still ends when
    // the X server goes, which closes its connection. Whatever either does
    // with the signal, the grace bounds the wait.
    test::endChildren({m_windowManagerPid, m_serverPid}, SIGTERM, test::endGrace);
    // Both pids go back to -1, the value they held before start.
    m_windowManagerPid = m_serverPid = -1;
}

namespace {
// Searches the tree below `parent`: a window manager puts each top-level
// window into a frame of its own.
std::optional<test::Window> findNamed(Display* display, Window parent, const std::string& title) {
    // Searches depth first in stacking order. Each child's own name is checked before its subtree,
    // and the first match wins. A failed XQueryTree counts as no match.
    Window root, parentOfParent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
        if (!found) found = findNamed(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}
}  // namespace

std::optional<Window> XSession::findWindow(const std::string& title, std::chrono::seconds timeout) {
    std::optional<Window> found;
    // waitUntil's result is not needed, because found already holds the last search.
    waitUntil(
        [&] {
            found = findNamed(m_display, DefaultRootWindow(m_display), title);
            return found.has_value();
        },
        timeout);
    return found;
}

std::pair<int, int> XSession::windowSize(Window window) {
    XWindowAttributes attributes{};
    // The attributes start zeroed, and errors are ignored, so a window that cannot be queried
    // reports {0, 0}.
    XGetWindowAttributes(m_display, window, &attributes);
    return {attributes.width, attributes.height};
}

void XSession::pressKey(Window window, unsigned long keysym) {
    // Sends synthetic events with XSendEvent rather than going through XTest. The client receives
    // them only through the event queue, and its keyboard state never shows the key as held.
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
        XKeyEvent event{};
        event.type = type;
        event.display = m_display;
        event.window = window;
        event.root = DefaultRootWindow(m_display);
        event.subwindow = None;
        event.time = CurrentTime;
        event.same_screen = True;
        // A keysym with no key in the current keymap yields keycode 0.
        event.keycode = XKeysymToKeycode(m_display, keysym);
        event.state = 0;
        XSendEvent(m_display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&event));
    }
    XFlush(m_display);
}

void XSession::holdKey(Window window, unsigned long keysym, std::chrono::milliseconds duration) {
    // Focus is set only on press. The release goes to whatever window has focus by then.
    keyDown(window, keysym);
    std::this_thread::sleep_for(duration);
    keyUp(keysym);
}

void XSession::keyDown(Window window, unsigned long keysym) {
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), True, CurrentTime);
    XFlush(m_display);
}

void XSession::keyUp(unsigned long keysym) {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, CurrentTime);
    XFlush(m_display);
}

void XSession::tapKey(Window window, unsigned long keysym) {
    // A 60 ms hold followed by a 60 ms gap keeps consecutive taps apart, so typing "ab" takes
    // about 240 ms.
    holdKey(window, keysym, std::chrono::milliseconds(60));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void XSession::typeText(Window window, const std::string& text) {
    for (char c : text) {
        const std::string name(1, c);
        // XStringToKeysym takes keysym names such as "space", not the characters themselves.
        // Letters and digits name themselves, so "a" gives XK_a.
        const unsigned long keysym = c == ' '   ? XK_space
                                     : c == '/' ? XK_slash
                                     : c == '.' ? XK_period
                                                : XStringToKeysym(name.c_str());
        tapKey(window, keysym);
    }
}

void XSession::click(Window window, int x, int y, unsigned button) {
    // The coordinates are relative to the window's origin. The 100 ms pause lets the pointer
    // settle before the button goes down.
    XWarpPointer(m_display, None, window, 0, 0, 0, 0, x, y);
    XFlush(m_display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pressButton(window, button, std::chrono::milliseconds(60));
}

// The window is not used: XTest delivers the button to whatever is under the pointer. The 60 ms
// pause after the release separates successive clicks.
void XSession::pressButton(Window, unsigned button, std::chrono::milliseconds duration) {
    buttonDown(button);
    std::this_thread::sleep_for(duration);
    buttonUp(button);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void XSession::buttonDown(unsigned button) {
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XFlush(m_display);
}

void XSession::buttonUp(unsigned button) {
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XFlush(m_display);
}

void XSession::moveMouseBy(int dx, int dy) {
    // A relative motion, so the client sees raw movement by (dx, dy) and not a jump to a position.
    XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
    XFlush(m_display);
}

void XSession::requestClose(Window window) {
    // The standard WM_PROTOCOLS message carrying WM_DELETE_WINDOW, in 32-bit format. The client
    // decides whether it closes.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

void XSession::resize(Window window, int width, int height) {
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(m_display);
}

std::vector<Rgb> XSession::screenshot(Window window, int& width, int& height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
    // XGetImage can fail while the window is being mapped or resized; the error is ignored and
    // null is returned.
    XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    // On failure the pixels come back all black but sized width by height, so callers can compare
    // and retry.
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // For example, pixel 0x336699 becomes {0x33, 0x66, 0x99}.
            pixels[static_cast<size_t>(y) * width + x] = {static_cast<int>((pixel >> 16) & 0xff),
                                                           static_cast<int>((pixel >> 8) & 0xff),
                                                           static_cast<int>(pixel & 0xff)};
        }
    }
    XDestroyImage(image);
    return pixels;
}

void XSession::writePng(const std::filesystem::path& path, const std::vector<Rgb>& pixels, int width, int height) {
    std::vector<unsigned char> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const Rgb& p : pixels) {
        bytes.push_back(static_cast<unsigned char>(p.r));
        bytes.push_back(static_cast<unsigned char>(p.g));
        bytes.push_back(static_cast<unsigned char>(p.b));
    }
    // Missing parent directories are created first. The write's result is not checked.
    std::filesystem::create_directories(path.parent_path());
    // The row stride is width * 3, since each pixel takes three bytes with no padding.
    stbi_write_png(path.c_str(), width, height, 3, bytes.data(), width * 3);
}

BackgroundProcess::BackgroundProcess(const std::string& program, const std::filesystem::path& workDir,
                                     const std::map<std::string, std::optional<std::string>>& environment,
                                     const std::filesystem::path& outputFile) {
    // In the child, a failed chdir exits with 126 and a failed exec with 127, so waitForExit can
    // tell the two apart.
    m_pid = fork();
    if (m_pid == 0) {
        dieWithParent();
        if (chdir(workDir.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        int in = open("/dev/null", O_RDONLY);
        // The output file is truncated on each start and receives both standard output and
        // standard error.
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // execl does no PATH search, so program must be a path to the executable.
        execl(program.c_str(), program.c_str(), nullptr);
        _exit(127);
    }
}

BackgroundProcess::~BackgroundProcess() {
    // Only a process that was never reaped is killed, and the wait for it is bounded by endGrace.
    if (!m_reaped) test::endChild(m_pid, SIGKILL, test::endGrace);
}

bool BackgroundProcess::running() {
    // A zero timeout makes this a check that does not block.
    waitFor(std::chrono::milliseconds(0));
    return !m_reaped;
}

std::optional<int> BackgroundProcess::waitForExit(std::chrono::seconds timeout) {
    waitFor(timeout);
    // Returns none both while the process still runs and after a signal ended it.
    if (!m_reaped || !WIFEXITED(m_status)) return std::nullopt;
    return WEXITSTATUS(m_status);
}

void BackgroundProcess::waitFor(std::chrono::milliseconds timeout) {
    // A pid is reaped only once; after that the saved status answers every later call.
    if (m_reaped) return;
    if (std::optional<int> status = test::waitForChild(m_pid, timeout)) {
        m_status = *status;
        m_reaped = true;
    }
}

}  // namespace test
