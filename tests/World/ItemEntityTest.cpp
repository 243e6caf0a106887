/*
 * Tests item entities in a local world: falling until the block 0.7 below is not air, pick-up and
 * attraction by a nearby player, and despawning when emptied or at ItemEntity::lifetimeMs. It also
 * covers how state bytes are read as far as they go, creation through the entity registry, and
 * waiting unmoved while their chunks are unloaded or idle. The fixture builds an air chunk at the
 * origin over a stone chunk. Its helpers put items and players straight into world->entities and
 * count the state messages queued for an id. A last test covers an item in a world that is not
 * local.
 */
#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "LocalWorldFixture.h"
#include "ManualWorld.h"
#include "World/EntityRegistry.h"
#include "World/ItemEntity.h"
#include "World/Player.h"

namespace {

class ItemEntities : public test::LocalWorldFixture {
protected:
    void SetUp() override {
        LocalWorldFixture::SetUp();
        filledChunk(0, 0, 0, "main:air");
        filledChunk(0, 0, -16, "test:stone");  // the ground: z < 0
    }
    // Registers the item under a fresh id by writing world->entities directly. The constructor
    // takes floats, so coordinates such as 0.3 or 0.9 are narrowed.
    std::shared_ptr<ItemEntity> drop(glm::dvec3 position, ItemStack stack) {
        uint64_t id = world->allocEntityId();
        auto item = std::make_shared<ItemEntity>(*world, id, float(position.x), float(position.y), float(position.z),
                                                 std::move(stack));
        world->entities[id] = item;
        return item;
    }
    // The player's position is what the tests treat as its eye when measuring distances to items.
    std::shared_ptr<Player> player(glm::dvec3 eye) {
        uint64_t id = world->allocEntityId();
        auto made = std::make_shared<Player>(*world, "main:player", id, "p");
        made->position = eye;
        world->entities[id] = made;
        return made;
    }
    // Counts queued entity messages carrying this id, which is how the tests see whether an update
    // sent state.
    size_t messagesTo(uint64_t id) {
        size_t count = 0;
        for (const auto& message : world->entityMessages) count += message.id == id;
        return count;
    }
};

TEST_F(ItemEntities, FallThroughAirAndRestOnBlocks) {
    auto item = drop({5.5, 5.5, 3.5}, test::coal(1));
    item->update();
    // From rest, one update sets z velocity to -0.0099 and also moves the item by that amount, so
    // the new velocity is applied in the same update.
    EXPECT_FLOAT_EQ(item->velocity.z, -0.0099f);
    EXPECT_EQ(item->velocity.x, 0.0f);
    EXPECT_NEAR(item->position.z, 3.5 - 0.0099, 1e-9);
    EXPECT_EQ(messagesTo(item->id), 1u);
    Bytes state;
    item->serializeState(state);
    // The single message carries exactly the serialized state.
    EXPECT_EQ(world->entityMessages.back().bytes, state);

    // Drops until the block 0.7 below it is not air, then stops at once.
    for (int i = 0; i < 1000 && item->position.z - 0.7 >= 0; ++i) item->update();
    // The loop stops once z is below 0.7.
    EXPECT_LT(item->position.z, 0.7);
    size_t messages = messagesTo(item->id);
    item->update();  // comes to rest: the stopping is sent once
    EXPECT_EQ(item->velocity, glm::vec3(0.0f));
    EXPECT_EQ(messagesTo(item->id), messages + 1);
    double resting = item->position.z;
    item->update();
    // At rest, further updates neither move it nor send anything.
    EXPECT_EQ(item->position.z, resting);
    EXPECT_EQ(messagesTo(item->id), messages + 1);
}

TEST_F(ItemEntities, APlayerWithinTwoBlocksTakesWhatFits) {
    auto taker = player({5.5, 5.5, 0.5});
    // Every slot is full of iron except slot 7, which has room for 4 more coal (252 of 256). So 4
    // of the 10 dropped are taken and 6 stay on the ground.
    for (int slot = 0; slot < Player::numSlots; ++slot) taker->inventory[slot] = test::iron(256);
    taker->inventory[7] = test::coal(252);
    auto item = drop({5.5, 4.0, 0.5}, test::coal(10));  // on the ground, 1.5 from the eye
    item->update();
    EXPECT_EQ(taker->inventory[7], test::coal(256));
    EXPECT_EQ(item->stack, test::coal(6));
    EXPECT_DOUBLE_EQ(item->position.y, 4.2);  // and is drawn 0.2 toward the eye
    EXPECT_EQ(messagesTo(item->id), 1u);
    // A stack that is not emptied keeps the item in the world.
    EXPECT_TRUE(world->entities.contains(item->id));
}

TEST_F(ItemEntities, APlayerWithinThreeBlocksOnlyAttracts) {
    auto taker = player({5.5, 3.0, 0.5});
    auto item = drop({5.5, 5.5, 0.5}, test::coal(2));
    item->update();
    // The item is 2.5 from the eye: pulled 0.2 closer but nothing is taken.
    EXPECT_DOUBLE_EQ(item->position.y, 5.5 - 0.2);
    EXPECT_EQ(item->stack, test::coal(2));
    EXPECT_TRUE(taker->inventory[0].isEmpty());
    // Each update pulls it nearer until it is within two blocks and is taken; 20 ticks only bound
    // the loop.
    for (int i = 0; i < 20 && world->entities.contains(item->id); ++i) item->update();
    EXPECT_FALSE(world->entities.contains(item->id));  // pulled in and picked up
    EXPECT_EQ(taker->inventory[0], test::coal(2));
}

TEST_F(ItemEntities, DespawnWhenPickedUpOrFiveMinutesOld) {
    // The player is one block above the item and has an empty inventory, so all 3 coal fit.
    auto taker = player({5.5, 5.5, 1.5});
    auto item = drop({5.5, 5.5, 0.5}, test::coal(3));
    item->update();
    EXPECT_FALSE(world->entities.contains(item->id));
    // world->deleted records the id of each entity removed.
    EXPECT_EQ(world->deleted, (std::vector<uint64_t>{item->id}));
    EXPECT_EQ(messagesTo(item->id), 0u);  // an emptied stack sends no state

    // On a clock the test holds still: no margin against a slow machine.
    ManualClock clock(uint64_t(ItemEntity::lifetimeMs) + 60000);
    auto old = drop({20.5, 20.5, 0.5}, test::coal(1));
    // 1000 ms short of the lifetime: it stays.
    old->spawnTime = uint32_t(getTicksMs()) - ItemEntity::lifetimeMs + 1000;
    old->update();
    EXPECT_TRUE(world->entities.contains(old->id));
    // Exactly lifetimeMs old is enough to despawn.
    old->spawnTime = uint32_t(getTicksMs()) - ItemEntity::lifetimeMs;
    world->update();  // through the tick, which holds the entity while it goes
    EXPECT_FALSE(world->entities.contains(old->id));
}

TEST_F(ItemEntities, StateBytesAreReadAsFarAsTheyGo) {
    auto item = drop({1.25, -2.5, 3.75}, test::coal(5));
    item->velocity = {0.5f, -0.25f, 1.0f};
    Bytes state;
    item->serializeState(state);
    Bytes stack = serialize(test::coal(5));
    // 36 fixed bytes come before the serialized stack. Position ends at byte 24 and velocity at
    // byte 36.
    ASSERT_EQ(state.size(), 36 + stack.size());

    auto copy = std::make_shared<ItemEntity>(*world, "main:itemEntity", 99);
    // 23 bytes fall short of a whole position, so nothing is read.
    EXPECT_EQ(copy->deserializeState(state.data(), 23), 0u);
    EXPECT_EQ(copy->position, glm::dvec3(0.0));
    // At 24 bytes the position is taken, yet the call still returns 0 and velocity stays zero.
    EXPECT_EQ(copy->deserializeState(state.data(), 24), 0u);
    EXPECT_EQ(copy->position, item->position);
    EXPECT_EQ(copy->velocity, glm::vec3(0.0f));
    EXPECT_EQ(copy->deserializeState(state.data(), 36), 0u);
    EXPECT_EQ(copy->velocity, item->velocity);
    EXPECT_TRUE(copy->stack.isEmpty());
    // Only a complete state returns its full length.
    EXPECT_EQ(copy->deserializeState(state.data(), state.size()), state.size());
    EXPECT_EQ(copy->stack, test::coal(5));
    Bytes bad = state;
    // Byte 36 is the first byte of the stack's data.
    bad[36] = 'x';  // an unknown item name
    EXPECT_EQ(copy->deserializeState(bad.data(), bad.size()), 0u);
    // A state message is read the same way.
    item->position.x = 8;
    state.clear();
    item->serializeState(state);
    // onMessage fills the copy from the same bytes.
    copy->onMessage(state.data(), state.size());
    EXPECT_EQ(copy->position.x, 8.0);
}

TEST_F(ItemEntities, TheRegistryMakesKnownTypes) {
    EntityRegistry registry;
    registry.registerAllEntities();
    // With no state bytes (nullptr, 0) the registry still makes an item, with an empty stack, the
    // given id and type.
    auto empty = std::dynamic_pointer_cast<ItemEntity>(registry.createEntity(*world, "main:itemEntity", 4, nullptr, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->stack.isEmpty());
    EXPECT_EQ(empty->id, 4u);
    EXPECT_EQ(empty->type, "main:itemEntity");

    auto item = drop({1, 2, 3}, test::iron(2));
    Bytes state;
    item->serializeState(state);
    auto copy = std::dynamic_pointer_cast<ItemEntity>(
        registry.createEntity(*world, "main:itemEntity", 5, state.data(), state.size()));
    EXPECT_EQ(copy->stack, test::iron(2));

    auto somebody = std::make_shared<Player>(*world, "main:player", 6, "somebody");
    somebody->inventory[3] = test::coal(9);
    state.clear();
    somebody->serializeState(state);
    auto playerCopy = std::dynamic_pointer_cast<Player>(
        registry.createEntity(*world, "main:player", 6, state.data(), state.size()));
    ASSERT_NE(playerCopy, nullptr);
    EXPECT_EQ(playerCopy->name, "somebody");
    EXPECT_EQ(playerCopy->inventory[3], test::coal(9));
    // A type that was never registered gives nullptr.
    EXPECT_EQ(registry.createEntity(*world, "main:dragon", 7, nullptr, 0), nullptr);
}

// A chunk that is not loaded reads as air: an item on it must wait, not fall
// through ground that is only not in memory.
TEST_F(ItemEntities, WaitWhileTheChunksTheyLieInOrOnOrMoveIntoAreNotLoaded) {
    filledChunk(0, 16, 0, "main:air");  // nothing loaded below it
    struct Case {
        const char* what;
        glm::dvec3 position;
        glm::vec3 velocity;
    };
    // One case where the item's own chunk is missing, one where the chunk below is missing, and
    // one moving into a missing chunk.
    const Case cases[] = {
        {"in a chunk never loaded", {20.5, 40.5, 3.5}, {0, 0, 0}},
        {"in a loaded chunk, on one never loaded", {5.5, 20.5, 0.3}, {0, 0, 0}},
        {"falling from a loaded chunk into one never loaded", {5.5, 20.5, 0.9}, {0.1f, 0, -0.98f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = drop(c.position, test::coal(1));
        // The double position is set again because drop narrowed it to float, which would alter
        // 0.3 and 0.9.
        item->position = c.position;
        item->velocity = c.velocity;
        // Fifty ticks must leave position and velocity exactly as set.
        for (int tick = 0; tick < 50; ++tick) item->update();
        EXPECT_EQ(item->position, c.position);
        EXPECT_EQ(item->velocity, c.velocity);
        EXPECT_EQ(messagesTo(item->id), 0u) << "a waiting item sends its state";
        EXPECT_TRUE(world->entities.contains(item->id));
    }

    // Once the chunk below is there, the falling one goes on from where it waited.
    filledChunk(0, 16, -16, "main:air");
    auto item = drop({5.5, 20.5, 0.9}, test::coal(1));
    item->velocity = {0, 0, -0.98f};
    // From z 0.9 with velocity -0.98, one update crosses below 0 into the air chunk now loaded.
    item->update();
    EXPECT_LT(item->position.z, 0.0);
    EXPECT_EQ(messagesTo(item->id), 1u);
}

TEST_F(ItemEntities, WaitOnIdleChunksUntilTheyAreUsedAgain) {
    auto item = drop({5.5, 5.5, 3.5}, test::coal(1));
    world->update();  // falls, and its chunks go idle: nothing holds them
    const glm::dvec3 waiting = item->position;
    ASSERT_LT(waiting.z, 3.5);
    const size_t messages = messagesTo(item->id);
    // One hundred ticks with idle chunks: no movement and no messages.
    for (int tick = 0; tick < 100; ++tick) world->update();
    EXPECT_EQ(item->position, waiting);
    EXPECT_EQ(messagesTo(item->id), messages);

    world->getChunk(0, 0, 0, true, false);  // used again, and the ground below
    world->getChunk(0, 0, -16, true, false);
    item->update();
    EXPECT_LT(item->position.z, waiting.z);
    EXPECT_EQ(messagesTo(item->id), messages + 1);
}

TEST_F(ItemEntities, AWaitingItemStillDespawnsWhenFiveMinutesOld) {
    ManualClock clock(uint64_t(ItemEntity::lifetimeMs) + 60000);
    auto item = drop({20.5, 40.5, 3.5}, test::coal(1));  // in a chunk never loaded
    // One ms short of the lifetime, the waiting item stays even though its chunk was never loaded.
    clock.advance(ItemEntity::lifetimeMs - 1);
    item->update();
    EXPECT_TRUE(world->entities.contains(item->id));
    clock.advance(1);
    // The last ms reaches lifetimeMs, and the world tick removes it.
    world->update();
    EXPECT_FALSE(world->entities.contains(item->id));
    EXPECT_EQ(world->deleted, (std::vector<uint64_t>{item->id}));
}

TEST(ItemEntityOnAClient, DoesNothingAndCannotDespawn) {
    test::ManualWorld world;  // not a local world
    auto item = std::make_shared<ItemEntity>(world, "main:itemEntity", 1);
    item->position = {0, 0, 50};
    item->update();
    EXPECT_EQ(item->position, glm::dvec3(0, 0, 50));
    // On a world that is not local, despawn ends in a crash with this message, which expectCrash
    // checks.
    test::expectCrash([&] { item->despawn(); }, "despawn() called on the client!");
}

}  // namespace
