/*
 * Implements ScriptedClient on top of XSession and BackgroundProcess. start launches the client
 * binary in its own directory with the X session's environment plus the caller's overrides, writes
 * its output to a file there, and waits for its window by title. Frames are read into `pixels`,
 * `width` and `height`; waitForFrame polls until the window is 1000 pixels wide and the caller's
 * test accepts the frame, and keeps the last frame as an artefact when time runs out. Positions
 * come from laying out the same screen with a ScreenDriver and scaling by four.
 */
#include "ScriptedClient.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "ScreenDriver.h"
#include "TestSupport.h"

namespace test {

namespace {
// The directory comes from a build-time macro.
const std::filesystem::path artefactDir = KB_ARTEFACT_DIR;
constexpr const char* outputFile = "client-output.txt";
}  // namespace

// All three channels must lie within the tolerance.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

ScriptedClient::ScriptedClient(XSession& x, std::string artefactPrefix) : x(x), m_prefix(std::move(artefactPrefix)) {}

ScriptedClient::~ScriptedClient() {
    // Only a running client is closed here; close also releases the process.
    if (m_process && m_process->running()) close();
}

bool ScriptedClient::start(const std::filesystem::path& directory,
                           const std::map<std::string, std::optional<std::string>>& extra) {
    m_directory = std::filesystem::absolute(directory);
    auto environment = clientEnvironment(x);
    // Set before the extras, so an entry of the caller's can replace it.
    environment["SDL_MOUSE_RELATIVE_MODE_WARP"] = std::string("1");
    // Later entries overwrite earlier ones of the same name.
    for (const auto& [name, value] : extra) environment[name] = value;
    m_process = std::make_unique<BackgroundProcess>(KB_CLIENT_BINARY, m_directory, environment,
                                                    m_directory / outputFile);
    const std::optional<Window> found = x.findWindow("Kettlebrim 0.0.0", startTimeout);
    // `window` stays 0 when no window appears.
    if (found) window = *found;
    return found.has_value();
}

std::optional<int> ScriptedClient::close() {
    // Nothing has been started, so there is no exit code.
    if (!m_process) return std::nullopt;
    // Only a running client is asked to close; one that has already ended is still waited on for
    // its code.
    if (m_process->running()) x.requestClose(window);
    std::optional<int> code = m_process->waitForExit(startTimeout);
    // Killed by the process's own destructor when it did not end.
    m_process.reset();
    return code;
}

std::string ScriptedClient::output() const { return readFile(m_directory / outputFile); }

void ScriptedClient::screenshot() { pixels = x.screenshot(window, width, height); }

void ScriptedClient::keep(const std::string& name) {
    screenshot();
    char file[160];
    // `m_step` is increased first, so artefacts are numbered from 01; a name longer than the
    // buffer is cut short.
    std::snprintf(file, sizeof file, "%s-%02d-%s.png", m_prefix.c_str(), ++m_step, name.c_str());
    XSession::writePng(artefactDir / file, pixels, width, height);
}

bool ScriptedClient::waitForFrame(const std::function<bool()>& shown, std::chrono::seconds timeout) {
    if (waitUntil(
            [&] {
                screenshot();
                // The width is checked first, so `shown` runs only on frames at the full window
                // width.
                return width == 1000 && shown();
            },
            timeout))
        return true;
    keep("unexpected");
    return false;
}

std::optional<glm::ivec4> ScriptedClient::find(WidgetDisplay& screen, const std::string& text) {
    ScreenDriver driver;
    driver.draw(screen);
    const std::optional<glm::ivec4> found = driver.find(text);
    if (!found) return std::nullopt;
    // The scale applies to position and size alike: (10, 20, 11, 7) becomes (40, 80, 44, 28).
    return 4 * *found;
}

glm::ivec2 ScriptedClient::where(WidgetDisplay& screen, const std::string& text) {
    const std::optional<glm::ivec4> found = find(screen, text);
    EXPECT_TRUE(found) << "no \"" << text << "\" on the screen";
    // After the non-fatal failure the test goes on with (0, 0).
    if (!found) return {0, 0};
    return {found->x + found->z / 2, found->y + found->w / 2};
}

void ScriptedClient::click(glm::ivec2 at) { x.click(window, at.x, at.y); }

void ScriptedClient::doubleClick(glm::ivec2 at) {
    x.click(window, at.x, at.y);
    // The second click follows at once, with no pause between them.
    x.click(window, at.x, at.y);
}

bool ScriptedClient::buttonAt(glm::ivec2 p) const {
    // Every other column within 200 pixels either side, 201 samples, skipping those outside the
    // frame.
    for (int dx = -200; dx <= 200; dx += 2)
        if (p.x + dx >= 0 && p.x + dx < width && near(at(p.x + dx, p.y), buttonFace)) return true;
    return false;
}

}  // namespace test
