#pragma once
// Text that came from a player or a peer, made safe for one log line: control
// characters (C0, DEL and C1) and bytes that are not valid UTF-8 are written
// as \xNN and a backslash as \\, so nobody can start a forged line or send a
// terminal escape to the console. Everything else passes unchanged.
#include <string>
#include <string_view>

std::string escapeForLog(std::string_view text);
