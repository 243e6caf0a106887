#pragma once
// A private X server (Xvfb) with a window manager for one test, the client
// started on it, and the few X requests a test needs: find the client's
// window, read its size, send it keys and the window manager's close
// request, and take a screenshot of it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>


// Kept free of Xlib's own header, whose `Display` would clash with the
// client's screen class.
struct _XDisplay;

namespace test {

using Window = unsigned long;  // an X window id

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class XSession {
public:
    // Starts Xvfb with one screen (1280 x 1024 unless given) on a free
    // display number, and evilwm on it (with `windowManagerPreload` as its
    // LD_PRELOAD when given).
    explicit XSession(int screenWidth = 1280, int screenHeight = 1024, const std::string& windowManagerPreload = "");
    // Asks both to end (SIGTERM), kills what still runs after a short grace
    // and reaps them: a tear-down never waits for ever.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    std::string displayName() const { return ":" + std::to_string(m_displayNumber); }

    // The top-level window with this title, waiting up to `timeout`.
    std::optional<Window> findWindow(const std::string& title, std::chrono::seconds timeout);
    // Width and height of a window.
    std::pair<int, int> windowSize(Window window);
    void pressKey(Window window, unsigned long keysym);
    // Input as a real keyboard and mouse give it (the XTest extension): the
    // client sees the keys held in its keyboard state, typed text, raw mouse
    // motion and button presses.
    void holdKey(Window window, unsigned long keysym, std::chrono::milliseconds duration);
    void tapKey(Window window, unsigned long keysym);
    void keyDown(Window window, unsigned long keysym);
    void keyUp(unsigned long keysym);
    // Lower-case letters, digits, blanks, "/" and "." (what the tests type).
    void typeText(Window window, const std::string& text);
    // Moves the pointer to (x, y) in the window and clicks there.
    void click(Window window, int x, int y, unsigned button = 1);
    void pressButton(Window window, unsigned button, std::chrono::milliseconds duration);
    void buttonDown(unsigned button);
    void buttonUp(unsigned button);
    // Moves the pointer by (dx, dy), as a mouse does.
    void moveMouseBy(int dx, int dy);
    // What a window manager sends when the user closes the window.
    void requestClose(Window window);
    void resize(Window window, int width, int height);

    // The window's content as 8-bit RGB rows.
    std::vector<Rgb> screenshot(Window window, int& width, int& height);
    static void writePng(const std::filesystem::path& path, const std::vector<Rgb>& pixels, int width, int height);

private:
    void start(int screenWidth, int screenHeight, const std::string& windowManagerPreload);
    void end();

    int m_displayNumber = -1;
    int m_serverPid = -1;
    int m_windowManagerPid = -1;
    _XDisplay* m_display = nullptr;
};

// A program started in the background with its own environment changes,
// standard output and error going to a file.
class BackgroundProcess {
public:
    BackgroundProcess(const std::string& program, const std::filesystem::path& workDir,
                      const std::map<std::string, std::optional<std::string>>& environment,
                      const std::filesystem::path& outputFile);
    // Kills the process if it still runs, and reaps it (bounded).
    ~BackgroundProcess();

    // The exit code when the process ends within `timeout`; none otherwise
    // (or when a signal ended it).
    std::optional<int> waitForExit(std::chrono::seconds timeout);
    bool running();

private:
    // Reaps the process if it ends within `timeout`.
    void waitFor(std::chrono::milliseconds timeout);

    int m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// The environment of a client started on this X server: its display, no
// Wayland, OpenAL's null output, and the software Vulkan driver held loaded
// for the leak checker (KeepDriverLoaded.cpp), preloaded in front of the
// sanitizer runtime of a sanitizer build.
std::map<std::string, std::optional<std::string>> clientEnvironment(const XSession& x);

// Polls `condition` until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout);

}  // namespace test
