/*
 * Checks how WidgetDisplay handles SDL events and frames. With no root, Escape and quit clear the
 * global running flag. With a root, keys, text and the wheel go only to the focused widget, and
 * mouse positions are divided by 4 on their way down. Each frame resizes the root and draws the
 * cursor and any tool tip at the mouse, and replacing the root deletes the old one. The last test
 * drives MessageDisplay's OK button through the same events.
 */
#include <gtest/gtest.h>

#include "Core/Program.h"
#include "RecordingPainter.h"
#include "TestWidgets.h"
#include "UI/Controls.h"
#include "UI/MessageDisplay.h"
#include "UI/WidgetDisplay.h"

namespace {

// Zero-initialised, so every field the test does not set reads as 0.
SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event ofType(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

class WidgetDisplayTest : public ::testing::Test {
protected:
    // running and Widget::focused are shared by all tests, so each is reset here and in the
    // destructor; otherwise one test's quit or focus would carry into the next.
    WidgetDisplayTest() { running = true; }
    ~WidgetDisplayTest() override {
        running = true;
        Widget::focused = nullptr;
    }
    GuiMaterials materials;
};

TEST_F(WidgetDisplayTest, WithoutARootEscapeAndQuitEndTheGame) {
    for (SDL_Event event : {keyDown(SDLK_ESCAPE), ofType(SDL_QUIT)}) {
        running = true;
        WidgetDisplay screen;
        screen.onEvent(event);
        EXPECT_FALSE(running.load()) << event.type;
    }
}

TEST_F(WidgetDisplayTest, WithARootKeysTextAndWheelGoToTheFocusedWidgetOnly) {
    WidgetDisplay screen;
    auto* root = new Box;
    screen.setWidget(root);

    // Nothing focused: dropped, and Escape no longer ends the game.
    SDL_Event escape = keyDown(SDLK_ESCAPE);
    screen.onEvent(escape);
    SDL_Event wheel = ofType(SDL_MOUSEWHEEL);
    wheel.wheel.y = 2;
    screen.onEvent(wheel);
    EXPECT_TRUE(running.load());
    EXPECT_TRUE(root->log.empty());

    root->focus();
    SDL_Event text = ofType(SDL_TEXTINPUT);
    text.text.text[0] = 'q';
    SDL_Event keyUp = ofType(SDL_KEYUP);
    keyUp.key.keysym.sym = 'a';
    SDL_Event f11 = keyDown(SDLK_F11);  // always the screen's: full screen
    // Escape arrives as key 27 and 'a' as keyup 97; F11 leaves no entry in the log.
    for (SDL_Event* e : {&escape, &f11, &wheel, &text, &keyUp}) screen.onEvent(*e);
    EXPECT_EQ(root->log, (std::vector<std::string>{"key 27", "wheel 2", "text q", "keyup 97"}));
    EXPECT_TRUE(running.load());

    // Closing the window still ends the game.
    SDL_Event quit = ofType(SDL_QUIT);
    screen.onEvent(quit);
    EXPECT_FALSE(running.load());
}

TEST_F(WidgetDisplayTest, MouseGoesDownTheTreeInQuartersOfWindowPixels) {
    struct Case {
        int x, y;
        glm::ivec2 expected;
    };
    // Window pixels are divided by 4 and truncated: 7/4 and 5/4 give 1, 3/4 gives 0, 1000/4 is 250
    // and 799/4 is 199.
    for (Case c : {Case{7, 5, {1, 1}}, Case{3, 3, {0, 0}}, Case{1000, 799, {250, 199}}}) {
        WidgetDisplay screen;
        auto* root = new Box;
        screen.setWidget(root);
        SDL_Event motion = ofType(SDL_MOUSEMOTION);
        motion.motion.x = c.x;
        motion.motion.y = c.y;
        screen.onEvent(motion);
        EXPECT_EQ(root->position(), c.expected) << c.x << "," << c.y;
    }
    WidgetDisplay screen;
    auto* root = new Box;
    screen.setWidget(root);
    SDL_Event down = ofType(SDL_MOUSEBUTTONDOWN);
    down.button.button = 3;
    screen.onEvent(down);  // outside the (unsized) root: it still hears it
    EXPECT_EQ(root->log, std::vector<std::string>{"down 3"});
    // The press reaches the root but does not give it the focus.
    EXPECT_EQ(Widget::focused, nullptr);
}

TEST_F(WidgetDisplayTest, EachFrameResizesTheRootThenDrawsCursorAndToolTipAtTheMouse) {
    WidgetDisplay screen;
    auto* root = new InfoIcon("Hint");
    screen.setWidget(root);
    RecordingPainter painter({250, 200});
    root->onMouseMoved({2, 2});  // over the icon
    // The second argument becomes the root's size and the third is the mouse position where the
    // cursor and tool tip are drawn.
    screen.drawTree(painter, {250, 200}, {40, 30});
    EXPECT_EQ(root->getCurrentSize(), glm::ivec2(250, 200));

    // The icon, the cursor at the mouse, the tool tip box 8 right and 10 down.
    const std::vector<PaintOp> materials = painter.of(PaintOp::Kind::Material);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[1].material, &Material::cursor);
    EXPECT_EQ(materials[1].onScreen(), glm::ivec4(40, 30, Material::cursor.width(), Material::cursor.height()));
    EXPECT_EQ(materials[1].color, rgba(1, 1, 1));
    const std::vector<glm::ivec4> rects = painter.rects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].x, 48);
    EXPECT_EQ(rects[0].y, 40);
    EXPECT_EQ(painter.texts(), std::vector<std::string>{"Hint"});

    // Without the cursor, and with nobody making a tool tip, neither is drawn.
    screen.showCursor = false;
    // (-1, -1) is outside the icon, so it makes no tool tip this frame.
    root->onMouseMoved({-1, -1});
    painter.beginFrame();
    screen.drawTree(painter, {100, 80}, {40, 30});
    EXPECT_EQ(root->getCurrentSize(), glm::ivec2(100, 80));
    EXPECT_EQ(painter.of(PaintOp::Kind::Material).size(), 1u);  // the icon alone
    EXPECT_TRUE(painter.rects().empty());
}

TEST_F(WidgetDisplayTest, ReplacingTheRootDeletesTheOldTree) {
    bool destroyed = false;
    WidgetDisplay screen;
    screen.setWidget(new Box({0, 0}, &destroyed));
    EXPECT_TRUE(screen.isWidgetSet());
    screen.setWidget(nullptr);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(screen.isWidgetSet());
}

TEST_F(WidgetDisplayTest, MessageScreenOkRunsItsActionOncePerLeftRelease) {
    int oks = 0;
    MessageDisplay screen("Connection lost", [&] { ++oks; });
    RecordingPainter painter({250, 200});
    screen.drawTree(painter, {250, 200}, {0, 0});
    EXPECT_EQ(painter.texts(), (std::vector<std::string>{"Connection lost", "OK"}));
    const PaintOp button = painter.of(PaintOp::Kind::Material)[0];
    ASSERT_EQ(button.material, &Material::button);
    SDL_Event motion = ofType(SDL_MOUSEMOTION);
    // onScreen is in the display's units; aiming 2 in from the button's corner and multiplying by
    // 4 turns it into window pixels.
    motion.motion.x = (button.onScreen().x + 2) * 4;
    motion.motion.y = (button.onScreen().y + 2) * 4;
    screen.onEvent(motion);
    // A press followed by a release is expected to run the action exactly once.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e = ofType(type);
        e.button.button = 1;
        screen.onEvent(e);
    }
    EXPECT_EQ(oks, 1);
}

}  // namespace
