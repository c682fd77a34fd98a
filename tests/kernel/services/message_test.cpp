/*
 * Tests the message catalog and the message log. Catalog tests write a small text file, load it
 * and compare the resulting entries, each an id with its text, before freeing the catalog. Log
 * tests point the global msg_logStream at a scratch file through LogFile, then compare the file
 * with msg_logBuffer, the shared buffer that holds the last formatted message. Since stream and
 * buffer are global, LogFile sets the stream back to null when it ends, and the last test depends
 * on that.
 */
#include "kernel/services/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

// The texts are copied into strings, so the result stays valid after the catalog is freed.
Entries entriesOf(const MessageCatalog* catalog) {
    Entries out;
    for (int i = 0; i < catalog->count; ++i)
        out.emplace_back(catalog->entries[i]->id, catalog->entries[i]->text);
    return out;
}

// Points the log at a scratch file while it lives.
class LogFile {
  public:
    LogFile() : path_(dir_.file("log.txt")) {
        stream_ = strm_OpenFile(path_.c_str(), "wb");
        msg_logStream = stream_;
    }
    ~LogFile() {
        // The global is cleared before the close, so no later log call can reach a closed stream.
        msg_logStream = nullptr;
        strm_Close(stream_);
    }
    // The file is read while the stream is still open, so logged text has to be in the file by
    // then.
    std::string text() const {
        auto bytes = qvtest::readFile(path_);
        return {bytes.begin(), bytes.end()};
    }

  private:
    // The order matters: path_ is built from dir_, so dir_ must be declared first.
    qvtest::TempDir dir_;
    std::string path_;
    Stream* stream_ = nullptr;
};

}  // namespace

TEST(MessageCatalog, ReadTable) {
    // A text keeps at most 799 characters. The rest of the long line is dropped up to its line
    // end, so the next entry is still read as id 2.
    const std::string longText(900, 'x');
    struct Case {
        const char* what;
        std::string file;
        Entries entries;
    };
    // Leading white space is skipped, then digits form the id and the remainder is the text,
    // including the blank after the number. A line that starts with letters gets id 0, so "  abc
    // 12" gives 0 and "abc 12". Lines with nothing but white space make no entry.
    const Case cases[] = {
        {"blank kept, none needed", "100 First\n101Second\n", {{100, " First"}, {101, "Second"}}},
        {"CR LF", "100 First\r\n101Second\r\n", {{100, " First"}, {101, "Second"}}},
        {"CR alone", "1a\r2b", {{1, "a"}, {2, "b"}}},
        {"letters only", "letters only\n", {{0, "letters only"}}},
        {"leading blanks before letters", "  abc 12\n", {{0, "abc 12"}}},
        {"empty", "", {}},
        {"white space only", " \n\t\r\n", {}},
        {"empty lines, no final line feed", "\n\n  7 x\n\n\t8y", {{7, " x"}, {8, "y"}}},
        {"number alone", "5\n6 six\n", {{5, ""}, {6, " six"}}},
        {"long text cut",
         "1" + longText + "\n2 next\n",
         {{1, std::string(799, 'x')}, {2, " next"}}},
        {"duplicates kept", "3 a\n3 b\n", {{3, " a"}, {3, " b"}}},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cat.txt");
        qvtest::writeFile(path, c.file);
        MessageCatalog* catalog = msg_LoadCatalog(path.c_str());
        ASSERT_NE(catalog, nullptr);
        EXPECT_EQ(entriesOf(catalog), c.entries);
        msg_FreeCatalog(catalog);
    }
}

TEST(MessageCatalog, ManyLines) {
    std::string file;
    for (int i = 0; i < 500; ++i)
        file += std::to_string(i) + " m" + std::to_string(i) + "\n";
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("cat.txt"), file);
    MessageCatalog* catalog = msg_LoadCatalog(dir.file("cat.txt").c_str());
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->count, 500);
    EXPECT_STREQ(msg_Lookup(catalog, 0), " m0");
    EXPECT_STREQ(msg_Lookup(catalog, 499), " m499");
    msg_FreeCatalog(catalog);
}

TEST(MessageCatalog, Lookup) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("cat.txt"), std::string("3 first\n4 four\n3 second\n"));
    MessageCatalog* catalog = msg_LoadCatalog(dir.file("cat.txt").c_str());
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(msg_Lookup(catalog, 3), " first");  // the first of duplicates wins
    EXPECT_STREQ(msg_Lookup(catalog, 4), " four");
    EXPECT_EQ(msg_Lookup(catalog, 5), nullptr);
    EXPECT_EQ(msg_Lookup(nullptr, 3), nullptr);
    EXPECT_EQ(msg_FreeCatalog(catalog), 0);

    qvtest::writeFile(dir.file("empty.txt"), std::string());
    MessageCatalog* empty = msg_LoadCatalog(dir.file("empty.txt").c_str());
    ASSERT_NE(empty, nullptr);
    // An empty file gives a valid catalog without entries, while a missing file gives null.
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(msg_Lookup(empty, 0), nullptr);
    msg_FreeCatalog(empty);
}

TEST(MessageCatalog, Failures) {
    qvtest::TempDir dir;
    EXPECT_EQ(msg_LoadCatalog(dir.file("missing.txt").c_str()), nullptr);
    EXPECT_EQ(msg_LoadCatalog(nullptr), nullptr);
    EXPECT_EQ(msg_ReadCatalog(nullptr), nullptr);
    EXPECT_EQ(msg_FreeCatalog(nullptr), 0);
    EXPECT_EQ(msg_NewEntry(1, nullptr), nullptr);
    msg_FreeEntry(nullptr);
    MessageEntry* entry = msg_NewEntry(9, "nine");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 9);
    EXPECT_STREQ(entry->text, "nine");
    msg_FreeEntry(entry);
}

TEST(MessageLog, FormatsAndWrites) {
    LogFile log;
    msg_Log("%s %d\n", "value", 42);
    msg_WriteLog("raw");
    msg_WriteLog(nullptr);
    EXPECT_EQ(log.text(), "value 42\nraw");
    // msg_WriteLog sends its text straight to the stream, so the buffer still holds the message
    // formatted before it.
    EXPECT_STREQ(msg_logBuffer, "value 42\n");
}

// The buffer is 1,648 bytes: a longer message is cut, never written past the end.
TEST(MessageLog, LongMessageIsCut) {
    const std::string message(3000, 'm');
    LogFile log;
    msg_Log("%s", message.c_str());
    // One of the 1,648 bytes is the terminator, which leaves 1,647 characters.
    EXPECT_EQ(log.text(), message.substr(0, 1647));
    EXPECT_EQ(std::strlen(msg_logBuffer), 1647u);
}

TEST(MessageLog, NoStreamWritesNothing) {
    ASSERT_EQ(msg_logStream, nullptr);
    msg_Log("dropped %d", 1);
    msg_WriteLog("dropped");
    msg_Log(nullptr);
    msg_ReportError("StretchDIBits", 1);
    // Formatting happens even without a stream, so the buffer changes though nothing is written.
    // The null format and the error report leave it as it was.
    EXPECT_STREQ(msg_logBuffer, "dropped 1");
}
