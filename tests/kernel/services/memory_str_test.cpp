/*
 * Checks the memory and string helpers, first for the fixed answers they give on null arguments
 * and then for their results at the edges. Buffers are prefilled with a marker byte where a test
 * must see which bytes were left alone. Memory from mem_AllocArray and str_Format belongs to the
 * caller, who returns it through mem_Free and str_Free.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/services/memory.h"
#include "kernel/services/str.h"

TEST(Memory, NullTolerance) {
    char buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(mem_Set(nullptr, 0, 4), nullptr);
    EXPECT_EQ(mem_Copy(nullptr, buf, 4), nullptr);
    EXPECT_EQ(mem_Copy(buf, nullptr, 4), nullptr);
    EXPECT_EQ(mem_Compare(nullptr, buf, 4), 0);
    mem_Zero(nullptr, 4);
    mem_Free(nullptr);
    // This expects a little-endian host.
    EXPECT_EQ(mem_HostIsBigEndian(), 0);
    EXPECT_EQ(mem_Compact(), 0);
}

TEST(Memory, CompareCopyAndArrays) {
    const unsigned char x[] = {1, 0x80, 3};
    const unsigned char y[] = {1, 0x7F, 3};
    // 0x80 is 128 and beats 0x7F, which is 127. As a signed char it would be -128 and the sign
    // would flip.
    EXPECT_EQ(mem_Compare(x, y, 3), 1);  // bytes compare unsigned
    EXPECT_EQ(mem_Compare(y, x, 3), -1);
    EXPECT_EQ(mem_Compare(x, x, 3), 0);
    unsigned char out[3] = {};
    // The source comes first here, and the destination is returned.
    EXPECT_EQ(mem_CopyBytes(x, out, 3), out);
    EXPECT_EQ(mem_Compare(x, out, 3), 0);
    // The product wraps to SIZE_MAX - 3, which is below the limit, so comparing only the wrapped
    // product would let it through.
    EXPECT_EQ(mem_AllocArray(SIZE_MAX / 2, 4, SIZE_MAX), nullptr);
    EXPECT_EQ(mem_AllocArray(1000, 1000, 999999), nullptr);
    // The limit is inclusive: 10 * 10 equals 100 and passes, while 1,000,000 against 999,999 fails
    // above.
    void* p = mem_AllocArray(10, 10, 100);
    EXPECT_NE(p, nullptr);
    mem_Free(p);
}

TEST(Strings, NullResults) {
    char buf[8] = "abc";
    EXPECT_EQ(str_Dup(nullptr), nullptr);
    EXPECT_EQ(str_Len(nullptr), 0u);
    EXPECT_EQ(str_Copy(nullptr, "a"), nullptr);
    EXPECT_EQ(str_Copy(buf, nullptr), nullptr);
    EXPECT_EQ(str_CopyN(buf, nullptr, 2), nullptr);
    EXPECT_EQ(str_Cat(buf, nullptr), nullptr);
    // Null on either side gives -1, so this result does not prove an order.
    EXPECT_EQ(str_Compare(nullptr, "a"), -1);
    EXPECT_EQ(str_Compare("a", nullptr), -1);
    EXPECT_EQ(str_CompareN(nullptr, "a", 1), -1);
    EXPECT_EQ(str_CompareNoCase("a", nullptr), -1);
    EXPECT_EQ(str_Find(nullptr, "a"), nullptr);
    EXPECT_EQ(str_ToInt(nullptr), 0);
    EXPECT_EQ(str_ToDouble(nullptr), 0.0);
    str_ToLower(nullptr);
    EXPECT_STREQ(buf, "abc");
}

TEST(Strings, CompareCopyConvert) {
    struct Case {
        const char* a;
        const char* b;
        int cmp;
        int nocase;
    } cases[] = {
        {"abc", "abc", 0, 0},  {"abc", "abd", -1, -1}, {"b", "a", 1, 1},
        {"ABC", "abc", -1, 0}, {"\xE9", "e", 1, 1},  // unsigned bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str_Compare(c.a, c.b), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(str_CompareNoCase(c.a, c.b), c.nocase) << c.a << " " << c.b;
    }
    EXPECT_EQ(str_CompareN("abcx", "abcy", 3), 0);

    char pad[6];
    std::memset(pad, 'z', sizeof pad);
    str_CopyN(pad, "ab", 5);
    // Two letters and three zero bytes fill n = 5, and the sixth byte keeps its marker.
    EXPECT_EQ(std::string(pad, 5), std::string("ab\0\0\0", 5));
    EXPECT_EQ(pad[5], 'z');
    std::memset(pad, 'z', sizeof pad);
    str_CopyN(pad, "abcdefg", 3);  // no terminator when the source is as long as n
    EXPECT_EQ(std::string(pad, 4), "abcz");

    EXPECT_EQ(str_ToInt("  -42x"), -42);
    EXPECT_DOUBLE_EQ(str_ToDouble("2.5e1"), 25.0);
    char lower[] = "MiXeD 1";
    str_ToLower(lower);
    EXPECT_STREQ(lower, "mixed 1");
    EXPECT_STREQ(str_Find("haystack", "st"), "stack");
}

TEST(Strings, FormatIsCutTo2999) {
    std::string longText(5000, 'x');
    // The text alone passes the limit, so the "-7" is lost.
    char* s = str_Format("%s-%d", longText.c_str(), 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(str_Len(s), 2999u);
    str_Free(s);
    s = str_Format("%d:%s", 12, "ab");
    EXPECT_STREQ(s, "12:ab");
    str_Free(s);
}
