#pragma once
// A world directory on disk. Reads single files (plain name first, then the
// ".gz" variant) and saves whole batches crash-safely: first the plan file
// "plan.dat" holding every file of the batch and a SHA-256 digest, made durable;
// then the data files, made durable with one filesystem-wide sync; then the
// plan is deleted. Compressing and encoding a batch happen before the lock is
// taken, so loading jobs read on meanwhile. Opening a directory replays a complete plan or drops a
// damaged one, so a killed process never leaves a half-written save.
//
// Contents of 256 bytes or less are stored plain, larger ones gzip-compressed
// under the name + ".gz"; an empty content deletes both variants.
#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <shared_mutex>
#include <string>
#include <vector>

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
    // Whether either variant of the file is on disk (also when it cannot be read).
    bool exists(const std::string& name);
    // Saves a batch; nothing at all for an empty one. One save at a time.
    void update(const StagedFiles& batch);
    // Moves both variants of a damaged file to a free name beside it (the name
    // + ".damaged", else + ".damaged2", ...), so that nothing written later
    // replaces it unseen. Returns the new name, or "" when no variant existed.
    std::string setAside(const std::string& name);

    // Lets saves compress their large files on the worker pool too (the
    // saving thread works along). Off by default: the pool may not run.
    void setCompressionHelpers(bool enabled) { compressionHelpers = enabled; }

    // Reads and checks a plan; an empty batch means roll back. `fits`, when
    // given, also checks the batch before it is taken.
    static StagedFiles decodePlan(std::istream& in, const std::function<bool(const StagedFiles&)>& fits = {});
    // Whether every file of the batch can be written beside the others: no
    // name is also a directory of another (or of its ".gz" variant), no
    // directory is named like one of the world's files ("*.dat"), and no
    // file takes the place of one of the world's directories.
    static bool namesFitTogether(const StagedFiles& batch);
    // The bytes of the plan file for a batch.
    static Bytes encodePlan(const StagedFiles& batch);

    const std::string& getDirectory() const { return directory; }

private:
    // A file of a batch with its gzip stream (large contents only, once compressed).
    struct BatchFile {
        const std::string* name;
        const Bytes* content;
        Bytes gzip;
    };
    static std::vector<BatchFile> listFiles(const StagedFiles& batch);
    static void compress(BatchFile& file);
    // Writes every file of the batch (large ones from their gzip streams),
    // makes them durable and deletes the plan.
    void execPlan(std::vector<BatchFile>& files, bool helpers);
    void writeDataFile(const std::string& name, const Bytes& content, const Bytes& gzip);
    std::string pathOf(const std::string& name) const;
    // Whether what already lies in the directory lets every file of the
    // batch be written: no name is a directory, no parent is a file.
    bool fitsOnDisk(const StagedFiles& batch) const;

    const std::string directory;
    std::shared_mutex lock;
    std::atomic<bool> compressionHelpers{false};
};
