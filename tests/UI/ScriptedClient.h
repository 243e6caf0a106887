#pragma once
// The real client, started in a directory of its own on a private X server
// and played as a person plays it: clicks and keys through XTest, placed by
// laying the same screen out in this process at the client's window size,
// and its frames read back and kept as numbered artefacts.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "UI/XSession.h"

class WidgetDisplay;

namespace test {

// Colours equal within a few steps of each channel.
bool near(Rgb a, Rgb b, int tolerance = 3);

class ScriptedClient {
public:
    static constexpr std::chrono::seconds startTimeout{60};
    // The screens' background, (0.0063, 0.0154, 0.0063) as sRGB bytes, and
    // a button's face.
    static constexpr Rgb background{19, 33, 19};
    static constexpr Rgb buttonFace{94, 98, 114};

    // Artefacts are named "<prefix>-<step>-<name>.png".
    ScriptedClient(XSession& x, std::string artefactPrefix);
    // A client still running is asked to close, then killed.
    ~ScriptedClient();
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    // Starts the client in `directory` with these variables added to its
    // environment and waits for its window; false when none comes (`output`
    // tells why).
    bool start(const std::filesystem::path& directory,
               const std::map<std::string, std::optional<std::string>>& extra = {});
    // Closes the window as a player does; the exit code when the client
    // ended within the time-out.
    std::optional<int> close();
    std::string output() const;

    void screenshot();
    Rgb at(int wx, int wy) const { return pixels[size_t(wy) * size_t(width) + size_t(wx)]; }
    // Keeps the current frame as the next numbered artefact.
    void keep(const std::string& name);
    // Takes frames until `shown` accepts one; keeps the last one seen when
    // none comes.
    bool waitForFrame(const std::function<bool()>& shown, std::chrono::seconds timeout = startTimeout);

    // Where the real client draws `text` on `screen`, in window pixels: the
    // text's rectangle, and its middle.
    static std::optional<glm::ivec4> find(WidgetDisplay& screen, const std::string& text);
    static glm::ivec2 where(WidgetDisplay& screen, const std::string& text);
    void click(glm::ivec2 at);
    // Two quick clicks, as a list row is activated.
    void doubleClick(glm::ivec2 at);
    void type(const std::string& text) { x.typeText(window, text); }
    // A button's face on the row through `p`, near it.
    bool buttonAt(glm::ivec2 p) const;

    XSession& x;
    Window window = 0;
    std::vector<Rgb> pixels;
    int width = 0, height = 0;

private:
    std::string m_prefix;
    std::filesystem::path m_directory;
    int m_step = 0;
    std::unique_ptr<BackgroundProcess> m_process;
};

}  // namespace test
