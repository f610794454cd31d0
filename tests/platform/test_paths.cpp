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
    EXPECT_EQ(changeFileExt("a.b.c", ""), "a.b");
    EXPECT_EQ(nativePath("data\\sub\\x.xlsx"), "data/sub/x.xlsx");
    EXPECT_EQ(nativePath("/already/fine"), "/already/fine");
}

TEST(Paths, ExecutableFolderHoldsThisProgram) {
    std::string folder = executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(::access((folder + "test_platform").c_str(), X_OK), 0) << folder;
}

TEST(Paths, SameFileByInodeOrNormalisedPath) {
    namespace fs = std::filesystem;
    quor::testutil::TempDir dir;
    fs::create_directory(dir.path / "sub");
    const std::string a = dir.file("a.csv");
    { std::ofstream(a) << "x"; }
    { std::ofstream(dir.file("b.csv")) << "x"; }
    fs::create_hard_link(a, dir.file("hard.csv"));
    fs::create_symlink(a, dir.file("link.csv"));
    fs::create_directory_symlink(dir.path / "sub", dir.path / "sublink");
    const std::string root = dir.path.string();
    struct Case {
        std::string x, y;
        bool same;
    };
    const Case cases[] = {
        {a, a, true},
        {a, root + "/sub/../a.csv", true},           // ".." resolved
        {a, root + "/./a.csv", true},                // "." resolved
        {a, root + "\\a.csv", true},                 // Windows separator
        {a, dir.file("hard.csv"), true},             // another name of the same inode
        {a, dir.file("link.csv"), true},             // a link to it
        {a, dir.file("b.csv"), false},               // same bytes, another file
        {root + "/new.csv", root + "/sub/../new.csv", true},   // missing: by path
        {root + "/sublink/new.csv", root + "/sub/new.csv", true},  // missing, linked folder
        {root + "/new.csv", root + "/New.csv", false},  // case matters on this file system
        {a, root + "/new.csv", false},
        {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameFile(c.x, c.y), c.same) << c.x << " vs " << c.y;
    // Relative and absolute spellings of one file.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_TRUE(sameFile("a.csv", a));
    EXPECT_TRUE(sameFile("missing.csv", root + "/missing.csv"));
    fs::current_path(cwd);
}
