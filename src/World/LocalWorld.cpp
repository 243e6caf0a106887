#include "World/LocalWorld.h"

#include <sstream>
#include <thread>

#include "Block/Block.h"
#include "Block/BlockRegistry.h"
#include "Core/Clock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/ChunkTree.h"
#include "World/Entity.h"
#include "World/NewWorld.h"
#include "World/SavedItems.h"
#include "WorldGen/WorldGenerator.h"

void SerialCodec<LocalWorld::ScheduledSignal>::encode(Bytes& out, const LocalWorld::ScheduledSignal& signal) {
    serializeInto(out, signal.x, signal.y, signal.z, signal.value);
}

uint64_t SerialCodec<LocalWorld::ScheduledSignal>::decode(const uint8_t* data, uint64_t size,
                                                           LocalWorld::ScheduledSignal& signal) {
    if (size < 16) return 0;
    return deserialize(data, size, signal.x, signal.y, signal.z, signal.value);
}

namespace {

[[noreturn]] void refuseToOpen(const std::string& message) {
    Log::error(message);
    throw WorldOpenError(message);
}

// The directory, once it is known not to hold world data without its world
// file: the seed and the block table that data was made with would be gone,
// and seed 0 with a fresh table would pass it off as another world. Checked
// before anything is changed on disk (an interrupted save is replayed later).
const std::string& withItsWorldFile(const std::string& directory) {
    if (std::string found = worldDataWithoutWorldFile(directory); !found.empty()) {
        refuseToOpen(formatString("The world '$+' holds $+ but no world file (kettlebrim.dat): the world is not "
                                  "opened, and nothing in it is changed",
                                  directory, found));
    }
    return directory;
}

}  // namespace

LocalWorld::LocalWorld(const std::string& directory)
    : seedNode(0), lastSaveEnd(uint32_t(getTicksMs())), dataManager(withItsWorldFile(directory)) {
    dataManager.setCompressionHelpers(true);
    // A file that cannot be read now is neither missing nor damaged: opening
    // the world with defaults would save them over it.
    auto readOrRefuse = [&](const char* name, Bytes& out) {
        const WorldDataManager::ReadResult read = dataManager.readFile(name, out);
        if (read.outcome == WorldDataManager::ReadOutcome::Unreadable) {
            refuseToOpen(formatString("The file '$+/$+' cannot be read: $+. The world is not opened, and nothing in "
                                      "it is changed",
                                      directory, name, read.reason));
        }
        return read.outcome;
    };
    Bytes worldFile;
    uint64_t seed = 0;
    std::vector<std::string> names;
    bool decoded = false;
    const WorldDataManager::ReadOutcome worldFileRead = readOrRefuse("kettlebrim.dat", worldFile);
    if (worldFileRead == WorldDataManager::ReadOutcome::Loaded && worldFile.size() >= 8) {
        serial::decodeOne(worldFile.data(), 8, seed);
        decoded = deserialize(worldFile.data() + 8, worldFile.size() - 8, names) != 0;
    }
    if (!decoded && worldFileRead != WorldDataManager::ReadOutcome::Missing) {
        refuseToOpen(formatString(
            "The world file of '$+' is damaged: the world is not opened, and nothing in it is changed", directory));
    }
    blockTable = std::move(names);
    seedNode = GeneratorNode(seed);

    // Read as far as it goes, also from a damaged compressed file; one that
    // does not decode whole is damaged too.
    Bytes dynamicState;
    const WorldDataManager::ReadOutcome dynamicRead = readOrRefuse("dynamic.dat", dynamicState);
    const bool dynamicWhole = decodeDynamicState(dynamicState);
    // The dropped items are read now, like the rest, and put back at the
    // first tick.
    Bytes itemsFile;
    const WorldDataManager::ReadOutcome itemsRead = readOrRefuse(savedItems::fileName, itemsFile);
    savedItemsRead = savedItems::decode(*this, itemsFile);
    using enum WorldDataManager::ReadOutcome;
    // Whatever lies there, damaged or holding no item, the next save
    // replaces it (an empty content: the file is removed).
    itemsFileOnDisk = itemsRead != Missing;
    keepDamagedWorldFilesAside(dynamicRead == Damaged || (dynamicRead == Loaded && !dynamicWhole),
                               itemsRead == Damaged || savedItemsRead.damaged);

    // Refused from here on too, the opening leaves the folder as it was.
    try {
        if (blockTable.empty()) blockTable.push_back("main:air");
        blockRegistry.assignBlockIds(blockTable);
        planner.write("kettlebrim.dat", serialize(seed, blockTable));
        idleChunkLimit = configuredIdleChunkLimit();
        chunkTree->maxLoadsInFlight = maxChunkLoadsInFlight;
        init();
        for (const Block* block : blocks) machineBlocks.push_back(blockRegistry.machineBlockOf(block));
        worldGenerator = std::make_unique<WorldGenerator>(*this);
    } catch (...) {
        withdrawOpening();
        throw;
    }
}

