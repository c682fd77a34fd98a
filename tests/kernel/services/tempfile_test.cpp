#include "kernel/services/tempfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "kernel/services/path.h"
#include "tests/support/support.h"

namespace {

std::string folderOf(const std::string& name) {
    return name.substr(0, name.find_last_of("/\\"));
}
std::string baseOf(const std::string& name) {
    return name.substr(name.find_last_of("/\\") + 1);
}

std::size_t entries(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// A made name is a file of ours already: empty, regular, readable and writable by us alone.
void expectFreshFile(const std::string& name) {
#ifdef _WIN32
    // Windows keeps no mode bits; the file is ours by the folder's rights.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_regular_file(name, ec)) << name;
    EXPECT_EQ(std::filesystem::file_size(name, ec), 0u) << name;
#else
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(st.st_size, 0) << name;
#endif
}

#ifdef _WIN32
// The default folder is GetTempPath's: TMP, then TEMP, then USERPROFILE, as they are, whether
// the folder exists or not.
constexpr const char* DEFAULT_FOLDER_VARIABLE = "USERPROFILE";
constexpr bool TMP_NAMES_THE_DEFAULT = true;
#else
constexpr const char* DEFAULT_FOLDER_VARIABLE = "TMPDIR";
constexpr bool TMP_NAMES_THE_DEFAULT = false;
#endif

// Every test starts with TMP and TEMP unset, the default folder a scratch folder of its own,
// and a fresh slot table.
class TempFileTest : public ::testing::Test {
  protected:
    qvtest::TempDir defaultDir;
    qvtest::TempDir folder;
    qvtest::TempDir second;  // made before the default moves, so none lies in the default folder
    qvtest::TempDir third;
    qvtest::ScopedEnv tmpdir{DEFAULT_FOLDER_VARIABLE, defaultDir.path().c_str()};
    qvtest::ScopedEnv tmp{"TMP", nullptr};
    qvtest::ScopedEnv temp{"TEMP", nullptr};
#ifdef _WIN32
    const std::string unwritable = folder.file("missing");
#else
    const std::string unwritable = "/proc";
#endif

    // Where a default name goes while TMP is `tmpValue` (null: unset).
    std::string defaultFor(const char* tmpValue) const {
        if (TMP_NAMES_THE_DEFAULT && tmpValue && *tmpValue) return tmpValue;
        return defaultDir.path();
    }

    void SetUp() override { clearSlots(); }
    void TearDown() override { clearSlots(); }
    static void clearSlots() {
        for (int i = 0; i < TMP_SLOT_COUNT; ++i)
            tmp_FreeSlot(i);
        tmp_nextSlot = 0;
    }
};

}  // namespace

TEST_F(TempFileTest, NameInFolderFollowsTheFolderPreference) {
    const qvtest::TempDir& tmpFolder = second;
    const std::string missing = folder.file("missing");
    struct Case {
        const char* tmpValue;  // TMP, or null for unset
        const char* given;
        std::string expected;
    } cases[] = {
        {nullptr, folder.path().c_str(), folder.path()},
        {tmpFolder.path().c_str(), folder.path().c_str(), tmpFolder.path()},
        {missing.c_str(), folder.path().c_str(), folder.path()},
        // A folder that does not exist falls back to the default folder, never the current one.
        {nullptr, missing.c_str(), defaultDir.path()},
        {missing.c_str(), missing.c_str(), defaultFor(missing.c_str())},
        {nullptr, "", defaultDir.path()},
        {nullptr, nullptr, defaultDir.path()},
        {tmpFolder.path().c_str(), nullptr, tmpFolder.path()},
    };
    for (const Case& c : cases) {
        qvtest::ScopedEnv env("TMP", c.tmpValue);
        char name[512];
        if (!path_IsDirectory(c.expected.c_str())) {  // a default folder that is not there
            EXPECT_EQ(tmp_MakeNameIn(c.given, name, sizeof name), 0);
            continue;
        }
        ASSERT_EQ(tmp_MakeNameIn(c.given, name, sizeof name), 1);
        EXPECT_EQ(folderOf(name), c.expected) << (c.given ? c.given : "<null>");
        EXPECT_EQ(baseOf(name)[0], 'c') << name;
        expectFreshFile(name);
    }

    char name[512];
    ASSERT_EQ(tmp_MakeName(name, sizeof name), 1);
    EXPECT_EQ(folderOf(name), defaultDir.path());
    expectFreshFile(name);
}

// The file is made when its name is, so no one can plant a link at the name in between, and
// two names never collide.
TEST_F(TempFileTest, NamesAreCreatedExclusively) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[512];
        ASSERT_EQ(tmp_MakeNameIn(folder.path().c_str(), name, sizeof name), 1);
        expectFreshFile(name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(entries(folder.path()), 50u);

    // A folder where nothing can be created gives no name.
    char name[512] = "untouched";
    qvtest::ScopedEnv env(DEFAULT_FOLDER_VARIABLE, unwritable.c_str());
    EXPECT_EQ(tmp_MakeName(name, sizeof name), 0);
    EXPECT_STREQ(name, "untouched");
}

TEST_F(TempFileTest, NameThatDoesNotFitIsRefusedWithoutAFile) {
    char probe[512];
    ASSERT_EQ(tmp_MakeNameIn(folder.path().c_str(), probe, sizeof probe), 1);
    const std::size_t needed = std::strlen(probe) + 1;
    path_Remove(probe);

    char name[512];
    std::memset(name, 'u', sizeof name);
    EXPECT_EQ(tmp_MakeNameIn(folder.path().c_str(), name, needed - 1), 0);
    EXPECT_EQ(name[0], 'u');
    EXPECT_EQ(tmp_MakeNameIn(folder.path().c_str(), nullptr, 512), 0);
    EXPECT_EQ(tmp_MakeName(nullptr, 512), 0);
    EXPECT_EQ(entries(folder.path()), 0u);
    EXPECT_EQ(tmp_MakeNameIn(folder.path().c_str(), name, needed), 1);
    EXPECT_EQ(std::strlen(name) + 1, needed);
}

TEST_F(TempFileTest, CreateInChoosesFolder) {
    const qvtest::TempDir& tmpFolder = second;
    struct Case {
        const char* tmpValue;
        const char* given;
        std::string expected;
    } cases[] = {
        {nullptr, folder.path().c_str(), folder.path()},
        {tmpFolder.path().c_str(), folder.path().c_str(), tmpFolder.path()},
        // No folder, or an empty one: a default name, whatever TMP says.
        {tmpFolder.path().c_str(), "", defaultFor(tmpFolder.path().c_str())},
        {tmpFolder.path().c_str(), nullptr, defaultFor(tmpFolder.path().c_str())},
    };
    for (const Case& c : cases) {
        qvtest::ScopedEnv env("TMP", c.tmpValue);
        TempFile* t = tmp_CreateIn(c.given);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->stream, nullptr);
        EXPECT_EQ(folderOf(tmp_GetName(t)), c.expected);
        EXPECT_EQ(baseOf(tmp_GetName(t))[0], 'c');
        expectFreshFile(tmp_GetName(t));
        EXPECT_EQ(tmp_Destroy(t), 0);
    }
    TempFile* t = tmp_Create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(folderOf(tmp_GetName(t)), defaultDir.path());
    tmp_Destroy(t);
    EXPECT_EQ(entries(defaultDir.path()), 0u);
    EXPECT_EQ(entries(folder.path()), 0u);
    EXPECT_EQ(entries(tmpFolder.path()), 0u);
}

