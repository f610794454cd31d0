/*
 * Checks path helpers that accept both '/' and '\\' as separators. They split a path into folder
 * (with its trailing separator), name and extension, change extensions, turn backslashes into
 * slashes, and find the running program's folder. sameFile compares existing files by identity and
 * otherwise compares normalised absolute names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "test_util.h"

using namespace quor;

TEST(Paths, SplitsWithBothSeparators) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    // The extension starts at the last '.' of the name part only, so dir.d/file has none and
    // .hidden is all extension.
    const Case cases[] = {
        {"data\\Baseline.csv", "data\\", "Baseline.csv", ".csv"},
        {"/home/u/run.kvc", "/home/u/", "run.kvc", ".kvc"},
        {"C:\\x\\y/z.tar.gz", "C:\\x\\y/", "z.tar.gz", ".gz"},
        {"name", "", "name", ""},
        {"folder/", "folder/", "", ""},
        {"dir.d/file", "dir.d/", "file", ""},
        {".hidden", "", ".hidden", ".hidden"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(extractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(extractFileExt(c.path), c.ext) << c.path;
    }
}

TEST(Paths, ChangeExtensionAndNative) {
    EXPECT_EQ(changeFileExt("out\\run.kvc", ".log"), "out\\run.log");
    EXPECT_EQ(changeFileExt("dir.d/file", ".txt"), "dir.d/file.txt");
    // An empty new extension removes only the last one.
    EXPECT_EQ(changeFileExt("a.b.c", ""), "a.b");
    EXPECT_EQ(nativePath("data\\sub\\x.xlsx"), "data/sub/x.xlsx");
    EXPECT_EQ(nativePath("/already/fine"), "/already/fine");
}

TEST(Paths, ExecutableFolderHoldsThisProgram) {
    std::string folder = executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The test binary is expected to be named test_platform and to sit in that folder with execute
    // permission.
    EXPECT_EQ(::access((folder + "test_platform").c_str(), X_OK), 0) << folder;
}

TEST(Paths, SameFileByInodeElseByNormalisedPath) {
    testutil::TempDir dir;
    const std::string folder = dir.path.string();
    { std::ofstream(dir.file("a.csv")) << "x"; }
    { std::ofstream(dir.file("b.csv")) << "x"; }
    std::filesystem::create_hard_link(dir.file("a.csv"), dir.file("hard.csv"));
    std::filesystem::create_symlink(dir.file("a.csv"), dir.file("soft.csv"));
    std::filesystem::create_directory(dir.file("sub"));
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {folder + "/a.csv", folder + "/a.csv", true},
        {folder + "/a.csv", folder + "/b.csv", false},        // equal contents, two files
        {folder + "/a.csv", folder + "/hard.csv", true},      // one inode, two names
        {folder + "/soft.csv", folder + "/a.csv", true},      // a link reaches its target
        {folder + "/sub/../a.csv", folder + "/./a.csv", true},
        {folder + "\\sub\\..\\a.csv", folder + "/a.csv", true},  // a Windows-style name
        // Neither exists: the normalised names decide.
        {folder + "/new.csv", folder + "/sub/../new.csv", true},
        {folder + "\\new.csv", folder + "/new.csv", true},
        {folder + "/new.csv", folder + "/other.csv", false},
        {folder + "/new.csv", folder + "/a.csv", false},  // one exists, the other not
    };
    // When both exist, the inode decides, so a hard link or symlink matches and an equal copy does
    // not. Otherwise ., .., backslashes and relative names are normalised before comparing, and an
    // existing name never matches a missing one here.
    for (const Case& c : cases) EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " | " << c.b;

    // A relative name is taken from the current folder.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    EXPECT_TRUE(sameFile("a.csv", folder + "/a.csv"));
    EXPECT_TRUE(sameFile("missing.csv", folder + "/missing.csv"));
    // Restores the working folder. The EXPECTs above do not abort, so this runs even when they
    // fail.
    std::filesystem::current_path(here);
}

// Beyond the cases above: a missing file under a linked folder, letter
// case, and empty names.
TEST(Paths, SameFileThroughLinkedFoldersAndEmptyNames) {
    namespace fs = std::filesystem;
    quor::testutil::TempDir dir;
    fs::create_directory(dir.path / "sub");
    fs::create_directory_symlink(dir.path / "sub", dir.path / "sublink");
    const std::string root = dir.path.string();
    // new.csv is missing, but both folder paths lead to the same folder through the link, so the
    // names count as the same.
    EXPECT_TRUE(sameFile(root + "/sublink/new.csv", root + "/sub/new.csv"));
    EXPECT_FALSE(sameFile(root + "/new.csv", root + "/New.csv"));  // letter case counts here
    // Empty names do not match anything, not even each other.
    EXPECT_FALSE(sameFile("", ""));
    EXPECT_FALSE(sameFile("", root));
}
