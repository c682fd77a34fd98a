/*
 * Exercises the strm_ functions over files, a memory buffer and a scripted string. The scripted
 * stream shows exactly which bytes a reader consumed and counts refused push-backs, so the parsing
 * tests check the value, the result code and the unread rest together. File streams cover the
 * slots, sizes, seeking and copying. Each case builds its own source stream, because reading moves
 * the position.
 */
#include "kernel/services/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/services/receive_buffer.h"
#include "kernel/services/str.h"
#include "tests/support/support.h"

namespace {

// A stream over a string that records every push-back, so that a push-back of -1 shows.
struct Script {
    std::string data;
    // Index of the next byte to read; it stays between 0 and data.size().
    std::size_t pos = 0;
    // Counts push-backs of a negative value and those made before anything was read.
    int badPushBacks = 0;
};

// The cast to unsigned char keeps a 0xFF byte at 255; as a plain char it could become -1 and look
// like the end. At the end the position stays put, so further calls give -1 again.
int scriptGetChar(void* h) {
    auto* s = static_cast<Script*>(h);
    if (s->pos >= s->data.size()) return -1;
    return static_cast<unsigned char>(s->data[s->pos++]);
}
int scriptUngetChar(int byte, void* h) {
    auto* s = static_cast<Script*>(h);
    if (byte < 0 || s->pos == 0) {
        ++s->badPushBacks;
        return -1;
    }
    // The byte is written into the data, so pushing back a different value than was read would
    // show up in rest().
    s->data[--s->pos] = static_cast<char>(byte);
    return byte;
}
// True as soon as the last byte is consumed, without needing a failed read first.
int scriptIsEof(void* h) {
    auto* s = static_cast<Script*>(h);
    return s->pos >= s->data.size();
}

// Joins a Script to a Stream. The handle points at the script member of this same object, so a
// copy would still read from the original; keep instances where they were built.
struct ScriptStream {
    Script script;
    Stream stream;
    explicit ScriptStream(std::string text) {
        script.data = std::move(text);
        stream.handle = &script;
        stream.getChar = scriptGetChar;
        stream.ungetChar = scriptUngetChar;
        stream.isEof = scriptIsEof;
    }
    Stream* get() { return &stream; }
    // Includes bytes that were pushed back, which is how the tests see that a delimiter was left
    // for the next reader.
    std::string rest() const { return script.data.substr(script.pos); }
};

std::string take(char* s) {
    std::string r = s ? s : "<null>";
    str_Free(s);
    return r;
}

// Drains the stream, so its position is at the end afterwards.
std::string restOf(Stream* s) {
    std::string r;
    for (int c = strm_GetChar(s); c != -1; c = strm_GetChar(s))
        r.push_back(static_cast<char>(c));
    return r;
}

// A file holding the given bytes, opened with the given mode.
struct FileStream {
    // The order of the members matters: path is built from dir, and dir is destroyed last, after
    // the destructor has closed the stream.
    qvtest::TempDir dir;
    std::string path = dir.file("data.bin");
    Stream* stream = nullptr;
    // The bytes are written before the open, so a read mode finds them; a "w" mode truncates them
    // away. The stream is null if the open fails.
    FileStream(const std::string& bytes, const char* mode = "rb") {
        qvtest::writeFile(path, bytes);
        stream = strm_OpenFile(path.c_str(), mode);
    }
    ~FileStream() { strm_Close(stream); }
};

std::string bytesOf(const qvtest::Bytes& b) {
    return {b.data().begin(), b.data().end()};
}

}  // namespace

