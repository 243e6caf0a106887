/*
 * Runs the interactive set-up. checkWorldState and then checkUserDB each skip their step when its
 * data exists; otherwise they prompt on standard input and write durably. Every directory or file
 * this run makes is pushed onto the shared created list, newest last. serverInit clears that list
 * first, so each run starts empty. When either step fails, undoCreated removes the entries in
 * reverse and reports what stayed; because the world step runs first, a failing user step also
 * removes a world this run wrote.
 */
#include "Net/ServerInit.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <vector>

#include "Core/Console.h"
#include "Core/DurableFile.h"
#include "Core/Log.h"
#include "Core/Serial.h"
#include "Net/UserDB.h"

namespace {

const char* const worldDirectory = "server/world";
const char* const worldFile = "server/world/kettlebrim.dat";
const char* const usersDirectory = "server/users";

std::ostream& out = std::cout;

bool exists(const std::string& path) {
    std::error_code ignored;
    // An error while checking counts as absent, so creation is then attempted.
    return std::filesystem::exists(path, ignored);
}

// One line of standard input; false once it has ended.
bool readLine(const char* prompt, std::string& line) {
    out << prompt << std::flush;
    if (!std::getline(std::cin, line)) {
        out << std::endl;
        out << ConsoleColor::Red << "The input ended before the set-up was complete." << ConsoleColor::Reset
            << std::endl;
        return false;
    }
    // Drops a trailing carriage return, so a set-up piped from a file with CRLF line ends reads
    // the same names and seeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

uint64_t randomSeed() {
    std::random_device device;
    // Seeded by one value from random_device, so the result ranges over 64 bits while at most 2^32
    // starting states exist.
    std::mt19937_64 generator(device());
    return generator();
}

// What this run created, newest last, so that a set-up that does not finish
// can leave the server directory as it found it.
std::vector<std::string> created;

// Creates `directory` and its missing parents, noting each one made.
std::string createDirectories(const std::string& directory) {
    std::vector<std::string> missing;
    // Walks up from the target until it reaches an existing path, an empty one or "."; inserting
    // at the front puts parents before their children, so they are made in that order.
    for (std::string path = directory; !path.empty() && path != "." && !exists(path); path = parentDirectoryOf(path)) {
        missing.insert(missing.begin(), path);
    }
    for (const std::string& path : missing) {
        // Only the users directory gets mode 0700, closing the account files to other local users;
        // the others get 0755.
        if (std::string problem = createDirectoriesDurably(path, path == usersDirectory ? 0700 : 0755);
            !problem.empty()) {
            // Directories made before the failure stay in created, so undoCreated can still remove
            // them.
            return problem;
        }
        // Recorded only after it was made, so undoing never removes a directory this run did not
        // create.
        created.push_back(path);
    }
    return "";
}

std::string writeWorldFile(uint64_t seed) {
    if (std::string problem = createDirectories(worldDirectory); !problem.empty()) return problem;
    const DurableWrite written = writeFileDurably(worldFile, serialize(seed, std::vector<std::string>()));
    // A file in place but not known durable is still this run's, to remove
    // when the set-up does not finish.
    if (written.written()) created.push_back(worldFile);
    return written.problem;
}

// Removes what this run created; says what is left when that fails.
void undoCreated() {
    std::vector<std::string> left;
    // Reverse order removes the world file before its directory, and children before their
    // parents; std::filesystem::remove deletes only empty directories, so this order is needed.
    for (auto path = created.rbegin(); path != created.rend(); ++path) {
        std::error_code error;
        // A path counts as left when removal fails or errors, or when its parent directory cannot
        // be synced, because its removal is then not known to be durable.
        if (!std::filesystem::remove(*path, error) || error || !syncDirectory(parentDirectoryOf(*path)).empty()) {
            left.push_back(*path);
        }
    }
    if (created.empty()) {
        out << "Nothing was written." << std::endl;
    } else if (left.empty()) {
        out << "What this set-up had written was removed again; the directory is as it was." << std::endl;
    } else {
        out << ConsoleColor::Red << "This set-up wrote, and could not remove again:";
        for (const std::string& path : left) out << " '" << path << "'";
        out << ConsoleColor::Reset << std::endl;
    }
    created.clear();
}

bool checkWorldState() {
    // A gzipped world file also counts as existing, so no second world is written beside it.
    if (exists(worldFile) || exists(std::string(worldFile) + ".gz")) {
        out << ConsoleColor::Green << "The world already exists." << ConsoleColor::Reset << std::endl;
        out << ConsoleColor::Yellow << "Note:" << ConsoleColor::Reset << " To create a brand new world, you can delete the "
            << ConsoleColor::Magenta << "server/world" << ConsoleColor::Reset << " directory and re-run "
            << ConsoleColor::Magenta << "--init" << ConsoleColor::Reset << "." << std::endl
            << std::endl;
        return true;
    }
    out << ConsoleColor::Yellow << "The world does not yet exist; will create now." << ConsoleColor::Reset << std::endl;
    uint64_t seed = 0;
    for (;;) {
        std::string line;
        if (!readLine("Enter the world seed to use (leave empty to auto-generate): ", line)) return false;
        if (line.empty()) {
            seed = randomSeed();
            break;
        }
        if (std::optional<uint64_t> parsed = parseSeed(line)) {
            seed = *parsed;
            break;
        }
        // Input that parseSeed rejects prompts again; only an ended input leaves the loop without
        // a seed.
        out << ConsoleColor::Red << "Please enter a number (or leave empty)" << ConsoleColor::Reset << std::endl;
    }
    out << "Creating world with seed " << ConsoleColor::Magenta << seed << ConsoleColor::Reset << " ..." << std::endl;
    if (std::string problem = writeWorldFile(seed); !problem.empty()) {
        out << ConsoleColor::Red << "Could not write the world file: " << problem << ConsoleColor::Reset << std::endl;
        return false;
    }
    out << ConsoleColor::Green << "World created." << ConsoleColor::Reset << std::endl << std::endl;
    return true;
}

bool checkUserDB() {
    if (exists(usersDirectory)) {
        out << ConsoleColor::Green << "The user database already exists." << ConsoleColor::Reset << std::endl;
        out << ConsoleColor::Yellow << "Note:" << ConsoleColor::Reset
            << " To wipe and re-create the user database, delete the " << ConsoleColor::Magenta << "server/users"
            << ConsoleColor::Reset << " directory and re-run " << ConsoleColor::Magenta << "--init"
            << ConsoleColor::Reset << "." << std::endl
            << std::endl;
        return true;
    }
    out << ConsoleColor::Yellow << "The user database does not yet exist. Will create it now." << ConsoleColor::Reset
        << std::endl;
    std::string name, password;
    for (;;) {
        if (!readLine("Enter a user name for the admin: ", name)) return false;
        if (name.empty()) {
            out << ConsoleColor::Red << "The username cannot be empty!" << ConsoleColor::Reset << std::endl;
            continue;
        }
        // Checked before anything is created, so a bad name leaves no
        // empty database behind.
        if (std::string problem = UserDB::usernameProblem(name); !problem.empty()) {
            out << ConsoleColor::Red << problem << ConsoleColor::Reset << std::endl;
            continue;
        }
        password = inputPassword("Enter the password: ");
        std::string repeat = inputPassword("Re-type password: ");
        // Checked after both prompts and before the empty and mismatch checks, so an ended input
        // stops here instead of being reported as an empty password.
        if (!std::cin) return false;
        if (password.empty()) {
            out << ConsoleColor::Red << "Password cannot be empty." << ConsoleColor::Reset << std::endl;
            continue;
        }
        if (password != repeat) {
            out << ConsoleColor::Red << "Passwords did not match." << ConsoleColor::Reset << std::endl;
            continue;
        }
        break;
    }
    out << "Creating user database ..." << std::endl;
    // The directory is made through createDirectories rather than through this object, so it is
    // recorded in created and undone if the admin cannot be made.
    UserDB users(usersDirectory);
    if (std::string problem = createDirectories(usersDirectory); !problem.empty()) {
        out << ConsoleColor::Red << "Could not create the user database: " << problem << ConsoleColor::Reset << std::endl;
        return false;
    }
    out << "Creating the admin user " << ConsoleColor::Magenta << name << ConsoleColor::Reset << " ..." << std::endl;
    auto [created, message] = users.createUser(name, password, true);
    if (!created) {
        out << ConsoleColor::Red << "Failed to create admin user: " << message << ConsoleColor::Reset << std::endl;
        Log::error("Failed to create admin user.");
        // Returning false makes serverInit try to undo what this run recorded in created.
        return false;
    }
    out << ConsoleColor::Green << "User database created." << ConsoleColor::Reset << std::endl << std::endl;
    return true;
}

}  // namespace

std::optional<uint64_t> parseSeed(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t digits = i;
    if (digits < line.size() && (line[digits] == '+' || line[digits] == '-')) ++digits;
    // This explicit check rejects "", "+", "-" and "abc", which strtoull would quietly turn into
    // 0.
    if (digits >= line.size() || !std::isdigit(static_cast<unsigned char>(line[digits]))) return std::nullopt;
    // errno is cleared first because strtoull sets it only on failure; "18446744073709551616"
    // (2^64) gives ERANGE and is refused.
    errno = 0;
    // The sign is passed on to strtoull, which negates modulo 2^64, so "-5" yields 2^64 - 5.
    uint64_t value = std::strtoull(line.c_str() + i, nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

bool serverInit() {
    out << ConsoleColor::Cyan << "Welcome to the interactive server initialization tool." << ConsoleColor::Reset
        << std::endl
        << std::endl;
    // Emptied first, so only paths this run created are ever undone.
    created.clear();
    // Short-circuit: the user database step runs only after the world step has succeeded.
    if (!checkWorldState() || !checkUserDB()) {
        undoCreated();
        return false;
    }
    out << "Server init tasks completed." << ConsoleColor::Reset << std::endl;
    return true;
}
