/*
 * Splits path text with both "/" and "\" as separators, finds the folder of the running
 * executable, and decides whether two names reach one file. nameStart and extensionDot scan from
 * the end, so only the last separator and the last "." after it count; the extract and change
 * functions slice the text at those positions. sameFile compares device and inode when both names
 * exist, otherwise normalised absolute text.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quor {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Position just after the last separator (0 when there is none).
size_t nameStart(std::string_view path) {
    // Counting down with i-- > 0 stops after index 0 without unsigned wrap-around; "a/b.txt" gives
    // 2, "b.txt" gives 0.
    for (size_t i = path.size(); i-- > 0;)
        if (isSeparator(path[i])) return i + 1;
    return 0;
}

// Position of the "." of the extension in the name part, npos when none.
size_t extensionDot(std::string_view path) {
    size_t start = nameStart(path);
    // The scan stops at the name start, so a dot in a folder ("x.d/file") is not taken;
    // "a/b.tar.gz" gives the dot of ".gz".
    for (size_t i = path.size(); i-- > start;)
        if (path[i] == '.') return i;
    return std::string_view::npos;
}
}  // namespace

std::string nativePath(std::string_view path) {
    std::string r(path);
    for (char& c : r)
        if (c == '\\') c = '/';
    return r;
}

std::string extractFilePath(std::string_view path) { return std::string(path.substr(0, nameStart(path))); }

std::string extractFileName(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string changeFileExt(std::string_view path, std::string_view newExt) {
    size_t dot = extensionDot(path);
    // With no extension the new one is appended: changeFileExt("dir/f", ".x") gives "dir/f.x".
    std::string r(dot == std::string_view::npos ? path : path.substr(0, dot));
    r += newExt;
    return r;
}

std::string extractFileExt(std::string_view path) {
    size_t dot = extensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string executableFolder() {
    std::vector<char> buf(4096);
    while (true) {
        // readlink neither NUL-terminates nor reports truncation, so a result that fills the
        // buffer may be cut short; the buffer doubles and the call is repeated.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) throw std::runtime_error("Cannot find the folder of the running program (/proc/self/exe)");
        if (static_cast<size_t>(n) < buf.size()) return extractFilePath(std::string_view(buf.data(), static_cast<size_t>(n)));
        buf.resize(buf.size() * 2);
    }
}

namespace {
// The absolute form with "." and ".." resolved and the existing part of the
// path's links followed, so two spellings of one missing file still compare.
std::string normalisedPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::path(nativePath(path));
    fs::path abs = fs::absolute(p, ec);
    // Each failed step falls back to the previous form, so a name always yields some text to
    // compare.
    if (ec) abs = p;
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec) canon = abs.lexically_normal();
    return canon.lexically_normal().string();
}
}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa {}, sb {};
    const std::string na = nativePath(a), nb = nativePath(b);
    // stat follows links, so a link and its target give the same device and inode.
    if (::stat(na.c_str(), &sa) == 0 && ::stat(nb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return normalisedPath(a) == normalisedPath(b);
}

}  // namespace quor