// A null stream must give an error value from each call and never crash, so callers can read
// without checking the open first. strm_Rewind returns nothing, so here it only has to come back.
TEST(Stream, NullStreamLooksLikeExhaustedData) {
    char buf[4];
    EXPECT_EQ(strm_OpenFile("/nonexistent/folder/file", "rb"), nullptr);
    EXPECT_EQ(strm_OpenFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(strm_Read(buf, 1, 4, nullptr), -1);
    EXPECT_EQ(strm_Write(buf, 1, 4, nullptr), -1);
    EXPECT_EQ(strm_WriteData(buf, 1, 4, nullptr), -1);
    EXPECT_EQ(strm_Seek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(strm_Tell(nullptr), -1);
    EXPECT_EQ(strm_GetSize(nullptr), -1);
    EXPECT_EQ(strm_GetChar(nullptr), -1);
    EXPECT_EQ(strm_UngetChar('a', nullptr), -1);
    EXPECT_EQ(strm_IsEof(nullptr), -1);
    EXPECT_EQ(strm_IsError(nullptr), -1);
    EXPECT_EQ(strm_Flush(nullptr), -1);
    strm_Rewind(nullptr);
    EXPECT_EQ(strm_Close(nullptr), -1);
    EXPECT_EQ(strm_GetHandle(nullptr, STRM_FILE), nullptr);

    // A stream without a slot answers the same.
    Stream* bare = strm_Alloc();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->kind, 0);
    EXPECT_EQ(strm_GetChar(bare), -1);
    EXPECT_EQ(strm_Read(buf, 1, 4, bare), -1);
    // Closing a stream that has no slots succeeds, while closing null gives -1.
    EXPECT_EQ(strm_Close(bare), 0);
}

TEST(Stream, FileSlots) {
    FileStream f("", "w+b");
    Stream* s = f.stream;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, STRM_FILE);
    // The handle is handed out only when the requested kind matches the stream's own.
    EXPECT_NE(strm_GetHandle(s, STRM_FILE), nullptr);
    EXPECT_EQ(strm_GetHandle(s, STRM_MEMORY), nullptr);
    EXPECT_EQ(s->hasBytes, nullptr);

    // Results count items, not bytes: 4 items of 2 bytes return 4. With "ij" and 'k' the file then
    // holds 8 + 2 + 1 = 11 bytes.
    EXPECT_EQ(strm_Write("abcdefgh", 2, 4, s), 4);
    EXPECT_EQ(strm_WriteData("ij", 1, 2, s), 2);
    EXPECT_EQ(s->putChar('k', s->handle), 'k');
    EXPECT_EQ(strm_Flush(s), 0);
    EXPECT_EQ(strm_GetSize(s), 11);
    EXPECT_EQ(strm_Tell(s), 11);

    strm_Rewind(s);
    EXPECT_EQ(strm_Tell(s), 0);
    char buf[8] = {};
    EXPECT_EQ(strm_Read(buf, 3, 2, s), 2);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(strm_GetChar(s), 'g');
    // The pushed-back byte need not be the one read: 'G' replaces 'g' for the next read.
    EXPECT_EQ(strm_UngetChar('G', s), 'G');
    EXPECT_EQ(strm_GetChar(s), 'G');
    // Two before the end of 11 bytes is offset 9, where 'j' stands.
    EXPECT_EQ(strm_Seek(s, -2, SEEK_END), 0);
    EXPECT_EQ(restOf(s), "jk");
    EXPECT_NE(strm_IsEof(s), 0);
    EXPECT_EQ(strm_IsError(s), 0);
    EXPECT_NE(strm_Seek(s, -100, SEEK_SET), 0);
    // Whole items only: 3 bytes left are one 2-byte item.
    EXPECT_EQ(strm_Seek(s, 8, SEEK_SET), 0);
    EXPECT_EQ(strm_Read(buf, 2, 4, s), 1);
}

// What is left to read is known for a file and for a memory stream whose sender is done.
TEST(Stream, BytesLeft) {
    FileStream f("", "w+b");
    ASSERT_EQ(strm_Write("abcdefghij", 1, 10, f.stream), 10);
    strm_Rewind(f.stream);
    char buf[4];
    ASSERT_EQ(strm_Read(buf, 1, 3, f.stream), 3);
    EXPECT_EQ(strm_BytesLeft(f.stream), 7);

    Stream* memory = strm_OpenMemory(nullptr, 16);
    // The test plays the sender by appending straight to the buffer behind the stream. The pointer
    // is not used after the stream is closed.
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(memory, STRM_MEMORY));
    rbuf_Append(buffer, "abcdef", 6);
    ASSERT_EQ(strm_Read(buf, 1, 2, memory), 2);
    EXPECT_EQ(strm_BytesLeft(memory), -1);  // more may come
    rbuf_SetDone(buffer);
    // Of 6 bytes 2 were read; the count is given only now that no more can arrive.
    EXPECT_EQ(strm_BytesLeft(memory), 4);
    strm_Close(memory);
    EXPECT_EQ(strm_BytesLeft(nullptr), -1);
}

