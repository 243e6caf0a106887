#pragma once
// Checks on names that become parts of paths in a world directory. Names come
// from typed text (world and player names) and from files that may have been
// copied from anywhere (the save plan), so none is joined to a path unchecked.
#include <string>

// One path component typed by a user: not empty, not "." or "..", and free of
// "/", "\", NUL and control characters.
bool isSafePathComponent(const std::string& name);

// A file name inside a world directory as the world writes them: components
// that each pass isSafePathComponent, joined by single "/" (so no leading "/",
// no empty component, no "..").
bool isSafeRelativeFileName(const std::string& name);