LocalWorld::~LocalWorld() = default;

bool LocalWorld::decodeDynamicState(const Bytes& bytes) {
    // Each value needs its bytes and, before the next one, at least one more.
    // A group that does not decode completely is kept without signals and
    // ends the reading; the groups before it stay. Whole: every value there,
    // the time within a day, a group count that is not negative and nothing
    // after the last group.
    const uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();
    if (size >= 8) serial::decodeOne(data, size, tick);
    bool whole = size >= 16;
    if (size >= 12) {
        serial::decodeOne(data + 8, size - 8, timeOfDay);
        // A damaged file may hold any number: keep the time within a day.
        whole = whole && timeOfDay >= 0 && timeOfDay < 86400;
        timeOfDay = ((timeOfDay % 86400) + 86400) % 86400;
    }
    if (size < 16) return false;
    int32_t groups = 0;
    serial::decodeOne(data + 12, size - 12, groups);
    uint64_t position = 16;
    for (int32_t g = 0; g < groups; ++g) {
        uint64_t due = 0;
        ++signalsVersion;
        if (size - position < 8) {
            signals.try_emplace(0);
            return false;
        }
        serial::decodeOne(data + position, size - position, due);
        position += 8;
        int32_t count = 0;
        if (size - position < 4) {
            signals.try_emplace(due);
            return false;
        }
        serial::decodeOne(data + position, size - position, count);
        position += 4;
        if (count < 0 || uint64_t(count) > (size - position) / 16) {
            signals.try_emplace(due);
            return false;
        }
        ++signalsVersion;
        std::vector<ScheduledSignal>& list = signals[due];
        for (int32_t i = 0; i < count; ++i) {
            ScheduledSignal signal;
            SerialCodec<ScheduledSignal>::decode(data + position, size - position, signal);
            position += 16;
            list.push_back(signal);
        }
    }
    return whole && groups >= 0 && position == size;
}

void LocalWorld::close() {
    if (closed) return;
    closed = true;
    // What changed since the last tick (a player's action between two
    // ticks) belongs in the final save too: the cells an edit marked, and
    // every machine. A window click, a switch or a screwdriver changes a
    // machine without marking its chunk: the tick's machine pass marks the
    // chunk, and no tick comes any more. A machine whose state is the one
    // staged last is not staged again.
    chunkTree->markMachinesForFlush();
    flushChunks([this](std::shared_ptr<Chunk> chunk) { flushChunk(*chunk); });
    planner.write("dynamic.dat", encodeDynamicState());
    stageItemsAndPlayers();
    std::shared_ptr<const StagedFiles> batch = planner.unpack();
    openingCopies.clear();  // the save replaces the damaged files: their copies stay
    runAsync(
        [this, batch] {
            if (beforeFinalSave) beforeFinalSave();
            // A background save still running finishes first: its batch is
            // older, and two saves must never write at once. When it fails,
            // its files join this batch.
            for (bool running = saving.load(); running; running = saving.load()) saving.wait(true);
            WorldDataManager::SaveResult result = dataManager.update(*batch);
            if (result.ok) {
                planner.saveFinished(batch);
            } else {
                planner.saveFailed(batch);
                Log::error(formatString("The final save failed: $+", result.message));
            }
            finalSaveOk.store(result.ok);
        },
        1.0f, PriorityClass::Fifo);
}

