#pragma once
// gzip level 9 in memory, as the ".gz" data files of a world hold it.
#include <cstddef>
#include <cstdint>

#include "Core/Serial.h"

// One complete gzip stream of the bytes; empty when zlib fails. Each thread
// keeps its own compressor, since setting one up costs more than compressing a
// small file.
Bytes gzipLevel9(const uint8_t* data, size_t size);
