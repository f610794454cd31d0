#pragma once
// File names may come from files written on Windows: "\" is a separator too.
#include <string>
#include <string_view>

namespace quor {

// Turns every "\" into "/" so a stored Windows-style relative path opens here.
std::string nativePath(std::string_view path);
// The folder part of a path including its trailing separator ("" when none).
std::string extractFilePath(std::string_view path);
std::string extractFileName(std::string_view path);
// The name without its last extension (keeping the folder).
std::string changeFileExt(std::string_view path, std::string_view newExt);
std::string extractFileExt(std::string_view path);  // with the ".", "" when none
// The folder of the running executable, ending with "/".
std::string executableFolder();
// Whether two names reach the same file: when both exist, by device and
// inode (links and different spellings of one file agree); otherwise by
// their absolute, normalised forms, a backslash counting as a separator,
// "." and ".." resolved and links in the existing folders followed. An
// empty name reaches no file. A program that writes files compares each
// target with every file it reads and with its other targets first.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace quor