void LocalWorld::startBackgroundSave() {
    if (stagingBacklog || saving.load() || uint32_t(getTicksMs()) - lastSaveEnd <= 2000) return;
    saving.exchange(true);
    stageItemsAndPlayers();
    std::shared_ptr<const StagedFiles> batch = planner.unpack();
    openingCopies.clear();  // the save replaces the damaged files: their copies stay
    runAsync(
        [this, batch] {
            WorldDataManager::SaveResult result = dataManager.update(*batch);
            // A failed batch is pending again, for the next save at the usual interval.
            if (result.ok) {
                planner.saveFinished(batch);
            } else {
                planner.saveFailed(batch);
            }
            noteSaveResult(result);
            lastSaveEnd = uint32_t(getTicksMs());
            saving.exchange(false);
            saving.notify_all();
        },
        1.0f, PriorityClass::Fifo);
}

void LocalWorld::noteSaveResult(const WorldDataManager::SaveResult& result) {
    std::lock_guard hold(saveNewsMutex);
    const bool nothingNew = result.ok ? lastFailureKind.empty() : result.kind == lastFailureKind;
    if (nothingNew) return;
    if (result.ok) {
        Log::info("The world is saved again: everything since the failure is on disk");
        pendingNews = "The world is saved again.";
    } else {
        Log::error(result.message);
        // The players get the cause without the step and the file.
        const size_t cause = result.kind.rfind(": ");
        pendingNews = formatString("Saving the world failed: $+. It is tried again every few seconds.",
                                   cause == std::string::npos ? result.kind : result.kind.substr(cause + 2));
    }
    pendingNewsIsProblem = !result.ok;
    lastFailureKind = result.ok ? "" : result.kind;
    newsPending.store(true);
}

void LocalWorld::tellPendingSaveNews() {
    if (!newsPending.exchange(false)) return;
    std::string text;
    bool problem;
    {
        std::lock_guard hold(saveNewsMutex);
        text = pendingNews;
        problem = pendingNewsIsProblem;
    }
    tellPlayersAboutSaving(text, problem);
}

void LocalWorld::tellPlayersAboutSaving(const std::string&, bool) {}

float LocalWorld::getChunkGenRelativeDeadline(int, int, int) { return 0; }

void LocalWorld::update() {
    if (closed) return;
    if (!itemsRestored) restoreItems();
    generatorQueue.drain(*worldGenerator);
    retryFailedLoads();
    tellPendingSaveNews();

    // A copy: entities may spawn or despawn others while they update.
    std::vector<std::shared_ptr<Entity>> current;
    current.reserve(entities.size());
    for (auto& [id, entity] : entities) current.push_back(entity);
    for (const std::shared_ptr<Entity>& entity : current) entity->update();

    updateMachines();
    StagingBudget budget = stagingBudget;
    budget.start = std::chrono::steady_clock::now();
    stagingBacklog = false;
    chunkTree->flushWhile([this, &budget](std::shared_ptr<Chunk> chunk) {
        if (flushChunk(*chunk, &budget)) return true;
        stagingBacklog = true;
        return false;
    });
    cacheChunks();
    timeOfDay = static_cast<int32_t>((static_cast<int64_t>(timeOfDay) + 1) % 86400);
    ++tick;
    deliverSignals();
    planner.write("dynamic.dat", encodeDynamicState());
    startBackgroundSave();
}

void LocalWorld::deliverSignals() {
    auto due = signals.find(tick);
    if (due == signals.end()) return;
    // Taken out of the map: nothing can be sent for this tick any more (every
    // delay is at least one), and cancellations during delivery only mark.
    std::vector<ScheduledSignal> list = std::move(due->second);
    signals.erase(due);
    ++signalsVersion;
    delivering = &list;
    cancelledWhileDelivering.assign(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        if (cancelledWhileDelivering[i]) continue;
        const ScheduledSignal signal = list[i];
        std::shared_ptr<Chunk> chunk = getChunk(signal.x & ~15, signal.y & ~15, signal.z & ~15, true, false);
        if (!chunk) continue;  // outside the world: no block to receive it
        if (chunk->isLoading()) {
            signals[tick + 1].push_back(signal);
            ++signalsVersion;
            continue;
        }
        int id = chunk->at(signal.x & 15, signal.y & 15, signal.z & 15);
        getBlockById(id)->onSignal(*this, signal.x, signal.y, signal.z, signal.value);
    }
    delivering = nullptr;
    cancelledWhileDelivering.clear();
}

