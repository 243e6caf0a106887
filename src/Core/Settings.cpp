/*
 * Reads, checks and writes the program's key=value configuration into the one global settings
 * object. load() splits each line at its first '=' and passes the key and value to set(). set()
 * sends each known key to setInt or setWord, which parse, raise and range-check the value and
 * return any error as text for load() to log. After reading, load() always calls save(), which
 * rebuilds the whole file from fileText() and writes it only when that text differs from the file.
 * Unknown keys, bad lines and the user's own comments therefore vanish, and settings this program
 * kind does not write (fov on a server, for example) are applied in memory but dropped from the
 * file.
 */
#include "Core/Settings.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Core/DurableFile.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/Program.h"

// The one instance that load() fills and that other code reads, for example initAsync for
// numAsyncThreads; until load() runs it holds the in-class defaults.
Settings settings;

namespace {

// Decimal the way stoi reads it: leading blanks, a sign, at least one digit,
// anything after the digits ignored. Throws with the reason "stoi".
int32_t parseInt(const std::string& value) {
    try {
        size_t used = 0;
        return std::stoi(value, &used, 10);
    } catch (const std::exception&) {
        // No digits (invalid_argument) and a number beyond int (out_of_range) both become this one
        // reason, so "abc" and "99999999999" are reported alike.
        throw std::runtime_error("stoi");
    }
}

// Numbers below `raisedTo` are raised to it; numbers outside minimum..maximum
// are refused (the reason names the range).
std::string setInt(const char* key, const std::string& value, int32_t& field, int32_t raisedTo,
                   int32_t minimum = INT32_MIN, int32_t maximum = INT32_MAX) {
    try {
        // The raise comes before the range check. With raisedTo 1 and range 1..1024, "-5" becomes
        // 1 and is kept, while "2000" is refused. On any refusal the field keeps its old value.
        int32_t number = std::max(parseInt(value), raisedTo);
        if (number < minimum || number > maximum) {
            throw std::runtime_error(formatString("not between $+ and $+", minimum, maximum));
        }
        field = number;
        return "";
    } catch (const std::exception& reason) {
        // Parse and range failures both end here; load() wraps this text again with its own
        // prefix.
        return formatString("Invalid value for `$+`: $+: $+", key, value, reason.what());
    }
}

std::string setWord(const char* key, const std::string& value, bool& field, const char* yes, const char* no) {
    // Only the exact words match, so case and blanks count: "Yes" or "yes " is refused and the
    // field is left as it was.
    if (value == yes) field = true;
    else if (value == no) field = false;
    else return formatString("Setting `$+` must be set to `$+` or `$+`.", key, yes, no);
    return "";
}

}  // namespace

const char* Settings::fileName() {
    // Each program kind reads and writes its own file, so a client and a server started in one
    // directory keep separate settings.
    return programKind == ProgramKind::Server ? "kettlebrim-server.conf" : "kettlebrim-client.conf";
}

std::string Settings::set(const std::string& key, const std::string& value) {
    // Passing INT32_MIN as raisedTo means no raising, because std::max with it returns the parsed
    // number unchanged.
    constexpr int32_t noMinimum = INT32_MIN;
    if (key == "viewDistance") {
        // Not raised, only range-checked: "0" is refused, "8" is kept and "100" is refused.
        return setInt("viewDistance", value, viewDistance, noMinimum, minViewDistance, maxViewDistance);
    }
    if (key == "numAsyncThreads") {
        // "auto" clears the optional, so choosePoolSize later sizes the pool from the hardware.
        if (value == "auto") {
            numAsyncThreads.reset();
            return "";
        }
        // The value is parsed into a local first, so a refused value leaves the previous setting
        // untouched, including an unset "auto".
        int32_t count = 0;
        std::string error = setInt("numAsyncThreads", value, count, 1, 1, maxAsyncThreads);
        if (error.empty()) numAsyncThreads = count;
        return error;
    }
    // Raised to 60 and given no upper limit: "10" is stored as 60, "500" as 500.
    if (key == "maxCachedChunksK") return setInt("maxCachedChunksK", value, maxCachedChunksK, 60);
    // Any int32 value is accepted; no range is applied to fov here.
    if (key == "fov") return setInt("fov", value, fov, noMinimum);
    if (key == "allowRegisterRequests") return setWord("allowRegisterRequests", value, allowRegisterRequests, "yes", "no");
    if (key == "autoApproveRegisterRequests")
        return setWord("autoApproveRegisterRequests", value, autoApproveRegisterRequests, "yes", "no");
    if (key == "validationLayers") return setWord("validationLayers", value, validationLayers, "on", "off");
    // Keys are compared exactly, so a key with different case or blanks around it ends here.
    return "Invalid settings key `" + key + "`";
}

