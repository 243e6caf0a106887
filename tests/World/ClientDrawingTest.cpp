// The drawing entries of items, entities and worlds hand their calls to the
// installed client drawing, and draw nothing without one.
#include <gtest/gtest.h>

#include "LocalWorldFixture.h"
#include "World/ClientDrawing.h"
#include "World/ItemEntity.h"
#include "World/Player.h"

// The client's types, which the simulation only passes on by reference.
class GraphicsContext {};
class WorldRenderer {};

namespace {

// Records each call as one string: the call's name, a flag when the context or display is not the
// test's, then the arguments that identify what was drawn.
class RecordingDrawing : public ClientDrawing {
public:
    void drawItem(GraphicsContext& context, int x, int y, const Item& item, const ItemStack& stack) override {
        // No display is passed, so formatted checks only the context here; the stack's count ends
        // the line, e.g. " x5" for test::iron(5).
        calls.push_back(formatted("item", &context, nullptr) + " " + std::to_string(x) + "," + std::to_string(y) +
                        " " + item.name + " x" + std::to_string(stack.getCount()));
    }
    void drawItem3D(GraphicsContext& context, WorldRenderer& display, glm::vec3 position, const Item& item,
                    const ItemStack&) override {
        // Only the position's z is kept, truncated to int: the test's glm::vec3(0, 0, 7) gives "
        // z7".
        calls.push_back(formatted("item3D", &context, &display) + " z" + std::to_string(int(position.z)) + " " +
                        item.name);
    }
    void drawEntity(GraphicsContext& context, WorldRenderer& display, Entity& entity) override {
        calls.push_back(formatted("entity", &context, &display) + " " + entity.type);
    }
    void emitEntityLights(GraphicsContext& context, WorldRenderer& display, Entity& entity) override {
        calls.push_back(formatted("lights", &context, &display) + " " + entity.type);
    }
    void drawPlayerModel(GraphicsContext& context, WorldRenderer& display, World& world, Player& player) override {
        // A trailing " ?" marks a world other than expectedWorld, so a wrong world makes the
        // expected strings fail.
        calls.push_back(formatted("model", &context, &display) + " " + player.name + (&world == expectedWorld ? "" : " ?"));
    }
    void drawBlockSelector(GraphicsContext& context, WorldRenderer& display, World& world, Player& player) override {
        calls.push_back(formatted("selector", &context, &display) + " " + player.name +
                        (&world == expectedWorld ? "" : " ?"));
    }

    // Names the call and flags a context or display other than the test's.
    std::string formatted(const char* what, GraphicsContext* context, WorldRenderer* display) const {
        std::string text = what;
        if (context != expectedContext) text += " (other context)";
        // A null display means the call has none, as drawItem, and is never flagged.
        if (display != nullptr && display != expectedDisplay) text += " (other display)";
        return text;
    }

    std::vector<std::string> calls;
    // Null until a test sets them; the second test leaves them null, where any recorded call fails
    // anyway.
    GraphicsContext* expectedContext = nullptr;
    WorldRenderer* expectedDisplay = nullptr;
    World* expectedWorld = nullptr;
};

class ClientDrawingEntries : public test::LocalWorldFixture {
protected:
    void TearDown() override {
        // The drawing lives on each test's stack, so it is uninstalled here, before the fixture's
        // own teardown, so it is not left installed after the test ends.
        setClientDrawing(nullptr);
        LocalWorldFixture::TearDown();
    }

    // Reaches each drawing entry once, in the order HandTheirCallsToTheInstalledDrawing expects: a
    // held item flat and in 3D, a player and a dropped item as entities, the dropped item's
    // lights, then the world's player model and block selector.
    void drawEverything() {
        auto player = std::make_shared<Player>(*world, "main:player", world->allocEntityId(), "ann");
        auto dropped = std::make_shared<ItemEntity>(*world, world->allocEntityId(), 1.0f, 2.0f, 3.0f, test::coal(2));
        const ItemStack stack = test::iron(5);
        stack.getItem()->draw(context, 10, 20, stack);
        stack.getItem()->draw3D(context, display, glm::vec3(0, 0, 7), stack);
        player->draw(context, display);
        dropped->draw(context, display);
        dropped->emitLights(context, display);
        world->drawPlayerModel(context, display, *player);
        world->drawBlockSelector(context, display, *player);
    }

    // Empty types whose addresses alone let RecordingDrawing tell whether the fixture's own
    // objects were passed on.
    GraphicsContext context;
    WorldRenderer display;
};

TEST_F(ClientDrawingEntries, HandTheirCallsToTheInstalledDrawing) {
    RecordingDrawing drawing;
    drawing.expectedContext = &context;
    drawing.expectedDisplay = &display;
    drawing.expectedWorld = world.get();
    setClientDrawing(&drawing);
    drawEverything();
    // No line carries a flag, so every call reached the drawing with the fixture's context,
    // display and world.
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{
                                 "item 10,20 test:ironIngot x5",
                                 "item3D z7 test:ironIngot",
                                 "entity main:player",
                                 "entity main:itemEntity",
                                 "lights main:itemEntity",
                                 "model ann",
                                 "selector ann",
                             }));
}

TEST_F(ClientDrawingEntries, DrawNothingWithoutADrawing) {
    RecordingDrawing removed;
    // Installing and then removing the drawing checks that setClientDrawing(nullptr) uninstalls
    // it; an empty record means no entry reached it afterwards.
    setClientDrawing(&removed);
    setClientDrawing(nullptr);
    drawEverything();
    EXPECT_TRUE(removed.calls.empty());
}

}  // namespace