TEST(Stream, ByteOrderReaders) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int be32Result;
        std::uint32_t be32;
        int be16Result;
        std::uint16_t be16;
        std::uint16_t le16;
        std::uint32_t le32;
    } cases[] = {
        {{0x12, 0x34, 0x56, 0x78}, 0, 0x12345678, 0, 0x1234, 0x3412, 0x78563412},
        // FF FF reads as 0xFFFF little-endian, the same as the end of the data.
        {{0xFF, 0xFF}, -1, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF},
        {{0xAB}, -1, 0xAB, -1, 0xAB, 0xFFFF, 0xFFFFFFFF},
        {{}, -1, 0, -1, 0, 0xFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::string text(c.bytes.begin(), c.bytes.end());
        // The preset 7 shows that the output is overwritten even when no byte could be read.
        std::uint32_t u32 = 7;
        std::uint16_t u16 = 7;
        // One stream per reader, since each consumes its bytes. On a single AB the big-endian
        // readers keep 0xAB and report -1, while the little-endian ones drop it and return all
        // ones.
        ScriptStream a(text), b(text), d(text), e(text);
        EXPECT_EQ(strm_ReadU32BE(a.get(), &u32), c.be32Result);
        EXPECT_EQ(u32, c.be32);  // the bytes read so far are in the output
        EXPECT_EQ(strm_ReadU16BE(b.get(), &u16), c.be16Result);
        EXPECT_EQ(u16, c.be16);
        EXPECT_EQ(strm_ReadU16LE(d.get()), c.le16);
        EXPECT_EQ(strm_ReadU32LE(e.get()), c.le32);
    }
    EXPECT_EQ(strm_ReadU32BE(nullptr, nullptr), -1);
    EXPECT_EQ(strm_ReadU16LE(nullptr), 0xFFFF);
}

TEST(Stream, ReadFloat32BE) {
    struct Case {
        std::uint32_t bits;
        int result;
        double value;
    } cases[] = {
        {0x7F800000, 0, 8388607.0},              // +infinity
        {0xFF800000, 0, -8388608.0},             // -infinity
        {0x7FC00000, -1, 0.0},                   // NaN
        {0x3F800000, 0, 1.0},                    // exact table
        {0xC0000000, 0, -2.0},                   // exact table, negative
        {0x00000001, 0, std::ldexp(1.0, -149)},  // smallest subnormal
        {0x80000000, 0, 0.0},                    // negative zero reads as 0.0
        {0x47000000, 0, 32768.0},                // outside the table
        {0x3EAAAAAB, 0, 0.3333333432674408},
    };
    // Infinities become finite limits, 2^23 - 1 and -2^23, with result 0, so callers need no check
    // for them. NaN is the value that is reported as an error.
    for (const Case& c : cases) {
        ScriptStream s(bytesOf(qvtest::Bytes().u32be(c.bits)));
        double v = 99.0;
        EXPECT_EQ(strm_ReadFloat32BE(s.get(), &v), c.result) << std::hex << c.bits;
        EXPECT_EQ(v, c.value) << std::hex << c.bits;
        // 0.0 and -0.0 compare equal, so the sign of a zero needs its own check.
        EXPECT_FALSE(std::signbit(v) && v == 0.0);
    }
    ScriptStream cut(std::string("\x3F\x80", 2));
    double v = 99.0;
    EXPECT_EQ(strm_ReadFloat32BE(cut.get(), &v), -1);
    // A float cut short gives 0.0, not a value made from the bytes that did arrive.
    EXPECT_EQ(v, 0.0);

    int sign, exponent;
    std::uint32_t mantissa;
    // 0xC0A00001 has sign bit 1, exponent bits 10000001 (129) and mantissa 0x200001. The exponent
    // is returned with its bias of 127 still in it.
    strm_SplitFloat32(0xC0A00001, &sign, &exponent, &mantissa);
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(exponent, 129);
    EXPECT_EQ(mantissa, 0x200001u);
    // The scale is 2^(exponent - 127): 120 gives 2^-7 and 134 gives 2^7.
    EXPECT_EQ(strm_ExponentScale(120), 1.0 / 128);
    EXPECT_EQ(strm_ExponentScale(134), 128.0);
    EXPECT_EQ(strm_ExponentScale(1), std::ldexp(1.0, -126));
    // The second argument is the implicit leading bit: 0x400000 / 2^23 = 0.5, plus 1 makes 1.5.
    // Subnormals pass 0, and 2^-23 times 2^-126 is the 2^-149 in the table above.
    EXPECT_EQ(strm_MantissaFraction(0x400000, 1), 1.5);
    EXPECT_EQ(strm_MantissaFraction(0x000001, 0), std::ldexp(1.0, -23));
}

