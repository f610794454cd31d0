#pragma once
// Small helpers shared by the test programs.
#include <unistd.h>

#include <cstdlib>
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

#ifdef QUOR_REAL_FILES_DIR
// A file of the real-files folder; QUOR_REAL_FILES_DIR in the environment wins
// over the build's default, so a checkout that does not sit beside the shared
// folder can still run the tests that read them.
inline std::string realFile(const std::string& name) {
    const char* env = std::getenv("QUOR_REAL_FILES_DIR");
    return std::string(env && *env ? env : QUOR_REAL_FILES_DIR) + "/" + name;
}
#endif

}  // namespace quor::testutil