TEST_F(TempFileTest, ClosingTheOwnedStreamDeletesTheFile) {
    TempFile* t = tmp_CreateIn(folder.path().c_str());
    ASSERT_NE(t, nullptr);
    const std::string name = tmp_GetName(t);
    Stream* s = tmp_Open(t, "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->owner, t);
    EXPECT_EQ(t->stream, s);
    EXPECT_EQ(strm_Write("abc", 1, 3, s), 3);
    EXPECT_EQ(strm_Close(s), 0);  // frees the TempFile too
    EXPECT_FALSE(path_Exists(name.c_str()));
}

TEST_F(TempFileTest, CloseKeepsTheFileAndDestroyRemovesIt) {
    TempFile* t = tmp_CreateIn(folder.path().c_str());
    ASSERT_NE(t, nullptr);
    const std::string name = tmp_GetName(t);
    Stream* s = tmp_Open(t, "wb");
    ASSERT_NE(s, nullptr);
    strm_Write("hello", 1, 5, s);
    EXPECT_EQ(tmp_Close(t), 0);
    EXPECT_EQ(t->stream, nullptr);
    EXPECT_EQ(tmp_Close(t), 1);  // no stream any more
    auto bytes = qvtest::readFile(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");

    // Reopened for reading, as a reader of what was written would.
    s = tmp_Open(t, "rb");
    ASSERT_NE(s, nullptr);
    char buf[5];
    EXPECT_EQ(strm_Read(buf, 1, 5, s), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Opening again replaces the stream; the file stays.
    Stream* again = tmp_Open(t, "rb");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(t->stream, again);
    EXPECT_TRUE(path_Exists(name.c_str()));

    EXPECT_EQ(tmp_Destroy(t), 0);
    EXPECT_FALSE(path_Exists(name.c_str()));
}

TEST_F(TempFileTest, FailuresAndNulls) {
    EXPECT_EQ(tmp_Open(nullptr, "rb"), nullptr);
    EXPECT_EQ(tmp_Close(nullptr), 1);
    EXPECT_EQ(tmp_Destroy(nullptr), 0);
    EXPECT_EQ(tmp_GetName(nullptr), nullptr);

    // An open that fails leaves the TempFile named and without a stream; a file already gone
    // is no error when it is destroyed.
    TempFile* t = tmp_CreateIn(folder.path().c_str());
    ASSERT_NE(t, nullptr);
    path_Remove(tmp_GetName(t));
    EXPECT_EQ(tmp_Open(t, "rb"), nullptr);
    EXPECT_NE(tmp_GetName(t), nullptr);
    EXPECT_EQ(t->stream, nullptr);
    EXPECT_EQ(tmp_Destroy(t), 0);

    qvtest::ScopedEnv env(DEFAULT_FOLDER_VARIABLE, unwritable.c_str());
    EXPECT_EQ(tmp_Create(), nullptr);
}

TEST_F(TempFileTest, TwentySlotsTakenInTurn) {
    qvtest::ScopedEnv env("TMP", folder.path().c_str());
    for (int i = 0; i < TMP_SLOT_COUNT; ++i)
        EXPECT_EQ(tmp_NewSlot(), i);
    EXPECT_EQ(entries(folder.path()), 20u);
    EXPECT_EQ(tmp_NewSlot(), -1);
    EXPECT_EQ(entries(folder.path()), 20u);  // a failed search leaves no file behind

    const std::string seventh = tmp_GetSlotName(7);
    tmp_FreeSlot(7);
    EXPECT_EQ(tmp_GetSlotName(7), nullptr);
    EXPECT_FALSE(path_Exists(seventh.c_str()));
    EXPECT_EQ(tmp_nextSlot, 0);  // freeing does not move the search
    EXPECT_EQ(tmp_NewSlot(), 7);
    EXPECT_EQ(tmp_nextSlot, 8);

    for (int i = 0; i < TMP_SLOT_COUNT; ++i)
        tmp_FreeSlot(i);
    EXPECT_EQ(entries(folder.path()), 0u);
    EXPECT_EQ(tmp_NewSlot(), 8);  // the search goes on from one past the slot taken last
}

// Slots and files made in the temporary folder (the JPEG library's spill files) follow the same
// rule; a TMP that names no folder gives way to TEMP there.
TEST_F(TempFileTest, SlotFolderComesFromTmpThenTemp) {
    const qvtest::TempDir& tmpFolder = second;
    const qvtest::TempDir& tempFolder = third;
    struct Case {
        const char* tmpValue;
        const char* tempValue;
        std::string expected;
    } cases[] = {
        {tmpFolder.path().c_str(), tempFolder.path().c_str(), tmpFolder.path()},
        {nullptr, tempFolder.path().c_str(), tempFolder.path()},
        {"", tempFolder.path().c_str(), tempFolder.path()},
        {nullptr, nullptr, defaultDir.path()},
    };
    for (const Case& c : cases) {
        qvtest::ScopedEnv a("TMP", c.tmpValue), b("TEMP", c.tempValue);
        int slot = tmp_NewSlot();
        ASSERT_GE(slot, 0);
        ASSERT_NE(tmp_GetSlotName(slot), nullptr);
        EXPECT_EQ(folderOf(tmp_GetSlotName(slot)), c.expected);
        EXPECT_EQ(baseOf(tmp_GetSlotName(slot))[0], 'c');
        expectFreshFile(tmp_GetSlotName(slot));
        tmp_FreeSlot(slot);
        TempFile* t = tmp_CreateInTempFolder();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(folderOf(tmp_GetName(t)), c.expected);
        expectFreshFile(tmp_GetName(t));
        tmp_Destroy(t);
    }
    {
        qvtest::ScopedEnv a("TMP", "/no/such/folder"), b("TEMP", third.path().c_str());
        TempFile* t = tmp_CreateInTempFolder();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(folderOf(tmp_GetName(t)), third.path());
        tmp_Destroy(t);
    }
    int slot = tmp_NewSlotIn(folder.path().c_str());
    EXPECT_EQ(folderOf(tmp_GetSlotName(slot)), folder.path());
    tmp_FreeSlot(slot);
    slot = tmp_NewSlotIn("");
    EXPECT_EQ(folderOf(tmp_GetSlotName(slot)), defaultDir.path());
    tmp_FreeSlot(slot);
}

TEST_F(TempFileTest, SlotStreams) {
    for (int bad : {-1, TMP_SLOT_COUNT}) {
        EXPECT_EQ(tmp_OpenSlot(bad, "wb"), nullptr);
        EXPECT_EQ(tmp_GetSlotName(bad), nullptr);
        tmp_CloseSlot(bad);
        tmp_FreeSlot(bad);
    }
    EXPECT_EQ(tmp_OpenSlot(3, "wb"), nullptr);  // a free slot

    int slot = tmp_NewSlotIn(folder.path().c_str());
    ASSERT_EQ(slot, 0);
    const std::string name = tmp_GetSlotName(slot);
    Stream* s = tmp_OpenSlot(slot, "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tmp_slots[slot].stream, s);
    strm_Write("slot", 1, 4, s);
    tmp_CloseSlot(slot);
    EXPECT_EQ(tmp_slots[slot].stream, nullptr);
    tmp_CloseSlot(slot);  // nothing to close
    auto bytes = qvtest::readFile(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "slot");

    s = tmp_OpenSlot(slot, "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(strm_GetChar(s), 's');
    EXPECT_NE(tmp_OpenSlot(slot, "rb"), nullptr);  // reopening replaces the stream
    tmp_FreeSlot(slot);                            // closes the stream and deletes the file
    EXPECT_FALSE(path_Exists(name.c_str()));

    // A file that cannot be opened leaves the slot named, without a stream.
    slot = tmp_NewSlotIn(folder.path().c_str());
    path_Remove(tmp_GetSlotName(slot));
    EXPECT_EQ(tmp_OpenSlot(slot, "rb"), nullptr);
    EXPECT_NE(tmp_GetSlotName(slot), nullptr);
    EXPECT_EQ(tmp_slots[slot].stream, nullptr);
}
