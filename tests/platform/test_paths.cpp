#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/paths.h"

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
