#pragma once
// The byte encoding of records and payloads: no header, no tags, no version.
//   integers and floats: little-endian, their own size; bool: one byte
//   strings: their bytes, then a zero byte
//   vectors and maps: a 32-bit element count, then the elements (maps in key order)
//   class types: through SerialCodec<T>
// Decoders return the bytes consumed, or 0 when the bytes do not hold the value.
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One specialisation per class type that has its own byte form, with
//   static void encode(Bytes& out, const T& value);
//   static uint64_t decode(const uint8_t* data, uint64_t size, T& value);
template <typename T>
struct SerialCodec;

// Takes every byte that is left of a message (decoding only, at least one byte).
struct NestedPayload {
    std::unique_ptr<uint8_t[]> data;
    uint64_t length = 0;
};

namespace serial {

template <typename T>
concept Number = (std::integral<T> || std::floating_point<T>) && !std::same_as<T, bool>;

template <typename T>
concept HasCodec = requires(Bytes& out, const T& value, const uint8_t* data, uint64_t size, T& target) {
    SerialCodec<T>::encode(out, value);
    { SerialCodec<T>::decode(data, size, target) } -> std::convertible_to<uint64_t>;
};

template <Number T>
void encodeOne(Bytes& out, T value) {
    using U = std::make_unsigned_t<std::conditional_t<std::floating_point<T>,
        std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>, T>>;
    U bits = std::bit_cast<U>(value);
    size_t at = out.size();
    out.resize(at + sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline void encodeOne(Bytes& out, bool value) { out.push_back(value ? 1 : 0); }

inline void encodeOne(Bytes& out, const std::string& value) {
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
}

template <HasCodec T>
void encodeOne(Bytes& out, const T& value) {
    SerialCodec<T>::encode(out, value);
}

template <typename T>
void encodeOne(Bytes& out, const std::vector<T>& values);
template <typename K, typename V>
void encodeOne(Bytes& out, const std::map<K, V>& values);

template <typename T>
void encodeOne(Bytes& out, const std::vector<T>& values) {
    encodeOne(out, static_cast<int32_t>(values.size()));
    for (const T& value : values) encodeOne(out, value);
}

template <typename K, typename V>
void encodeOne(Bytes& out, const std::map<K, V>& values) {
    encodeOne(out, static_cast<int32_t>(values.size()));
    for (const auto& [key, value] : values) {
        encodeOne(out, key);
        encodeOne(out, value);
    }
}

template <Number T>
uint64_t decodeOne(const uint8_t* data, uint64_t size, T& value) {
    if (size < sizeof(T)) return 0;
    using U = std::make_unsigned_t<std::conditional_t<std::floating_point<T>,
        std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>, T>>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(data[i]) << (8 * i));
    value = std::bit_cast<T>(bits);
    return sizeof(T);
}

inline uint64_t decodeOne(const uint8_t* data, uint64_t size, bool& value) {
    if (size < 1) return 0;
    value = data[0] != 0;
    return 1;
}

inline uint64_t decodeOne(const uint8_t* data, uint64_t size, std::string& value) {
    const void* end = size == 0 ? nullptr : std::memchr(data, 0, size);
    if (end == nullptr) return 0;
    uint64_t length = static_cast<const uint8_t*>(end) - data;
    value.assign(reinterpret_cast<const char*>(data), length);
    return length + 1;
}

inline uint64_t decodeOne(const uint8_t* data, uint64_t size, NestedPayload& value) {
    if (size < 1) return 0;
    value.data = std::make_unique<uint8_t[]>(size);
    std::memcpy(value.data.get(), data, size);
    value.length = size;
    return size;
}

template <HasCodec T>
uint64_t decodeOne(const uint8_t* data, uint64_t size, T& value) {
    if (size < 1) return 0;
    return SerialCodec<T>::decode(data, size, value);
}

template <typename T>
uint64_t decodeOne(const uint8_t* data, uint64_t size, std::vector<T>& values);
template <typename K, typename V>
uint64_t decodeOne(const uint8_t* data, uint64_t size, std::map<K, V>& values);

// Reads a container's element count. Every element takes at least one byte, so
// a count above the bytes that remain is refused before anything is allocated.
inline uint64_t decodeCount(const uint8_t* data, uint64_t size, int32_t& count) {
    uint64_t used = decodeOne(data, size, count);
    if (used == 0 || count < 0 || static_cast<uint64_t>(count) > size - used) return 0;
    return used;
}

template <typename T>
uint64_t decodeOne(const uint8_t* data, uint64_t size, std::vector<T>& values) {
    int32_t count = 0;
    uint64_t position = decodeCount(data, size, count);
    if (position == 0) return 0;
    std::vector<T> decoded(static_cast<size_t>(count));
    for (T& element : decoded) {
        uint64_t used = decodeOne(data + position, size - position, element);
        if (used == 0) return 0;
        position += used;
    }
    values = std::move(decoded);
    return position;
}

template <typename K, typename V>
uint64_t decodeOne(const uint8_t* data, uint64_t size, std::map<K, V>& values) {
    int32_t count = 0;
    uint64_t position = decodeCount(data, size, count);
    if (position == 0) return 0;
    std::map<K, V> decoded;
    for (int32_t i = 0; i < count; ++i) {
        K key{};
        V value{};
        uint64_t used = decodeOne(data + position, size - position, key);
        if (used == 0) return 0;
        position += used;
        used = decodeOne(data + position, size - position, value);
        if (used == 0) return 0;
        position += used;
        decoded[std::move(key)] = std::move(value);
    }
    values = std::move(decoded);
    return position;
}

inline uint64_t decodeAll(const uint8_t*, uint64_t, uint64_t position) { return position; }

template <typename T, typename... Rest>
uint64_t decodeAll(const uint8_t* data, uint64_t size, uint64_t position, T& value, Rest&... rest) {
    uint64_t used = decodeOne(data + position, size - position, value);
    if (used == 0) return 0;
    position += used;
    if constexpr (sizeof...(Rest) > 0) {
        // Every further value needs at least one byte.
        if (position >= size) return 0;
        return decodeAll(data, size, position, rest...);
    } else {
        return position;
    }
}

}  // namespace serial

template <typename... Args>
void serializeInto(Bytes& out, const Args&... args) {
    (serial::encodeOne(out, args), ...);
}

template <typename... Args>
Bytes serialize(const Args&... args) {
    Bytes out;
    serializeInto(out, args...);
    return out;
}

template <typename... Args>
uint64_t deserialize(const uint8_t* data, uint64_t size, Args&... args) {
    if (data == nullptr || size == 0) return 0;
    return serial::decodeAll(data, size, 0, args...);
}