TEST(Stream, ReadToken) {
    struct Case {
        const char* input;
        // Counts the terminating zero, so a capacity of 4 stores "abc". The remaining letters are
        // still consumed, which leaves the stream at the blank and not inside the word.
        int capacity;
        int eatNewline;
        int result;
        const char* token;
        const char* rest;
    } cases[] = {
        {"  P5\nrest", 100, 1, 0, "P5", "rest"},    // the ending line feed is eaten
        {"  P5\nrest", 100, 0, 0, "P5", "\nrest"},  // or left
        {"P5 rest", 100, 1, 0, "P5", " rest"},      // a blank always goes back
        {"\t\r\v\fword", 100, 0, 0, "word", ""},    // a word may run to the end
        {"abcdef x", 4, 0, 0, "abc", " x"},         // the rest of a long word is dropped
        {" \n\t ", 100, 1, -1, "", ""},
        {"", 100, 1, -1, "", ""},
    };
    for (const Case& c : cases) {
        ScriptStream s(c.input);
        char buf[100];
        EXPECT_EQ(strm_ReadToken(s.get(), buf, c.capacity, c.eatNewline), c.result) << c.input;
        EXPECT_STREQ(buf, c.token) << c.input;
        EXPECT_EQ(s.rest(), c.rest) << c.input;
        // A word that runs to the end of the data has no delimiter to return, and the -1 must not
        // be pushed back.
        EXPECT_EQ(s.script.badPushBacks, 0) << c.input;
    }
    char buf[4];
    EXPECT_EQ(strm_ReadToken(nullptr, buf, 4, 0), -1);
}

TEST(Stream, ReadUInt) {
    struct Case {
        const char* input;
        int eatNewline;
        // -1 means that only blanks were left. A non-digit gives 0 and stays unread, so a caller
        // cannot tell "a" from "0" by the result.
        int result;
        std::uint32_t value;
        const char* rest;
    } cases[] = {
        {"  12ab", 0, 0, 12, "ab"},
        {"a", 0, 0, 0, "a"},  // no digit: 0 with result 0
        {" \t\n ", 0, -1, 0, ""},
        {"640\n480", 1, 0, 640, "480"},
        {"640\n480", 0, 0, 640, "\n480"},
        {"7 8", 1, 0, 7, " 8"},
        {"4294967297", 0, 0, 1, ""},  // wraps on overflow
        {"99", 0, 0, 99, ""},
    };
    for (const Case& c : cases) {
        ScriptStream s(c.input);
        // A value that no case expects, which proves that 0 is stored on failure too.
        std::uint32_t v = 12345;
        EXPECT_EQ(strm_ReadUInt(s.get(), &v, c.eatNewline), c.result) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        EXPECT_EQ(s.rest(), c.rest) << c.input;
        EXPECT_EQ(s.script.badPushBacks, 0) << c.input;
    }
}

TEST(Stream, ReadLine) {
    // A line of this length must come back whole, neither cut nor split.
    const std::string longLine(250, 'q');
    // Each entry in lines is one call. Null means that no text was found, which is not always the
    // end: a leading CR gives null and the next call returns "abc". Leading line feeds are skipped
    // within one call instead.
    struct Case {
        std::string input;
        std::vector<std::string> lines;  // "<null>" for a null result
    } cases[] = {
        {"a\\\nb", {"a\r\nb", "<null>"}},  // a continued line keeps a CR LF break
        {"x\r\ny", {"x", "y", "<null>"}},
        {"\n\n\n", {"<null>"}},
        {"a\\\r\\\nb", {"a\r\nb"}},  // no second CR after a stored one
        {"\\\nb", {"\nb"}},          // nothing before the break: no CR
        {"ab\\", {"ab", "<null>"}},  // the data ends after the backslash
        {"\\\\x\n", {"\\x", "<null>"}},
        {"\rabc", {"<null>", "abc"}},  // a leading CR is not skipped
        {"\n\nfirst\n\nsecond", {"first", "second", "<null>"}},
        {longLine + "\nz", {longLine, "z"}},
    };
    for (const Case& c : cases) {
        ScriptStream s(c.input);
        // A backslash before a break drops out and the line goes on. In "a\\\r\\\nb" the first
        // continuation stores the CR and the second only adds the LF, giving one CR LF pair.
        for (const std::string& line : c.lines)
            EXPECT_EQ(take(strm_ReadLine(s.get())), line);
        EXPECT_EQ(s.script.badPushBacks, 0);
    }
    EXPECT_EQ(strm_ReadLine(nullptr), nullptr);
}