void LocalWorld::sendSignal(int x, int y, int z, uint32_t value, int delay) {
    if (delay < 1 || delay > maxSignalDelay) {
        std::ostringstream message;
        formatStream(message, "sendSignal() called with $+ ticks", delay);
        crash(message.str());
    }
    signals[tick + uint64_t(delay)].push_back({x, y, z, value});
    ++signalsVersion;
}

void LocalWorld::cancelSignals(int x, int y, int z) {
    auto sameCell = [&](const ScheduledSignal& s) { return s.x == x && s.y == y && s.z == z; };
    for (auto& [due, list] : signals) {
        if (std::erase_if(list, sameCell) != 0) ++signalsVersion;
    }
    if (delivering != nullptr) {
        for (size_t i = 0; i < delivering->size(); ++i) {
            if (sameCell((*delivering)[i])) cancelledWhileDelivering[i] = true;
        }
    }
}

void LocalWorld::despawnEntity(uint64_t id) { entities.erase(id); }

void LocalWorld::restoreItems() {
    itemsRestored = true;
    savedItems::restore(*this, savedItemsRead, uint32_t(getTicksMs()));
    savedItemsRead = {};
}

size_t LocalWorld::signalCount() const {
    size_t count = 0;
    for (const auto& [due, list] : signals) count += list.size();
    return count;
}

void LocalWorld::keepDamagedWorldFilesAside(bool dynamicDamaged, bool itemsDamaged) {
    // Copied: each stays in place until the next save replaces it, so a crash
    // before that save reads it again (and finds its bytes kept already).
    // Refused, as for a file that cannot be read, when it cannot be kept: the
    // world's own dynamic state and items, saved later, would replace the
    // damaged bytes.
    const std::string refused = ". The world is not opened, and nothing in it is changed";
    if (dynamicDamaged) {
        const KeptAside dynamic = keepDamagedAside(
            "dynamic.dat",
            {"file",
             formatString(". What of it decodes is used: tick $+, time of day $+, $+ signals", tick, timeOfDay,
                          signalCount()),
             refused},
            KeepBy::Copying);
        if (!dynamic.kept) throw WorldOpenError(dynamic.line);
        openingCopies.push_back(dynamic.aside);
    }
    if (!itemsDamaged) return;
    const KeptAside items = keepDamagedAside(
        savedItems::fileName,
        {"file",
         formatString(". Dropped items put back from it: $+; the rest is left out", savedItemsRead.items.size()),
         refused},
        KeepBy::Copying);
    if (!items.kept) {
        withdrawOpening();
        throw WorldOpenError(items.line);
    }
    openingCopies.push_back(items.aside);
}

void LocalWorld::withdrawOpening() {
    for (const WorldDataManager::Aside& copy : openingCopies) {
        if (copy.before) continue;
        dataManager.removeCopy(copy);
        Log::info(formatString("The copy $+ is removed: the world is not opened", dataManager.quotedPaths(copy)));
    }
    openingCopies.clear();
}

void LocalWorld::stageItemsAndPlayers() {
    // An item picked up or dropped between two stagings would otherwise be
    // saved in both places or in neither.
    stagePlayerStates();
    stageItems();
}

void LocalWorld::stageItems() {
    // A world closed before its first tick has not put the file's items back
    // yet: they go into this save with the rest.
    if (!itemsRestored) restoreItems();
    std::vector<ItemEntity*> heldDrops;
    for (const auto& [file, item] : heldStackDrops) heldDrops.push_back(item.get());
    Bytes bytes = savedItems::encode(*this, uint32_t(getTicksMs()), heldDrops);
    if (bytes.empty()) {
        if (itemsFileOnDisk) planner.clear(savedItems::fileName);
        itemsFileOnDisk = false;
        return;
    }
    planner.write(savedItems::fileName, std::move(bytes));
    itemsFileOnDisk = true;
}

