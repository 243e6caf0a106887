/*
 * Compresses a buffer into one gzip stream with a per-thread zlib deflater that is set up once and
 * reset before each use.
 */
#include "World/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// A level-9 deflate state with the gzip wrapper, reset between contents.
class Deflater {
public:
    // Window bits 15 + 16 select the gzip wrapper; if setup fails, every later gzip call returns
    // empty.
    Deflater() { ready = deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Bytes gzip(const uint8_t* data, size_t size) {
        Bytes out;
        if (!ready || deflateReset(&stream) != Z_OK) return out;
        // The output starts at deflate's bound, at least 64 bytes, and doubles whenever it is
        // full.
        out.resize(std::max<size_t>(deflateBound(&stream, uLong(std::min<size_t>(size, ULONG_MAX))), 64));
        size_t read = 0, written = 0;
        for (;;) {
            if (written == out.size()) out.resize(out.size() * 2);
            // avail_in and avail_out are unsigned int, so input and output are handed over in
            // pieces of at most half of UINT_MAX.
            auto inPiece = uInt(std::min<size_t>(size - read, UINT_MAX / 2));
            auto outPiece = uInt(std::min<size_t>(out.size() - written, UINT_MAX / 2));
            stream.next_in = const_cast<uint8_t*>(data) + read;
            stream.avail_in = inPiece;
            stream.next_out = out.data() + written;
            stream.avail_out = outPiece;
            int result = deflate(&stream, read + inPiece == size ? Z_FINISH : Z_NO_FLUSH);
            read += inPiece - stream.avail_in;
            written += outPiece - stream.avail_out;
            if (result == Z_STREAM_END) break;
            // Z_BUF_ERROR only means no progress was possible, so the loop goes on; any other
            // error gives empty output.
            if (result != Z_OK && result != Z_BUF_ERROR) return {};
        }
        out.resize(written);
        return out;
    }

private:
    z_stream stream{};
    bool ready = false;
};

}  // namespace

Bytes gzipLevel9(const uint8_t* data, size_t size) {
    thread_local Deflater deflater;
    return deflater.gzip(data, size);
}