// The terminator ends the line alone: bytes after it belong to whatever comes next, as the
// raster of a binary PGM after its maxval line.
TEST(Stream, ReadLineLeavesTheBytesAfterItsTerminator) {
    // CR LF counts as one terminator, so "255\r\n\x0A" leaves just the last byte. After a lone CR
    // the reader has to look one byte ahead: in "255\r\x0D\x0A" that byte is not LF and goes back.
    struct Case {
        std::string input;
        std::string rest;
    } cases[] = {
        {"255\n\x0A\x0D", "\x0A\x0D"},
        {"255\n\x0D\x0A", "\x0D\x0A"},
        {"255\r\n\x0A", "\x0A"},
        {"255\r\x0D\x0A", "\x0D\x0A"},
        {"255\r", ""},
    };
    for (const Case& c : cases) {
        ScriptStream s(c.input);
        EXPECT_EQ(take(strm_ReadLine(s.get())), "255");
        EXPECT_EQ(s.rest(), c.rest);
        // For "255\r" the look-ahead meets the end, and that -1 must not be pushed back.
        EXPECT_EQ(s.script.badPushBacks, 0);

        // The same input through a real file, whose push-back is not the scripted one.
        FileStream f(c.input);
        EXPECT_EQ(take(strm_ReadLine(f.stream)), "255");
        EXPECT_EQ(restOf(f.stream), c.rest);
    }
}

TEST(Stream, CopyAllAndCopyN) {
    std::string source;
    // Since 7 is odd, the pattern passes through all 256 byte values, 0 and 0xFF among them, so no
    // value may act as an end marker.
    for (int i = 0; i < 3000; ++i)
        source.push_back(static_cast<char>(i * 7));
    qvtest::TempDir dir;
    std::string out = dir.file("out.bin");

    struct Case {
        long n;  // -1: strm_CopyAll
        int result;
        std::size_t copied;
    } cases[] = {
        {-1, 1, 3000}, {1500, 1, 1500}, {1024, 1, 1024}, {5000, 1, 3000}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        FileStream in(source);
        // Opening with "wb" empties the file, so a longer result from an earlier case cannot leave
        // a tail.
        Stream* dst = strm_OpenFile(out.c_str(), "wb");
        ASSERT_NE(dst, nullptr);
        // Asking for more than the source holds still succeeds: 5000 copies the 3000 bytes there
        // are. A count of 0 returns 0.
        int r = c.n < 0 ? strm_CopyAll(dst, in.stream) : strm_CopyN(dst, in.stream, c.n);
        // Closed before the file is read back, so that buffered bytes have reached it.
        strm_Close(dst);
        EXPECT_EQ(r, c.result) << c.n;
        auto got = qvtest::readFile(out);
        EXPECT_EQ(std::string(got.begin(), got.end()), source.substr(0, c.copied)) << c.n;
    }

    FileStream empty("");
    Stream* dst = strm_OpenFile(out.c_str(), "wb");
    // Nothing to copy returns 0, the same as a failed write.
    EXPECT_EQ(strm_CopyAll(dst, empty.stream), 0);
    EXPECT_EQ(strm_CopyN(dst, empty.stream, 10), 0);
    strm_Close(dst);

    // A destination that takes nothing makes a short write.
    FileStream in(source);
    // Opened with the default "rb", so writes to it fail.
    FileStream readOnly("x");
    EXPECT_EQ(strm_CopyAll(readOnly.stream, in.stream), 0);
    EXPECT_EQ(strm_Tell(in.stream), 1024);  // copying stopped at the short write
    EXPECT_EQ(strm_CopyN(readOnly.stream, in.stream, 10), 0);
}
