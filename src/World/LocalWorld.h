#pragma once
// The world that simulates: the single player's world in the client and the
// server's world. It ticks every 16 ms on the main thread (generator jobs,
// entities, machines, chunk flush, chunk cache, time of day, block signals,
// dynamic state), and every change of a loaded cell goes through setBlockAt
// or setBlockMeta, which keep the chunk's flags, face planes, saving marks,
// machines and signals in step and tell the neighbours.
//
// Everything here runs on the thread that ticks the world, except
// allocEntityId (atomic) and the chunk-loading jobs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "Core/CommandQueue.h"
#include "Item/ItemStack.h"
#include "World/DataUpdatePlanner.h"
#include "World/GeneratorNode.h"
#include "World/SavedItems.h"
#include "World/World.h"
#include "World/WorldDataManager.h"

class IMachineBlock;
class Machine;
class WorldGenerator;

class LocalWorld : public World {
public:
    // A block signal: Block::onSignal of the cell with `value`, due at a tick.
    // 16 bytes in "dynamic.dat".
    struct ScheduledSignal {
        int32_t x = 0, y = 0, z = 0;
        uint32_t value = 0;
        bool operator==(const ScheduledSignal&) const = default;
    };
    using SignalMap = std::map<uint64_t, std::vector<ScheduledSignal>>;

    static constexpr int maxSignalDelay = 604800;  // seven days of ticks
    // Chunks the players' surroundings may have loading at once: beyond it,
    // what they still want waits as coordinates (a few seconds of work for
    // the worker pool, 27 MB of chunks).
    static constexpr size_t maxChunkLoadsInFlight = 1024;

    // Opens the world directory (creating it when missing): the world file
    // gives the seed and block-name table (a missing one: seed 0, "main:air"
    // and every registered block), the dynamic state gives tick, time of day
    // and signals, "items.dat" the dropped items (put back at the first
    // tick). The extended world file is staged for the first save.
    // Throws WorldOpenError, with nothing on disk changed, when the world
    // file exists but does not decode, when one of these three files cannot
    // be read, or when a damaged "dynamic.dat" or "items.dat" cannot be kept
    // aside (keepDamagedAside); one that can is kept aside (copied once:
    // bytes kept by an earlier opening are not copied again), what of it
    // decodes is used, and the next save replaces it. An opening refused
    // after the copies were made (for any reason, here or by a derived
    // world) removes them again (withdrawOpening).
    explicit LocalWorld(const std::string& directory);
    // Saves nothing: close() must have been called and the world be idle.
    ~LocalWorld() override;
    // The opening is refused after all, by whoever opened the world (a
    // player file that cannot be read, a server that cannot serve): the
    // copies of damaged files it made are removed, so that the folder is as
    // it was (a copy that lay there before stays). Nothing once a save has
    // begun: that save replaces the damaged files, and their copies stay.
    // Before the first tick only.
    void withdrawOpening();

