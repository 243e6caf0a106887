#pragma once
// Each writer puts one family of assets under the output folder ("assets")
// and returns false after printing the first file it could not write.
#include <string>
#include <vector>

bool writeBlockTiles(const std::string& out, const std::vector<std::string>& names);
bool writeItemImages(const std::string& out);
bool writeGuiImages(const std::string& out);
bool writeModels(const std::string& out);
bool writeSky(const std::string& out);
bool writeSounds(const std::string& out);

// Reports a file that could not be written; always false.
bool failedToWrite(const std::string& path);
