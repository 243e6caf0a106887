#pragma once
// A world directory on disk. Reads single files (plain name first, then the
// ".gz" variant) and saves whole batches crash-safely: first the plan file
// "plan.dat" holding every file of the batch and a SHA-256 digest, made durable;
// then the data files, made durable with one filesystem-wide sync; then the
// plan is deleted. Opening a directory replays a complete plan or drops a
// damaged one, so a killed process never leaves a half-written save.
//
// Contents of 256 bytes or less are stored plain, larger ones gzip-compressed
// under the name + ".gz"; an empty content deletes both variants.
#include <cstdint>
#include <istream>
#include <shared_mutex>
#include <string>

#include "Core/Serial.h"
#include "World/DataUpdatePlanner.h"

class WorldDataManager {
public:
    static constexpr uint16_t planMagic = 0xA791;
    static constexpr size_t maxPlainSize = 256;

    // Creates the directory (with its parents) and recovers an interrupted save.
    explicit WorldDataManager(std::string directory);

    // Any thread; sees each file either before or after a save, never half-written.
    bool read(const std::string& name, Bytes& out);
    // Saves a batch; nothing at all for an empty one. One save at a time.
    void update(const StagedFiles& batch);

    // Reads and checks a plan; an empty batch means roll back.
    static StagedFiles decodePlan(std::istream& in);
    // The bytes of the plan file for a batch.
    static Bytes encodePlan(const StagedFiles& batch);

    const std::string& getDirectory() const { return directory; }

private:
    void execPlan(const StagedFiles& batch);
    std::string pathOf(const std::string& name) const;

    const std::string directory;
    std::shared_mutex lock;
};
