// Dropped items are kept over a restart in "items.dat": they come back where
// they lay, moving as they moved, with the rest of their five minutes.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "LocalWorldFixture.h"
#include "World/ItemEntity.h"
#include "World/SavedItems.h"

namespace {

class SavedItems : public test::LocalWorldFixture {
protected:
    std::shared_ptr<ItemEntity> drop(glm::dvec3 position, glm::vec3 velocity, ItemStack stack) {
        uint64_t id = world->allocEntityId();
        auto item = std::make_shared<ItemEntity>(*world, id, 0.0f, 0.0f, 0.0f, std::move(stack));
        item->position = position;
        item->velocity = velocity;
        world->entities[id] = item;
        return item;
    }
    std::vector<std::shared_ptr<ItemEntity>> items() {
        std::vector<std::shared_ptr<ItemEntity>> found;
        for (auto& [id, entity] : world->entities) {
            if (auto item = std::dynamic_pointer_cast<ItemEntity>(entity)) found.push_back(item);
        }
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a->id < b->id; });
        return found;
    }
    // Closes the world with its final save and opens it again.
    void restart() {
        world->close();
        test::waitIdle(*world);
        ASSERT_TRUE(world->finalSaveSucceeded());
        close();
        open();
    }
    std::filesystem::path file(const std::string& name) { return dir.path() / "world" / name; }
    bool onDisk(const std::string& name) {
        return std::filesystem::exists(file(name)) || std::filesystem::exists(file(name + ".gz"));
    }
    // Opens a new world on a file of these bytes.
    void openOn(const Bytes& bytes) {
        close();
        std::filesystem::remove_all(dir.path() / "world");
        std::filesystem::create_directories(dir.path() / "world");
        // Beside its world file: "items.dat" alone is refused.
        const Bytes worldFile = serialize(uint64_t(0), std::vector<std::string>{});
        std::ofstream(file("kettlebrim.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(worldFile.data()), std::streamsize(worldFile.size()));
        std::ofstream(file(savedItems::fileName), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        open();
        world->update();
    }
};

// One record of the file: age, position, velocity, stack.
Bytes record(uint32_t age, glm::dvec3 p, glm::vec3 v, const ItemStack& stack) {
    Bytes bytes = serialize(age, p.x, p.y, p.z, v.x, v.y, v.z, stack);
    Bytes out = serialize(int32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes fileOf(int32_t count, std::initializer_list<Bytes> records) {
    Bytes out = serialize(count);
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST_F(SavedItems, ComeBackWhereTheyLayMovingAsTheyMovedWithTheRestOfTheirTime) {
    ManualClock clock(1000000);
    world->update();  // the first tick puts back the file's items: none
    EXPECT_FALSE(onDisk(savedItems::fileName));
    // One lying on the ground, one falling where no chunk is loaded.
    drop({5.5, 5.5, 0.25}, {0, 0, 0}, test::coal(3));
    drop({20.5, -40.5, 100.125}, {0.25f, 0, -0.5f}, test::iron(7));
    clock.advance(2000);
    restart();
    EXPECT_TRUE(onDisk(savedItems::fileName));
    clock.advance(60000);  // the time the world was closed does not count
    world->update();

    auto back = items();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->position, glm::dvec3(5.5, 5.5, 0.25));
    EXPECT_EQ(back[0]->velocity, glm::vec3(0.0f));
    EXPECT_EQ(back[0]->stack, test::coal(3));
    EXPECT_EQ(back[1]->position, glm::dvec3(20.5, -40.5, 100.125));
    EXPECT_EQ(back[1]->velocity, glm::vec3(0.25f, 0, -0.5f));
    EXPECT_EQ(back[1]->stack, test::iron(7));
    for (auto& item : back) EXPECT_EQ(item->age(uint32_t(getTicksMs())), 2000u);
    EXPECT_EQ(world->created, (std::vector<uint64_t>{back[0]->id, back[1]->id})) << "not announced to the clients";

    // Gone from the world, gone from the file.
    for (auto& item : back) item->despawn();
    restart();
    EXPECT_FALSE(onDisk(savedItems::fileName));
    world->update();
    EXPECT_TRUE(items().empty());
}

TEST_F(SavedItems, AWorldClosedBeforeItsFirstTickKeepsThemAndWhatWasDroppedMeanwhile) {
    world->update();
    drop({5.5, 5.5, 0.25}, {0, 0, 0}, test::coal(3));
    restart();
    drop({-3.5, 2.5, 7.75}, {0, 0, 0}, test::iron(2));  // before the first tick
    restart();
    world->update();
    std::vector<ItemStack> stacks;
    for (auto& item : items()) stacks.push_back(item->stack);
    EXPECT_EQ(stacks, (std::vector<ItemStack>{test::iron(2), test::coal(3)}));  // in the order of their ids
}

// What does not decode is left out; the rest comes back, and a damaged file
// is kept beside for a look.
TEST_F(SavedItems, AreReadAsFarAsTheyGoAndADamagedFileIsKeptBeside) {
    const Bytes good = record(1000, {5.5, 5.5, 0.25}, {0, 0, 0}, test::coal(3));
    const Bytes other = record(0, {-3.5, 2.5, 7.75}, {0, 0, -0.5f}, test::iron(2));
    Bytes unknownItem = record(0, {1.5, 1.5, 1.5}, {0, 0, 0}, test::coal(1));
    unknownItem[4 + 4 + 36] = 'x';
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Bytes bytes;
        size_t back;  // the records of `good` and `other` put back
        bool damaged;
    };
    const Case cases[] = {
        {"whole", fileOf(2, {good, other}), 2, false},
        {"five minutes old", fileOf(2, {record(ItemEntity::lifetimeMs, {1, 1, 1}, {}, test::coal(1)), good}), 1,
         false},
        {"ends inside a record", fileOf(2, {good, Bytes(other.begin(), other.end() - 3)}), 1, true},
        {"more records counted than there are", fileOf(3, {good, other}), 2, true},
        {"an unknown item", fileOf(3, {good, unknownItem, other}), 2, true},
        {"an empty stack", fileOf(2, {record(0, {1, 1, 1}, {}, ItemStack()), good}), 1, true},
        {"not a number", fileOf(2, {record(0, {nan, 1, 1}, {}, test::coal(1)), other}), 1, true},
        {"outside the world", fileOf(2, {good, record(0, {1, 1, -1e12}, {}, test::coal(1))}), 1, true},
        {"a record longer than the file", fileOf(1, {serialize(int32_t(1 << 30))}), 0, true},
        {"a negative count", serialize(int32_t(-1)), 0, true},
        {"too short for a count", Bytes{1, 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openOn(c.bytes);
        EXPECT_EQ(items().size(), c.back);
        for (auto& item : items()) {
            EXPECT_TRUE(item->stack == test::coal(3) || item->stack == test::iron(2));
            EXPECT_TRUE(item->position == glm::dvec3(5.5, 5.5, 0.25) || item->position == glm::dvec3(-3.5, 2.5, 7.75));
        }
        EXPECT_EQ(onDisk("items.dat.damaged"), c.damaged);
    }
}

// Records after the counted ones (a count too small) would be dropped and
// written over by the next save: such a file is damaged, kept beside byte
// for byte, and the counted records are put back.
TEST_F(SavedItems, AFileWithBytesAfterItsCountedRecordsIsDamagedAndKeptBeside) {
    const Bytes good = record(1000, {5.5, 5.5, 0.25}, {0, 0, 0}, test::coal(3));
    const Bytes other = record(0, {-3.5, 2.5, 7.75}, {0, 0, -0.5f}, test::iron(2));
    Bytes strayByte = fileOf(2, {good, other});
    strayByte.push_back(0);
    struct Case {
        const char* what;
        Bytes bytes;
        size_t back;
    };
    const Case cases[] = {
        {"two records counted as one", fileOf(1, {good, other}), 1},
        {"a byte after the last record", strayByte, 2},
        {"records counted as none", fileOf(0, {good}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openOn(c.bytes);
        ASSERT_EQ(items().size(), c.back);
        if (c.back > 0) {
            EXPECT_EQ(items()[0]->stack, test::coal(3));
        }
        ASSERT_TRUE(onDisk("items.dat.damaged"));
        std::ifstream kept(file("items.dat.damaged"), std::ios::binary);
        const Bytes keptBytes{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
        EXPECT_EQ(keptBytes, c.bytes);
    }
}

}  // namespace