void Settings::load() {
    std::ifstream in(fileName());
    // Only logged: the loop below does not run.
    if (!in.is_open()) Log::error("Could not read settings file (it might not yet exist).");
    std::string line;
    while (in.is_open() && std::getline(in, line)) {
        // A file edited on Windows ends its lines with "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line is a comment only when '#' is its first character; an indented '#' line goes
        // through the key=value parsing.
        if (line.empty() || line[0] == '#') continue;
        // Splitting at the first '=' lets a value contain '='. Neither part is trimmed, so "fov =
        // 90" gives the key "fov " and set() refuses it.
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Log::error(formatString("Invalid config line: $+", line));
            continue;
        }
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (key.empty()) {
            Log::error(formatString("Config line with empty key: $+", line));
            continue;
        }
        Log::debug(formatString("Setting key `$+` to value `$+`", key, value));
        // Lines are applied in file order, so a key given twice ends with its last valid value,
        // and an invalid repeat leaves the earlier one.
        std::string error = set(key, value);
        if (!error.empty()) Log::error(formatString("Could not set `$+` to `$+`: $+", key, value, error));
    }
    in.close();
    // Runs even after a failed open, so a first start leaves a complete file holding the defaults.
    save();
}

std::string Settings::fileText() const {
    const bool server = programKind == ProgramKind::Server;
    std::ostringstream out;
    // Keys are written in the spelling set() accepts and booleans in set()'s own words, so loading
    // this text reproduces the same values and, on the next save, the same text.
    out << (server ? "# Kettlebrim server configuration file.\n" : "# Kettlebrim client configuration file.\n")
        << "\n"
        << "# The viewing distance, in chunks.\n"
        << "viewDistance=" << viewDistance << "\n"
        << "\n"
        << "# Number of threads in the async pool.\n"
        << "#\n"
        << "# Async threads perform work such as loading and generating chunks.\n"
        << "# However, too many async threads can cause unnecessary load on the CPU and slow down the game.\n"
        << "#\n"
        << "# You can set this to 'auto' to make the game automatically decide this number based on your hardware.\n"
        << "# It is recommended that you leave this as 'auto' unless you have some special requirements.\n"
        << "#\n"
        << "# NOTE: This is a hidden setting not available in the game menus.\n"
        << "numAsyncThreads=";
    // An unset count is written as "auto", which set() turns back into an unset optional.
    if (numAsyncThreads) out << *numAsyncThreads;
    else out << "auto";
    out << "\n"
        << "\n"
        << "# Maximum number of cached chunks, in thousands.\n"
        << "#\n"
        << "# For example, a value of " << 60 << " means " << 60
        << ",000 chunks. Caching more chunks improves\n"
        << "# game performance, at the cost of more RAM usage.\n"
        << "maxCachedChunksK=" << maxCachedChunksK << "\n"
        << "\n";
    if (server) {
        out << "# Whether or not new users should be able to request accounts.\n"
            << "allowRegisterRequests=" << (allowRegisterRequests ? "yes" : "no") << "\n"
            << "\n"
            << "# Whether or new account requests should be immediately accepted without admin approval.\n"
            << "autoApproveRegisterRequests=" << (autoApproveRegisterRequests ? "yes" : "no") << "\n";
    } else {
        out << "# The vertical field of view, in degrees.\n"
            << "fov=" << fov << "\n"
            << "\n"
            << "# Whether Vulkan validation layers should be enabled.\n"
            << "#\n"
            << "# NOTE: This is a hidden setting not available in the game menus.\n"
            << "#       You should leave this off unless you are debugging the graphics engine.\n"
            << "validationLayers=" << (validationLayers ? "on" : "off") << "\n";
    }
    return out.str();
}

void Settings::save() const {
    const std::string text = fileText();
    // Unchanged text is not written again: every start saves, and a rewrite
    // is a moment in which a cut could cost the file.
    std::ifstream current(fileName(), std::ios::binary);
    std::ostringstream held;
    // With no file the comparison is skipped. With an empty file, streaming its buffer inserts
    // nothing and sets the fail bit on held, so the condition is false and the file is written.
    if (current && held << current.rdbuf() && held.str() == text) return;
    // Any difference, even "\r\n" line ends from a Windows edit, leads to a full rewrite with "\n"
    // line ends.
    const DurableWrite written = writeFileDurably(fileName(), text);
    // Failures are only logged; the in-memory settings stay in use either way.
    if (!written.written()) {
        Log::error(formatString("Failed to write the settings file! $+", written.problem));
    } else if (!written.durable()) {
        Log::error(formatString("The settings file is written, but not known to be durable: $+", written.problem));
    }
}
