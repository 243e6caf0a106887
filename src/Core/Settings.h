#pragma once
// The program's configuration: "kettlebrim-client.conf" or
// "kettlebrim-server.conf" in the working directory, lines of key=value with
// "#" comments, always rewritten in the program's own layout after loading.
#include <cstdint>
#include <optional>
#include <string>

class Settings {
public:
    // The chunks kept around a player grow with the cube of the distance, and
    // the kept box is computed in 32 bits: far larger values would exhaust
    // memory or overflow.
    static constexpr int32_t minViewDistance = 1;
    static constexpr int32_t maxViewDistance = 64;
    // Every worker is a thread with its own stack.
    static constexpr int32_t maxAsyncThreads = 1024;

    int32_t viewDistance = 8;
    std::optional<int32_t> numAsyncThreads;  // unset: "auto", sized by the hardware
    int32_t maxCachedChunksK = 60;
    bool allowRegisterRequests = false;
    bool autoApproveRegisterRequests = false;
    int32_t fov = 70;
    bool validationLayers = false;

    // Reads the program's file, logs every problem, then saves the file.
    void load();
    // Validates and applies one setting; returns an error text, empty on success.
    std::string set(const std::string& key, const std::string& value);
    // Writes the whole file anew from the current values, durably, unless it
    // already holds exactly that text.
    void save() const;
    // The file's text as save() writes it.
    std::string fileText() const;

    static const char* fileName();
};

extern Settings settings;
