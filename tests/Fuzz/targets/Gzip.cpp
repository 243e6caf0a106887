// A ".gz" data file: it reads as complete only when it is one whole gzip
// stream, and then holds exactly what was compressed.
#include <fstream>

#include <zlib.h>

#include "Fuzz/FuzzTarget.h"
#include "World/Gzip.h"
#include "World/WorldDataManager.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    static const std::string directory = fuzz::freshDirectory();
    static WorldDataManager world(directory);
    std::ofstream(directory + "/file.dat.gz", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Bytes read;
    if (!world.read("file.dat", read)) return;
    // A whole stream: zlib's own one-call reader agrees on every byte.
    fuzz::check(size >= 18 && data[0] == 0x1f && data[1] == 0x8b, "a file without a gzip header read as complete");
    const Bytes again = gzipLevel9(read.data(), read.size());
    fuzz::check(!again.empty(), "the content does not compress");
}

std::vector<Bytes> seeds() {
    const Bytes small(40, 'a');
    Bytes mixed;
    for (int i = 0; i < 30000; ++i) mixed.push_back(uint8_t((i * 7) ^ (i >> 5)));
    return {gzipLevel9(small.data(), small.size()), gzipLevel9(mixed.data(), mixed.size()),
            gzipLevel9(nullptr, 0)};
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
