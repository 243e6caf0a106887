#pragma once
// Fuzz targets: every file under targets/ feeds bytes from outside (a file, a
// peer, a typed text) to one of the game's decoders and checks what comes out.
// Each file is built two ways:
//  - with -DKB_FUZZ=ON, as its own libFuzzer program under AddressSanitizer
//    and UndefinedBehaviorSanitizer (scripts/fuzz.sh builds and runs them);
//  - always, into this folder's test program, which runs every target on its
//    seeds and on the inputs kept under regressions/<name>/.
// A target declares itself with KB_FUZZ_TARGET(run, seeds), named after its
// file (its program is fuzz_<name>, its kept inputs regressions/<name>/): `run`
// decodes one input (and must stop the program on a wrong result, through
// fuzz::check); `seeds` gives inputs made by the game's own encoders.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Serial.h"

namespace fuzz {

using Run = void (*)(const uint8_t* data, size_t size);
using Seeds = std::vector<Bytes> (*)();

struct Target {
    std::string name;  // the file's name without ".cpp"
    Run run;
    Seeds seeds;
};

// Every target of this program.
std::vector<Target>& targets();
// "SavePlan" for ".../targets/SavePlan.cpp".
std::string nameOf(const char* file);

struct Registration {
    explicit Registration(const Target& target) { targets().push_back(target); }
};

// Once per program, a scratch directory becomes the working directory and the
// worker pool is started; the game's registries are filled for the program
// (for the test in the test program, which empties them after every test).
void setUp();
// A new empty directory inside the scratch directory, for one input.
std::string freshDirectory();
// freshDirectory with a world file (seed 0, no block table) in it: a world's
// other files are read only beside one.
std::string freshWorldDirectory();
// Removes a directory made by freshDirectory.
void removeDirectory(const std::string& path);
// A finding: stops the program with the message when `ok` is false.
void check(bool ok, const char* what);
// The libFuzzer set-up of a target program; with KB_FUZZ_SEEDS=<dir> in the
// environment it writes the target's seeds there and exits.
int initialize(const Target& target);

// Reads the input front to back; reads past its end give zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return position < size ? data[position++] : 0; }
    // The next `count` bytes, or all that is left.
    Bytes take(size_t count) {
        count = std::min(count, size - position);
        Bytes out(data + position, data + position + count);
        position += count;
        return out;
    }
    bool done() const { return position >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

}  // namespace fuzz

#ifdef KB_FUZZ_ENTRY
#define KB_FUZZ_TARGET(run, seeds)                                                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                             \
        return fuzz::initialize({fuzz::nameOf(__FILE__), run, seeds});                               \
    }                                                                                                \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                     \
        run(data, size);                                                                           \
        return 0;                                                                                  \
    }
#else
#define KB_FUZZ_TARGET(run, seeds) \
    static const fuzz::Registration fuzzRegistration{{fuzz::nameOf(__FILE__), run, seeds}};
#endif
