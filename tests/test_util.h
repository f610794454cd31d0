#pragma once
// Small helpers shared by the test programs.
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <string>

namespace quor::testutil {

// The message of the exception `f` raises, "(no error)" when it raises none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A fresh folder under /tmp, removed with everything in it afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char templ[] = "/tmp/quor_test_XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const char* name) const { return (path / name).string(); }
};

}  // namespace quor::testutil
