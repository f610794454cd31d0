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

// True when both names reach the same file: the same device and inode when
// both exist, otherwise the same absolute, normalised path ("\" read as "/",
// "." and ".." resolved, symbolic links in existing folders followed). A
// program that writes files compares each target with every file it reads
// and with its other targets before writing anything.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace quor
