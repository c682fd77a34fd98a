/*
 * Checks how paths are joined and split, how files are queried, copied and removed, and how the
 * home folder is resolved. Functions that return new strings are read through take, which frees
 * the result. The folder tests share state inside the path code: a home folder, once set, outlives
 * the test that set it, so the test of unset folders has to run first in a process.
 */
#include "kernel/services/path.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/services/str.h"
#include "tests/support/support.h"

namespace {

// Copies the text before freeing it, so the result outlives the C string. Null turns into
// "<null>", which lets a missing result be compared like any other.
std::string take(char* s) {
    std::string r = s ? s : "<null>";
    str_Free(s);
    return r;
}

const std::string sep(1, PATH_SEPARATOR);

}  // namespace

TEST(Path, JoinAndBaseName) {
    // A separator is added only when the folder is not empty and does not already end in either
    // kind of slash.
    struct Case {
        const char* folder;
        const char* name;
        std::string joined;
    } cases[] = {
        {"", "f.cgm", "f.cgm"},
        {"dir", "f.cgm", "dir" + sep + "f.cgm"},
        {"dir\\", "f.cgm", "dir\\f.cgm"},
        {"dir/", "f.cgm", "dir/f.cgm"},
    };
    for (const Case& c : cases) {
        char buf[64] = "untouched";
        path_Join(buf, c.folder, c.name);
        EXPECT_EQ(std::string(buf), c.joined);
        EXPECT_EQ(take(path_JoinNew(c.folder, c.name)), c.joined);
    }
    // With a null part the buffer must not be written at all, not even emptied.
    char buf[16] = "untouched";
    path_Join(buf, nullptr, "x");
    path_Join(buf, "x", nullptr);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(path_JoinNew(nullptr, "x"), nullptr);

    // Both slashes split a path on every platform, and a path ending in one has an empty base
    // name.
    struct Base {
        const char* path;
        const char* base;
    } bases[] = {{"plain.gif", "plain.gif"}, {"a/b\\c.tif", "c.tif"}, {"dir\\", ""}, {"/x/y", "y"}};
    for (const Base& b : bases) {
        char out[32];
        path_BaseName(b.path, out);
        EXPECT_STREQ(out, b.base);
        EXPECT_EQ(take(path_BaseNameNew(b.path)), b.base);
    }
}

TEST(Path, FindExtension) {
    EXPECT_STREQ(path_FindExtension("a/b.c/file.tif"), ".tif");
    EXPECT_STREQ(path_FindExtension("folder.d/file"), ".d/file");  // the folder's dot counts
    EXPECT_EQ(path_FindExtension("noext"), nullptr);
    EXPECT_EQ(path_FindExtension(nullptr), nullptr);
}

TEST(Path, FileQueriesAndCopy) {
    qvtest::TempDir dir;
    std::string src = dir.file("src.bin"), empty = dir.file("empty.bin");
    // The explicit length keeps the bytes after the embedded zero, so the copy below also proves
    // that binary data survives.
    qvtest::writeFile(src, std::string("hello\0world", 11));
    qvtest::writeFile(empty, std::string());
    EXPECT_TRUE(path_Exists(src.c_str()));
    EXPECT_TRUE(path_IsReadable(src.c_str()));
    EXPECT_FALSE(path_IsDirectory(src.c_str()));
    EXPECT_TRUE(path_IsDirectory(dir.path().c_str()));
    // A folder named as TMP or TEMP often is, with a separator at the end.
    EXPECT_TRUE(path_IsDirectory((dir.path() + PATH_SEPARATOR).c_str()));
    EXPECT_TRUE(path_Exists((dir.path() + PATH_SEPARATOR).c_str()));
    EXPECT_FALSE(path_Exists(dir.file("none").c_str()));
    EXPECT_FALSE(path_IsReadable(nullptr));

    std::string copy = dir.file("copy.bin");
    EXPECT_EQ(path_CopyFile(copy.c_str(), src.c_str()), 1);
    EXPECT_EQ(qvtest::readFile(copy), qvtest::readFile(src));
    std::string copyEmpty = dir.file("copy-empty.bin");
    // An empty source gives 0, as a missing one does, though the destination is created.
    EXPECT_EQ(path_CopyFile(copyEmpty.c_str(), empty.c_str()), 0);
    EXPECT_TRUE(path_Exists(copyEmpty.c_str()));
    EXPECT_EQ(path_CopyFile(copy.c_str(), dir.file("none").c_str()), 0);

    EXPECT_EQ(path_Remove(copy.c_str()), 1);
    EXPECT_FALSE(path_Exists(copy.c_str()));
    EXPECT_EQ(path_Remove(copy.c_str()), 1);  // already gone
}

TEST(Path, FoldersUnsetAreNull) {
    qvtest::ScopedEnv home("QVHOME", nullptr);
    // Null sets nothing and just returns the current folder, here none.
    EXPECT_EQ(path_SetHomeFolder(nullptr), nullptr);
    EXPECT_EQ(path_GetHomeFolder(), nullptr);
    EXPECT_EQ(path_GetBinFolder(), nullptr);
    EXPECT_EQ(path_GetDataFolder(), nullptr);
    EXPECT_EQ(path_GetFontFolder(), nullptr);
}

TEST(Path, FoldersFromEnvironmentAndSetter) {
    qvtest::ScopedEnv home("QVHOME", "/opt/qv");
    EXPECT_EQ(take(path_GetHomeFolder()), "/opt/qv");
    EXPECT_EQ(take(path_GetBinFolder()), "/opt/qv" + sep + "bin");
    EXPECT_EQ(take(path_GetFontFolder()), "/opt/qv" + sep + "data" + sep + "fonts");
    // The setter's result is compared without being freed, unlike the strings from the getters.
    EXPECT_STREQ(path_SetHomeFolder("/home/h"), "/home/h");  // a set folder wins
    EXPECT_STREQ(path_SetHomeFolder(nullptr), "/home/h");
    EXPECT_EQ(take(path_GetDataFolder()), "/home/h" + sep + "data");
}
