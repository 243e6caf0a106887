// The chat commands a player may type on the authoritative side: "tp",
// "time", "set", "giveme" and "noclip", each behind one permission bit. Every
// other command word goes to the world. Replies go to the player's chat; the
// words came from a player, so the log gets them escaped.
#include <optional>
#include <string>
#include <vector>

#include "Block/BlockRegistry.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Core/Settings.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"
#include "World/Player.h"
#include "World/World.h"
#include "World/WorldRange.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal 32-bit number at the start of the word: blanks, a sign, digits;
// whatever follows the digits is ignored ("12abc" reads 12, "1.5" reads 1).
// Nothing when no digit comes first or the number leaves the 32-bit range.
std::optional<int32_t> readNumber(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && isBlank(word[i])) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    if (i >= word.size() || !isDigit(word[i])) return std::nullopt;
    int64_t magnitude = 0;
    for (; i < word.size() && isDigit(word[i]); ++i) {
        magnitude = magnitude * 10 + (word[i] - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

// Hour h is the time of day (h + 18) * 3600, not reduced to one day (the
// tick's advance brings it back). Huge hours wrap around in 32 bits; the
// unsigned arithmetic wraps without signed overflow.
int32_t timeForHour(int32_t hour) { return int32_t((uint32_t(hour) + 18u) * 3600u); }

void teleport(Player& player, const std::vector<std::string>& words) {
    if (words.size() != 4) {
        player.writeChat("tp: Invalid syntax.", Player::errorChatColor);
        Log::error("tp invalid syntax");
        return;
    }
    std::optional<int32_t> x = readNumber(words[1]), y = readNumber(words[2]), z = readNumber(words[3]);
    if (!x || !y || !z) {
        player.writeChat("The coordinates must be numbers.", Player::errorChatColor);
        Log::error("tp coords must be numbers");
        return;
    }
    if (!player.hasPermission(UserPermission::ArbitraryTeleport)) {
        player.writeChat("You do not have permission to teleport.", Player::errorChatColor);
        Log::error("ArbitraryTeleport permission not granted");
        return;
    }
    const glm::dvec3 target{float(*x), float(*y), float(*z)};
    // Near the ends of the 32-bit range there are no cells to stand in (and
    // single precision rounds past the last one).
    if (!worldRange::containsPosition(target.x) || !worldRange::containsPosition(target.y) ||
        !worldRange::containsPosition(target.z)) {
        player.writeChat("The coordinates lie outside the world.", Player::errorChatColor);
        Log::error("tp coords outside the world");
        return;
    }
    player.position = target;
    Log::info(formatString("'$+' teleported to $+", escapeForLog(player.name), player.position));
    player.writeChat(formatString("Teleported to $+", player.position), Player::successChatColor);
    // The client takes this position and echoes the flag; until then the
    // server ignores the client's own state.
    player.controlFlags |= ControlFlag::ResyncPending;
    player.sendStateMessage();
}

void setTime(Player& player, const std::vector<std::string>& words) {
    if (words.size() != 2) {
        player.writeChat("time: Invalid syntax.", Player::errorChatColor);
        Log::error("time invalid syntax");
        return;
    }
    std::optional<int32_t> hour = readNumber(words[1]);
    if (!hour) {
        player.writeChat("The hour must be a number.", Player::errorChatColor);
        Log::error("time must be a number");
        return;
    }
    if (*hour < 0) {
        player.writeChat("The hour must be positive.", Player::errorChatColor);
        Log::error("time hour must be positive");
        return;
    }
    if (!player.hasPermission(UserPermission::SetTimeOfDay)) {
        player.writeChat("You do not have permission to change the time.", Player::errorChatColor);
        Log::error("SetTimeOfDay permission not granted.");
        return;
    }
    player.world.setTimeOfDay(timeForHour(*hour));
    std::string reply = formatString("Time of day set to $+:00", *hour);
    player.writeChat(reply, Player::successChatColor);
    Log::info(reply);
}

void changeSetting(Player& player, const std::vector<std::string>& words) {
    if (words.size() != 3) {
        player.writeChat("set: Invalid syntax.", Player::errorChatColor);
        Log::error("set invalid syntax");
        return;
    }
    if (!player.hasPermission(UserPermission::ConfigServer)) {
        player.writeChat("You do not have permission to change settings.", Player::errorChatColor);
        Log::error("ConfigServer permission not granted.");
        return;
    }
    const std::string& key = words[1];
    const std::string& value = words[2];
    std::string error = settings.set(key, value);
    // Rewritten whether or not the setting was taken.
    settings.save();
    if (!error.empty()) {
        player.writeChat(error, Player::errorChatColor);
        Log::error(escapeForLog(error));
        return;
    }
    player.writeChat(formatString("Changed setting '$+' to '$+'.", key, value), Player::successChatColor);
    Log::info(formatString("Changed setting '$+' to '$+'.", escapeForLog(key), escapeForLog(value)));
}

void giveSelf(Player& player, const std::vector<std::string>& words) {
    if (words.size() != 2) {
        player.writeChat("giveme: Invalid syntax.", Player::errorChatColor);
        Log::error("giveme invalid syntax");
        return;
    }
    if (!player.hasPermission(UserPermission::GiveSelfItems)) {
        player.writeChat("You do not have permission to give yourself items.", Player::errorChatColor);
        Log::error("GiveSelfItems permission not granted.");
        return;
    }
    int slot = 0;
    while (slot < Player::numSlots && !player.inventory[slot].isEmpty()) ++slot;
    if (slot == Player::numSlots) {
        player.writeChat("You do not have a free slot in your inventory.", Player::errorChatColor);
        return;
    }
    const std::string& wanted = words[1];
    ItemStack& target = player.inventory[slot];
    // A block item means nothing without its block: "main:block" is no
    // item to ask for by name.
    if (Item* item = itemRegistry.getWholeItemByName(wanted)) {
        target = ItemStack(*item, item->getMaxStackSize());
        player.writeChat(formatString("You gave yourself a stack of '$+' items.", item->getDisplayName(target)),
                         Player::successChatColor);
    } else if (blockRegistry.isValidBlock(wanted)) {
        Block* block = blockRegistry.getBlockByName(wanted);
        target = block->toItemStack(256);
        player.writeChat(formatString("You gave yourself a stack of '$+' blocks.", block->displayName),
                         Player::successChatColor);
    } else {
        player.writeChat(formatString("There is no item or block with the name '$+'.", wanted),
                         Player::errorChatColor);
    }
    player.sendSlotUpdate(slot, target);
}

void switchNoclip(Player& player, const std::vector<std::string>& words) {
    auto usage = [&player] {
        player.writeChat("Syntax: ", Player::errorChatColor);
        player.writeChat("  /noclip on    Enable noclip mode.", Player::errorChatColor);
        player.writeChat("  /noclip off   Disable noclip mode.", Player::errorChatColor);
        Log::error("noclip invalid syntax");
    };
    if (words.size() != 2) {
        usage();
        return;
    }
    if (!player.hasPermission(UserPermission::Noclip)) {
        player.writeChat("You do not have permission to use noclip mode.", Player::errorChatColor);
        Log::error("Noclip permission not granted.");
        return;
    }
    if (words[1] == "on") {
        player.noclip = true;
        player.writeChat("Noclip mode ENABLED.", Player::successChatColor);
    } else if (words[1] == "off") {
        player.noclip = false;
        player.writeChat("Noclip mode DISABLED.", Player::successChatColor);
    } else {
        usage();
    }
}

}  // namespace

void Player::processCommand(const std::string& text) {
    writeChat(formatString("/$+", text), cmdEchoColor);
    const std::vector<std::string> words = splitWords(text);
    if (words.empty()) return;
    // Compared exactly: "Tp" is not "tp".
    const std::string& command = words[0];
    if (command == "tp") {
        teleport(*this, words);
    } else if (command == "time") {
        setTime(*this, words);
    } else if (command == "set") {
        changeSetting(*this, words);
    } else if (command == "giveme") {
        giveSelf(*this, words);
    } else if (command == "noclip") {
        switchNoclip(*this, words);
    } else {
        world.onCommand(*this, words);
    }
}
