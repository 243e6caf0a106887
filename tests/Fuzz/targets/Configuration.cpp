// The configuration files of both programs, edited by hand: loading logs and
// skips what it cannot take, every value it takes lies in its range, and the
// file it writes back loads to the same settings.
#include <fstream>

#include "Core/Program.h"
#include "Core/Settings.h"
#include "Fuzz/FuzzTarget.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    if (size == 0) return;
    const ProgramKind previous = programKind;
    programKind = data[0] & 1 ? ProgramKind::Server : ProgramKind::Client;
    const Settings kept = settings;
    std::ofstream(Settings::fileName(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    settings = Settings();
    settings.load();
    fuzz::check(settings.viewDistance >= Settings::minViewDistance && settings.viewDistance <= Settings::maxViewDistance,
                "a view distance outside its range");
    fuzz::check(!settings.numAsyncThreads || (*settings.numAsyncThreads >= 1 &&
                                              *settings.numAsyncThreads <= Settings::maxAsyncThreads),
                "a thread count outside its range");
    const std::string written = settings.fileText();
    Settings loaded;
    std::swap(loaded, settings);
    settings.load();
    fuzz::check(settings.fileText() == written, "the written file loads to other settings");
    settings = kept;
    programKind = previous;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (ProgramKind kind : {ProgramKind::Client, ProgramKind::Server}) {
        const ProgramKind previous = programKind;
        programKind = kind;
        Settings s;
        s.set("viewDistance", "12");
        s.set("numAsyncThreads", "4");
        std::string text = s.fileText() + "fov=75.9\n=5\nnovalue\nvalidationLayers=ON\r\n";
        Bytes seed{uint8_t(kind == ProgramKind::Server)};
        seed.insert(seed.end(), text.begin(), text.end());
        out.push_back(seed);
        programKind = previous;
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