    // One tick; nothing once the world is closed.
    void update() override;
    // Hands everything staged (with the chunks edited since the last tick) to
    // a final save, which starts after any running save. Later calls do nothing.
    void close() override;
    // Whether the final save wrote everything (else the disk holds the last
    // complete save, and the error is logged). Valid once close() was called
    // and the world is no longer busy.
    bool finalSaveSucceeded() const { return finalSaveOk.load(); }
    // Test hook: when set, the final save calls it on its worker thread
    // before it writes anything (a test holds the save there). Set it before
    // any world is made.
    static inline std::function<void()> beforeFinalSave;
    bool isLocal() override { return true; }
    void beginChunkLoad(std::shared_ptr<Chunk> chunk) override;
    // Once everything of the chunk is durable on disk: nothing left to
    // stage, and the save holding what was staged last has finished.
    bool mayFreeChunk(Chunk& chunk) override;
    void onPlayerUpdateBegins(Player& player) override;
    void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) override;
    // Priority of loading the chunk at that origin; 0 here.
    virtual float getChunkGenRelativeDeadline(int x, int y, int z);

    // Signals.
    void sendSignal(int x, int y, int z, uint32_t value, int delay);
    void cancelSignals(int x, int y, int z);

    // Cell edits. Edits of absent or loading chunks are dropped; the result
    // tells whether the cell was written.
    bool setBlockAt(int x, int y, int z, int id, uint8_t meta, bool notify);
    bool setBlockAt(int x, int y, int z, const std::string& name, uint8_t meta, bool notify);
    bool setBlockMeta(int x, int y, int z, uint8_t meta, bool notify);
    // Replaces the block by air and drops its harvest as item entities;
    // false, with nothing dropped, when the edit is refused (its chunk is
    // absent or still loading).
    bool breakBlock(int x, int y, int z);
    void notifyNeighborsOf(int x, int y, int z);
    void notifyAboutNeighbor(int x, int y, int z, int side);

    // Machines.
    // The machine interface of the block with this world id, or null (also
    // for ids outside the table): what loading jobs ask of every cell.
    const IMachineBlock* machineBlockById(int id) const {
        return uint32_t(id) < machineBlocks.size() ? machineBlocks[size_t(uint32_t(id))] : nullptr;
    }
    std::shared_ptr<Machine> getMachine(int x, int y, int z);
    // How long a chunk whose files could not be read waits before its load
    // is tried again, and how long at least between two tries when it is
    // asked for (a request tries again at once after that). A chunk that
    // waits (Chunk::stallLoading) holds no slot among the loads in flight;
    // a try takes one while it runs, and tries start only while fewer than
    // half of maxChunkLoadsInFlight run, so that chunks never tried go on
    // loading beside them.
    std::chrono::milliseconds loadRetryDelay{1000};
    std::chrono::milliseconds loadRetryGap{100};
    // Chunks waiting for their load to be tried again.
    size_t failedLoadCount() const { return failedLoads.size(); }
    void onLoadingChunkAsked(const std::shared_ptr<Chunk>& chunk) override;
    void deleteMachineState(int x, int y, int z);

    // Entities and seeds.
    uint64_t allocEntityId() { return nextEntityId.fetch_add(1); }
    void despawnEntity(uint64_t id);
    // A dropped item entity with the stack, at rest at the point.
    void dropStack(float x, float y, float z, ItemStack stack);
    GeneratorNode getWorldGeneratorNode() const { return seedNode(0); }

    // How many chunk grids a tick stages: at least minGrids, then more while
    // the flush has run for less than `milliseconds`. The flush stops at the
    // first chunk beyond the budget, the rest keep their marks for the next
    // tick, and no background save starts until a flush has staged every
    // marked chunk: each save then holds the world as it was at one tick.
    struct StagingBudget {
        int minGrids = 8;
        double milliseconds = 1.0;

        // True when one more grid may be staged now (and counts it).
        bool allows();

        int grids = 0;
        bool exhausted = false;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };

    // Stages the chunk's grid when its cells changed since it was last
    // staged, and the files of its machines whose state changed since;
    // nothing while it loads. False, with nothing staged, when the budget
    // allows no more grids and the chunk's cells changed: the flush stops
    // there, and the chunk keeps its mark for the next.
    bool flushChunk(Chunk& chunk, StagingBudget* budget = nullptr);
    // The content of "dynamic.dat": tick, time of day, signal groups.
    Bytes encodeDynamicState() const;
    // Reads "dynamic.dat" as far as it goes (see the .cpp for the rules);
    // true when it decoded whole, as a save writes it.
    bool decodeDynamicState(const Bytes& bytes);

    // A player's state in a file of the world: the staged content, else the
    // one being saved, else the one on disk. A file that exists but does not
    // decode is kept aside (keepDamagedAside) and reported Damaged; the
    // caller then starts the player with its defaults. One that cannot be
    // read now, or is damaged and cannot be kept aside, is Unreadable, logged
    // once per kind of failure: the player must not start anew over it.
    enum class PlayerFileState { Missing, Loaded, Damaged, Unreadable };
    PlayerFileState loadPlayerState(const std::string& fileName, Player& player);
    // What reading one of the world's files came to.
    enum class FileRead {
        Loaded,      // `out` holds the content
        Missing,     // never saved (or deleted)
        Damaged,     // read whole but did not decode: set aside, logged
        Unreadable,  // not readable now: nothing may be made in its place
    };
    // A chunk's file (grid or machine state): the staged content, else the
    // one being saved, else the one on disk. A file on disk that does not
    // decompress, whose length is not `requiredSize` (0: any) or that
    // `decodes` (when given) refuses is kept aside (keepDamagedAside),
    // `instead` saying what happens in its place. A file that cannot be read,
    // or is damaged and cannot be kept aside, is Unreadable and logged once
    // per file and kind of failure.
    FileRead readChunkFile(const std::string& name, Bytes& out, size_t requiredSize, const char* instead,
                           const std::function<bool(const Bytes&)>& decodes = {});

    // What the log says of a damaged file, after its name and where it went.
    struct DamageReport {
        const char* kind = "file";  // "The file '...'", "The player file '...'"
        std::string kept;           // once kept aside: what happens in its place
        std::string notKept;        // when it cannot be: what happens instead
    };
    struct KeptAside {
        bool kept = false;
        WorldDataManager::Aside aside;  // where it lies now, when kept
        std::string line;               // the line logged (or logged before)
    };
    // How the damaged bytes are kept: moved off their name (a file read
    // whenever its chunk or player comes, which must then read as missing),
    // or copied (a file read once, at the opening, which the next save
    // replaces; a crash before it leaves the file to be read again).
    enum class KeepBy { Moving, Copying };
    // The one way a file of the world that is read whole but does not decode
    // is handled, whatever its kind: its bytes are kept beside under a free
    // name (WorldDataManager::setAside or copyAside), so that nothing saved
    // in its place replaces them unseen, and the log names the file and
    // where the bytes now lie on disk:
    // "The <kind> '<path>' is damaged; it is kept as '<path of the copy>'<kept>"
    // ("it is already kept as" when a copy of the same bytes lay there).
    // When they cannot be kept (a folder that cannot be written), nothing is
    // left beside, the failure is logged once per file and cause ("... is
    // damaged and cannot be kept aside: <why><notKept>"), and the caller must
    // make nothing that a save would write over the file: it handles it as
    // one that cannot be read.
    KeptAside keepDamagedAside(const std::string& name, const DamageReport& report, KeepBy how = KeepBy::Moving);
    // Stages the player's state bytes as the file's next content, the held
    // stack as closing the player's window would leave it.
    void stagePlayerState(const std::string& fileName, Player& player);

    static std::string chunkDirectory(int x, int y, int z);
    static std::string machineFileName(int chunkX, int chunkY, int chunkZ, int x, int y, int z);

    std::unique_ptr<WorldGenerator> worldGenerator;
    std::atomic<uint64_t> nextEntityId{1};
    CommandQueue<WorldGenerator> generatorQueue;
    GeneratorNode seedNode;
    uint64_t tick = 0;
    // Change only through sendSignal and cancelSignals (the encoded dynamic
    // state is kept between changes).
    SignalMap signals;
    std::atomic<bool> saving{false};
    uint32_t lastSaveEnd = 0;  // written by the save job before it clears `saving`
    WorldDataManager dataManager;
    DataUpdatePlanner planner;
    // Each tick's flush starts from this budget (tests make it small).
    StagingBudget stagingBudget;