std::string LocalWorld::chunkDirectory(int x, int y, int z) {
    // Not through the formatter: a tick may name a thousand chunks.
    return "chunks/x" + std::to_string(x) + "/y" + std::to_string(y) + "/z" + std::to_string(z);
}

std::string LocalWorld::machineFileName(int chunkX, int chunkY, int chunkZ, int x, int y, int z) {
    return formatString("chunks/x$+/y$+/z$+/machine_x$+_y$+_z$+.dat", chunkX, chunkY, chunkZ, x, y, z);
}

namespace {

// Grid buffers a worker makes at a time when the planner keeps none.
constexpr size_t gridBufferFill = 256;

}  // namespace

bool LocalWorld::StagingBudget::allows() {
    if (!exhausted && grids >= minGrids && (grids - minGrids) % 8 == 0) {
        exhausted = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >=
                    milliseconds;
    }
    if (exhausted) return false;
    ++grids;
    return true;
}

bool LocalWorld::flushChunk(Chunk& chunk, StagingBudget* budget) {
    if (chunk.isLoading()) return true;
    if (chunk.cellsNeedSaving && budget != nullptr && !budget->allows()) return false;
    if (chunk.cellsNeedSaving) {
        Bytes grid = planner.takeBuffer(Chunk::gridBytesSize);
        if (grid.capacity() < Chunk::gridBytesSize && !fillingGridBuffers.exchange(true)) {
            // None kept: a worker makes more, so the ticks to come write into
            // memory already present (this one pays for a fresh buffer).
            runAsync(
                [this] {
                    planner.keepBuffers(gridBufferFill, Chunk::gridBytesSize);
                    fillingGridBuffers.store(false);
                },
                0.0f, PriorityClass::Primary);
        }
        chunk.toGridBytes(grid);
        planner.write(chunkDirectory(chunk.origin.x, chunk.origin.y, chunk.origin.z) + "/grid.dat", std::move(grid));
        chunk.cellsNeedSaving = false;
    }
    // A removed machine's file has been cleared already: staging its state
    // again would bring the file back.
    Bytes state;
    for (const std::shared_ptr<Machine>& machine : chunk.machines) {
        if (machine->removed) continue;
        state.clear();
        machine->serializeState(state);
        if (state == machine->stagedState && !machine->stateFileName.empty()) continue;
        if (machine->stateFileName.empty()) {
            machine->stateFileName =
                machineFileName(chunk.origin.x, chunk.origin.y, chunk.origin.z, machine->x, machine->y, machine->z);
        }
        machine->stagedState = state;
        planner.write(machine->stateFileName, Bytes(state));
    }
    return true;
}

bool LocalWorld::mayFreeChunk(Chunk& chunk) {
    if (chunk.cellsNeedSaving) return false;
    // The planner holds a staged file until a save reports it durable (a
    // failed save hands its files on to the next one).
    if (planner.holds(chunkDirectory(chunk.origin.x, chunk.origin.y, chunk.origin.z) + "/grid.dat")) return false;
    // A machine never staged, or changed after the last flush (by a signal,
    // say), is not saved yet: the next flush stages it.
    Bytes state;
    for (const std::shared_ptr<Machine>& machine : chunk.machines) {
        if (machine->removed) continue;
        state.clear();
        machine->serializeState(state);
        if (machine->stateFileName.empty() || state != machine->stagedState) {
            chunk.markMachinesNeedSaving();
            return false;
        }
        if (planner.holds(machine->stateFileName)) return false;
    }
    return true;
}

Bytes LocalWorld::encodeDynamicState() const {
    if (encodedVersion != signalsVersion) {
        encodedSignals.clear();
        serializeInto(encodedSignals, signals);
        encodedVersion = signalsVersion;
    }
    Bytes out;
    out.reserve(12 + encodedSignals.size());
    serializeInto(out, tick, timeOfDay);
    out.insert(out.end(), encodedSignals.begin(), encodedSignals.end());
    return out;
}
