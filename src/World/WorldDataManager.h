#pragma once
// A world directory on disk. Reads single files (plain name first, then the
// ".gz" variant) and saves whole batches crash-safely: first the plan file
// "plan.dat" holding every file of the batch and a SHA-256 digest, written
// under a temporary name, synced and renamed, so "plan.dat" only ever names a
// complete durable plan; then the data files, made durable with one sync of
// the world's file system (files in directories that lead onto another file
// system are synced one by one); then the plan is deleted. Compressing and
// encoding a batch happen before the lock is taken, so loading jobs read on
// meanwhile. Opening a directory replays a complete plan or drops a damaged
// one, so neither a killed process nor a power cut leaves a half-written save.
//
// A save that fails (a full disk, a read-only or vanished directory) stops
// where it is and says why: a failed plan leaves the disk as it was, a failed
// data file leaves the complete plan in place, which the next save (holding
// every file of this one) replaces, or the next opening replays.
//
// Every write goes through FileOps, so tests record and fail them.
//
// Contents of 256 bytes or less are stored plain, larger ones gzip-compressed
// under the name + ".gz"; an empty content deletes both variants.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <shared_mutex>
#include <string>
#include <vector>

#include <stdexcept>

#include "Core/Serial.h"
#include "World/DataUpdatePlanner.h"

// A world directory that cannot be opened: its world file does not decode;
// its world file, dynamic state ("dynamic.dat") or dropped items ("items.dat")
// exist but cannot be read now; its dynamic state or dropped items are
// damaged and cannot be kept aside (a damaged one that can is kept aside and
// read as far as it goes); it holds world data but no world file; or it
// cannot be created or its interrupted save completed. Nothing on disk is
// changed by the refusal.
class WorldOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WorldDataManager {
public:
    static constexpr uint16_t planMagic = 0xA791;
    static constexpr size_t maxPlainSize = 256;

    // The outcome of a save. `kind` names what failed and why (ending in
    // ": " and the system's error text), the same for every save that fails
    // alike (the log says it once); `message` is the whole error line.
    struct SaveResult {
        bool ok = true;
        std::string kind;
        std::string message;
    };

    // Creates the directory (with its parents, each synced into its parent)
    // and recovers an interrupted save. Throws WorldOpenError when either fails.
    explicit WorldDataManager(std::string directory);

    // What reading a file found. Only a file read whole can be Damaged (a
    // compressed one that does not decompress whole); a file that is there
    // but cannot be opened or read now is Unreadable, and so is every file
    // while the world's folder is not the one opened (moved away, or another
    // folder in its place): a file is Missing only when neither variant is
    // there and the folder is.
    enum class ReadOutcome { Loaded, Missing, Damaged, Unreadable };
    struct ReadResult {
        ReadOutcome outcome = ReadOutcome::Missing;
        std::string reason;  // why it is Unreadable (the system's error text)
    };

    // Any thread; sees each file either before or after a save, never
    // half-written. Damaged: `out` keeps what was decoded.
    ReadResult readFile(const std::string& name, Bytes& out);
    // The same, true only for a file read whole.
    bool read(const std::string& name, Bytes& out) { return readFile(name, out).outcome == ReadOutcome::Loaded; }
    // Whether either variant of the file is on disk (also when it cannot be read).
    bool exists(const std::string& name);
    // Whether the directory is still the one opened (the same file system
    // object), not gone, moved away or replaced by another folder.
    bool isTheOpenedFolder() const;
    // Saves a batch; nothing at all for an empty one. One save at a time.
    SaveResult update(const StagedFiles& batch);
    // Moves both variants of a damaged file to a free name beside it (the name
    // + ".damaged", else + ".damaged2", ...), so that nothing written later
    // replaces it unseen (LocalWorld::keepDamagedAside says what happens when
    // it cannot). `moved` is the name moved to ("" when no variant
    // existed or the move failed, `error` saying why) and `files` the files
    // as they now lie on disk, relative to the directory ("x.damaged.gz" for
    // a compressed one; two when both variants existed). A move whose
    // directory sync failed is still a move (the failed sync logged here).
    // `before` is true when the bytes already lay there (copyAside only).
    struct Aside {
        std::string moved;
        std::vector<std::string> files;
        std::string error;
        bool before = false;
    };
    Aside setAside(const std::string& name);
    // The same, but copies the variants byte for byte and leaves the file in
    // place: for a file read once, at the opening, which the next save
    // replaces; until then a crash leaves it to be read again. The same
    // bytes are kept once: when a copy beside it ("NAME.damaged[N]", with
    // the same variants) already holds exactly these bytes, nothing is
    // written and that copy is returned (`before` true). Otherwise each
    // variant is written under a temporary name ("<variant>.copying",
    // replacing one a kill left), synced and renamed to the free name, so a
    // copy appears under its name only whole. A copy that fails is removed.
    Aside copyAside(const std::string& name);
    // Removes the copies a copyAside made (an opening refused after all);
    // one that was there before (`before`) stays.
    void removeCopy(const Aside& copy);
    // The name a copy of `variant` is written under until it is whole.
    static std::string copyingName(const std::string& variant) { return variant + ".copying"; }
    // The files of a set-aside as the log names them: "'DIR/a'", or
    // "'DIR/a' and 'DIR/b'".
    std::string quotedPaths(const Aside& aside) const;

    // Lets saves compress their large files on the worker pool too (the
    // saving thread works along). Off by default: the pool may not run.
    void setCompressionHelpers(bool enabled) { compressionHelpers = enabled; }

    // Reads and checks a plan; an empty batch means roll back. `fits`, when
    // given, also checks the batch before it is taken.
    // `report` false logs nothing (a look at a plan before it is replayed).
    static StagedFiles decodePlan(std::istream& in, const std::function<bool(const StagedFiles&)>& fits = {},
                                  bool report = true);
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
    SaveResult execPlan(std::vector<BatchFile>& files, bool helpers);
    // The files of the batch, written and made durable; `world` is the world
    // directory, opened before the first write so that its file system's
    // sync reports every write-back error of the save.
    SaveResult writeDurably(std::vector<BatchFile>& files, bool helpers, int world);
    // Writes one data file; `durable` syncs it (another file system).
    SaveResult writeDataFile(const std::string& name, const Bytes& content, const Bytes& gzip, bool durable);
    // Creates the directories of a batch's files that are missing, below the
    // world directory, and notes the directories whose entries they change.
    SaveResult makeDirectories(const std::vector<BatchFile>& files, std::vector<std::string>& changedDirectories);
    std::string pathOf(const std::string& name) const;
    // name + ".damaged", else + ".damaged2", ...: the first free for both variants.
    std::string freeAsideName(const std::string& name) const;
    // Removes what copies cut short by a kill or a power cut left under their
    // temporary names ("*.dat.copying", "*.dat.gz.copying") in the world's
    // folder, where the files copyAside keeps lie.
    void removeUnfinishedCopies();
    // A copy beside the file ("NAME.damaged[N]") whose variants are exactly
    // `plain` and `compressed` (null: not there) with the same bytes, or "".
    // Sizes are compared first: only a copy of the same size is read.
    std::string identicalAside(const std::string& name, const Bytes* plain, const Bytes* compressed) const;
    // Whether what already lies in the directory lets every file of the
    // batch be written: no name is a directory, no parent is a file.
    bool fitsOnDisk(const StagedFiles& batch) const;

    const std::string directory;
    // The directory as opened: device and inode.
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    std::shared_mutex lock;
    std::atomic<bool> compressionHelpers{false};
};