protected:
    // A line for the players about saving: a save failed (`problem`), or
    // saves work again. Called on the tick thread; nothing here.
    virtual void tellPlayersAboutSaving(const std::string& text, bool problem);
    // Stages the state of every player in the world; called together with
    // the dropped items as a save begins, so that a save holds the ground
    // and every inventory as they were at one moment.
    virtual void stagePlayerStates() {}

private:
    // The dropped items of the world's file "items.dat", read at the
    // opening, come back at the first tick (after the concrete world has
    // made its own entities), and every save writes them as they are then
    // (World/SavedItems.h).
    void restoreItems();
    // At the opening: damaged "dynamic.dat" and "items.dat" kept aside (what
    // decoded of them is used), else the opening refused with nothing moved.
    void keepDamagedWorldFilesAside(bool dynamicDamaged, bool itemsDamaged);
    size_t signalCount() const;
    void stageItems();
    // What moves between the ground and the inventories, staged at once.
    void stageItemsAndPlayers();
    // A machine's state as the chunk's load read it, on its worker.
    struct LoadedMachineState {
        Bytes state;
    };
    // The load job: the grid (else generation), then the machine files, so
    // that a file that cannot be read leaves the whole chunk loading.
    void loadChunk(const std::shared_ptr<Chunk>& chunk);
    // The saved state of the machine of `block` at x, y, z: staged, else from
    // its file. A file that does not decode whole for that machine is
    // damaged: kept aside (Damaged, `out` empty: the machine starts anew),
    // or, when it cannot be, Unreadable like a file that cannot be read.
    FileRead readMachineState(int chunkX, int chunkY, int chunkZ, int x, int y, int z, const IMachineBlock& block,
                              LoadedMachineState& out);
    // Makes the machine of a cell; `loaded` is its state as the chunk's load
    // read it (else its file is read here, and no machine is made while it
    // cannot be read or is damaged and cannot be kept aside).
    std::shared_ptr<Machine> makeMachine(int x, int y, int z, const LoadedMachineState* loaded);
    // On the tick thread: the chunk stays loading, stalled, and is tried
    // again later.
    void noteFailedLoad(const std::shared_ptr<Chunk>& chunk);
    void retryFailedLoads();
    // Starts another load of a stalled chunk unless too many loads run;
    // false when it did not.
    bool retryLoad(const std::shared_ptr<Chunk>& chunk);
    // How many more tries may start now.
    size_t retryRoom() const;
    // Logs a read failure once per file and kind; false when it was logged before.
    bool firstReadFailure(const std::string& name, const std::string& kind);
    // A file read again after failures: forgets them (and says so).
    void readRecovered(const std::string& name);

    struct FailedLoad {
        std::chrono::steady_clock::time_point failedAt;
        // When the timer looks at it next.
        std::chrono::steady_clock::time_point due;
    };
    struct OriginHash {
        size_t operator()(const glm::ivec3& origin) const {
            return size_t((uint64_t(uint32_t(origin.x)) * 0x9E3779B97F4A7C15ull) ^
                          (uint64_t(uint32_t(origin.y)) * 0xC2B2AE3D27D4EB4Full) ^
                          (uint64_t(uint32_t(origin.z)) * 0x165667B19E3779F9ull));
        }
    };
    // By chunk origin, owning nothing: a stalled chunk may be freed while it
    // waits (its entry goes when the timer finds it gone). Tick thread only
    // (loading jobs hand their failures over through the generator queue).
    std::unordered_map<glm::ivec3, FailedLoad, OriginHash> failedLoads;
    std::mutex readFailuresMutex;
    // The kinds of read failure logged for each file.
    std::unordered_map<std::string, std::vector<std::string>> readFailures;

    void deliverSignals();
    void startBackgroundSave();
    // On the save's worker: logs a failure once per kind (and the recovery),
    // and leaves a line for the players for the next tick.
    void noteSaveResult(const WorldDataManager::SaveResult& result);
    void tellPendingSaveNews();

    std::mutex saveNewsMutex;
    std::string lastFailureKind;  // empty while saves succeed
    std::string pendingNews;      // for the players, at the next tick
    bool pendingNewsIsProblem = false;
    std::atomic<bool> newsPending{false};
    std::atomic<bool> finalSaveOk{true};

    bool closed = false;  // set by close(); the world no longer ticks
    bool itemsRestored = false;
    // Whether "items.dat" may lie on disk (read there, damaged or not, or
    // staged with items since): a save with no item removes it then.
    bool itemsFileOnDisk = false;
    // The copies of damaged files this opening made (keepDamagedWorldFilesAside),
    // until a save begins.
    std::vector<WorldDataManager::Aside> openingCopies;
    // By player file: what of a held stack would not fit into the inventory
    // as that file was last staged, saved as dropped where the player stood
    // (it is in no live inventory and on no live ground).
    std::map<std::string, std::shared_ptr<ItemEntity>> heldStackDrops;
    // "items.dat" as the world's opening read it, until the first tick.
    savedItems::Decoded savedItemsRead;
    // The last flush left chunks for later ticks: no save starts meanwhile.
    bool stagingBacklog = false;
    // By world id: each block's machine interface, or null.
    std::vector<const IMachineBlock*> machineBlocks;
    // A worker is making grid buffers for the planner to keep.
    std::atomic<bool> fillingGridBuffers{false};

    // The list being delivered, and which of its signals were cancelled
    // meanwhile: a handler may cancel signals of later cells.
    std::vector<ScheduledSignal>* delivering = nullptr;
    std::vector<bool> cancelledWhileDelivering;

    // The encoded signal groups of the last dynamic state, reused while the
    // signals stay as they were: an idle world re-stages the dynamic state
    // every tick, and encoding thousands of signals each time would dominate
    // its tick.
    mutable Bytes encodedSignals;
    mutable uint64_t encodedVersion = ~uint64_t(0);
    uint64_t signalsVersion = 0;  // counts the changes of `signals`
};

template <>
struct SerialCodec<LocalWorld::ScheduledSignal> {
    static void encode(Bytes& out, const LocalWorld::ScheduledSignal& signal);
    static uint64_t decode(const uint8_t* data, uint64_t size, LocalWorld::ScheduledSignal& signal);
};
