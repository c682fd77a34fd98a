/*
 * Drives a receive buffer both directly and through the memory stream that wraps it: bytes are
 * appended at one end and read through the stream at the other. The cases fix how capacity, unread
 * bytes and free space relate, when the end of data is reported, and how resizing or compacting
 * keeps unread bytes and the stream position. A closing random test mixes these operations and
 * compares what was read with what was sent.
 */
#include "kernel/services/receive_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/services/memory.h"

namespace {

// The value is i * 31 + 7 modulo 256, so neighbours differ: 7, 38, 69 and so on, with index 9
// wrapping from 286 to 30. The sequence repeats after 256 bytes.
std::vector<unsigned char> pattern(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 31 + 7);
    return v;
}

// A memory stream of the given capacity, closed with the test.
struct MemoryStream {
    // Must stay declared before buffer, because members are initialised in declaration order and
    // buffer is fetched from this stream.
    Stream* stream;
    // Borrowed from the stream's handle. Closing the stream releases it, so tests must not destroy
    // it themselves.
    ReceiveBuffer* buffer;
    explicit MemoryStream(long capacity, void* block = nullptr)
        : stream(strm_OpenMemory(block, capacity)),
          buffer(static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY))) {}
    ~MemoryStream() { strm_Close(stream); }
};

// Bytes before readPos have been consumed, those from readPos up to fill are unread, and the rest
// up to capacity is unused.
void expectInvariant(const ReceiveBuffer* b) {
    EXPECT_LE(0, b->readPos);
    EXPECT_LE(b->readPos, b->fill);
    EXPECT_LE(b->fill, b->capacity);
}

}  // namespace

TEST(ReceiveBuffer, OpenMemoryStartsEmpty) {
    MemoryStream m(8192);
    ASSERT_NE(m.stream, nullptr);
    ASSERT_NE(m.buffer, nullptr);
    EXPECT_EQ(m.stream->kind, STRM_MEMORY);
    EXPECT_EQ(strm_GetHandle(m.stream, STRM_FILE), nullptr);
    // The block is not allocated on opening: the capacity is already 8192 while data stays null.
    EXPECT_EQ(m.buffer->data, nullptr);
    EXPECT_EQ(rbuf_GetCapacity(m.buffer), 8192);
    EXPECT_EQ(rbuf_GetFreeSpace(m.buffer), 8192);
    EXPECT_EQ(rbuf_GetUnread(m.buffer), 0);
    EXPECT_EQ(rbuf_IsDone(m.buffer), 0);
    EXPECT_EQ(strm_Tell(m.stream), 0);
    EXPECT_EQ(strm_OpenMemory(nullptr, -1), nullptr);

    // A buffer made without a stream has no owner to close it, so it is destroyed by hand.
    ReceiveBuffer* b = rbuf_Create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->capacity, 0);
    EXPECT_EQ(rbuf_Destroy(b), 0);
}

TEST(ReceiveBuffer, NullBuffer) {
    const unsigned char byte = 1;
    EXPECT_EQ(rbuf_Append(nullptr, &byte, 1), 0);
    EXPECT_EQ(rbuf_GetCapacity(nullptr), 0);
    EXPECT_EQ(rbuf_GetUnread(nullptr), 0);
    EXPECT_EQ(rbuf_GetFreeSpace(nullptr), 0);
    EXPECT_EQ(rbuf_IsDone(nullptr), 0);
    EXPECT_EQ(rbuf_AtEnd(nullptr), 0);
    EXPECT_EQ(rbuf_SetDone(nullptr), 0);
    // Here 1 means refusal, whereas the counting calls above answer 0 for a null buffer.
    EXPECT_EQ(rbuf_Resize(nullptr, 10), 1);
    EXPECT_EQ(rbuf_Reallocate(nullptr, 10), 1);
    EXPECT_EQ(rbuf_Destroy(nullptr), 0);
}

TEST(ReceiveBuffer, AppendTakesWhatFits) {
    MemoryStream m(8192);
    const auto source = pattern(10000);
    EXPECT_EQ(rbuf_Append(m.buffer, source.data(), 10000), 8192);
    EXPECT_EQ(rbuf_GetFreeSpace(m.buffer), 0);
    std::vector<unsigned char> out(1000);
    EXPECT_EQ(strm_Read(out.data(), 1, 1000, m.stream), 1000);
    // Consumed bytes count as free space again: 8192 - 7192 unread leaves 1000. The next append
    // therefore takes 1000 of the 1808 bytes offered, and its source starts at 8192, where the
    // first append stopped.
    EXPECT_EQ(rbuf_GetFreeSpace(m.buffer), 1000);
    EXPECT_EQ(rbuf_Append(m.buffer, source.data() + 8192, 1808), 1000);
    EXPECT_EQ(rbuf_GetUnread(m.buffer), 8192);
    EXPECT_EQ(rbuf_Append(m.buffer, source.data(), 0), 0);
    EXPECT_EQ(rbuf_Append(m.buffer, nullptr, 5), 0);

    std::vector<unsigned char> rest(8192);
    EXPECT_EQ(strm_Read(rest.data(), 1, rest.size(), m.stream), 8192);
    // The first 1000 bytes were read earlier, so the remainder is the source from 1000 up to 9192,
    // across the seam between the two appends.
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), source.begin() + 1000));
    EXPECT_EQ(strm_Tell(m.stream), 9192);
}

TEST(ReceiveBuffer, EmptyBeforeAndAfterDone) {
    MemoryStream m(64);
    char c;
    // A result of -1 covers both "no byte yet" and "no more bytes". A reader has to ask strm_IsEof
    // to tell them apart, and that turns true only once the buffer is marked done and has been
    // emptied.
    EXPECT_EQ(strm_GetChar(m.stream), -1);
    EXPECT_EQ(strm_Read(&c, 1, 1, m.stream), 0);
    EXPECT_EQ(strm_IsEof(m.stream), 0);  // nothing has arrived yet
    EXPECT_EQ(rbuf_SetDone(m.buffer), 0);
    EXPECT_EQ(rbuf_IsDone(m.buffer), 1);
    EXPECT_EQ(strm_GetChar(m.stream), -1);
    EXPECT_EQ(strm_IsEof(m.stream), 1);  // the data has ended

    MemoryStream d(64);
    rbuf_Append(d.buffer, "ab", 2);
    rbuf_SetDone(d.buffer);
    // Marking the buffer done does not discard unread bytes, so the end is reported after 'b' has
    // been read and not before.
    EXPECT_EQ(rbuf_AtEnd(d.buffer), 0);
    EXPECT_EQ(strm_IsEof(d.stream), 0);
    EXPECT_EQ(strm_GetChar(d.stream), 'a');
    EXPECT_EQ(strm_GetChar(d.stream), 'b');
    EXPECT_EQ(strm_IsEof(d.stream), 1);
    EXPECT_EQ(strm_Read(&c, 1, 1, d.stream), 0);
}

TEST(ReceiveBuffer, ReadCountsWholeItems) {
    struct Case {
        std::size_t size, count;
        long unread;
        long result, consumed;
    } cases[] = {
        {6, 4, 8, 1, 8},  // the partial second item is consumed all the same
        {6, 1, 8, 1, 6},   {4, 2, 8, 2, 8}, {3, 1, 2, 0, 2},
        {1, 0, 8, 0, 0},   {0, 5, 8, 0, 0},  // items of no size read nothing
        {1, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryStream m(16);
        rbuf_Append(m.buffer, "abcdefgh", c.unread);
        std::vector<char> out(64);
        // The result is the number of whole items, while the position moves by bytes. With size 6,
        // count 4 and 8 unread bytes, 24 are wanted and 8 delivered: the result is 8 / 6 = 1, yet
        // the position becomes 8.
        EXPECT_EQ(strm_Read(out.data(), c.size, c.count, m.stream), c.result) << c.size;
        EXPECT_EQ(strm_Tell(m.stream), c.consumed) << c.size;
        EXPECT_EQ(rbuf_GetUnread(m.buffer), c.unread - c.consumed) << c.size;
        EXPECT_EQ(std::memcmp(out.data(), "abcdefgh", static_cast<std::size_t>(c.consumed)), 0);
    }
}

TEST(ReceiveBuffer, OtherMemorySlots) {
    MemoryStream m(16);
    rbuf_Append(m.buffer, "abcdef", 6);
    Stream* s = m.stream;
    EXPECT_EQ(strm_GetChar(s), 'a');
    EXPECT_EQ(strm_Write("xy", 1, 2, s), 0);
    EXPECT_EQ(strm_Seek(s, 0, SEEK_SET), -1);
    // The size still includes the 'a' already read, unlike the unread count, which is 5 at this
    // point. That is why hasBytes below accepts 5 and refuses 6.
    EXPECT_EQ(strm_GetSize(s), 6);  // what is stored
    EXPECT_EQ(s->putChar('x', s->handle), -1);
    EXPECT_EQ(strm_Flush(s), 0);
    EXPECT_EQ(strm_IsError(s), 0);
    EXPECT_EQ(s->rewind(s->handle), 0);
    strm_Rewind(s);
    EXPECT_EQ(strm_Tell(s), 1);  // rewinding does not move
    EXPECT_EQ(s->hasBytes(s->handle, 5), 1);
    EXPECT_EQ(s->hasBytes(s->handle, 6), 0);
    EXPECT_EQ(strm_GetChar(s), 'b');
}

TEST(ReceiveBuffer, UngetCharStepsBack) {
    MemoryStream m(16);
    EXPECT_EQ(strm_UngetChar('z', m.stream), -1);  // nothing read yet
    rbuf_Append(m.buffer, "abc", 3);
    // Appended bytes are not enough: stepping back needs a byte that has been read.
    EXPECT_EQ(strm_UngetChar('z', m.stream), -1);
    EXPECT_EQ(strm_GetChar(m.stream), 'a');
    EXPECT_EQ(strm_GetChar(m.stream), 'b');
    EXPECT_EQ(strm_UngetChar('b', m.stream), 'b');
    EXPECT_EQ(strm_Tell(m.stream), 1);
    EXPECT_EQ(rbuf_GetUnread(m.buffer), 2);
    EXPECT_EQ(strm_GetChar(m.stream), 'b');
    EXPECT_EQ(strm_UngetChar(-1, m.stream), -1);  // the end of data is never pushed back
    EXPECT_EQ(strm_GetChar(m.stream), 'c');
    // The pushed byte replaces the one read, so the next read returns 'C' and not the original
    // 'c'.
    EXPECT_EQ(strm_UngetChar('C', m.stream), 'C');
    EXPECT_EQ(strm_GetChar(m.stream), 'C');
    EXPECT_EQ(strm_Tell(m.stream), 3);
}

TEST(ReceiveBuffer, ReallocateKeepsUnreadBytes) {
    MemoryStream m(8);
    rbuf_Append(m.buffer, "abcdefgh", 8);
    char out[3];
    strm_Read(out, 1, 3, m.stream);
    // This copy of the fields shares the data pointer, so comparing pointers later shows whether
    // the block was replaced.
    const ReceiveBuffer before = *m.buffer;

    // Refusals change nothing: fewer bytes than unread, no size, beyond the cap.
    for (long n : {4L, -1L, RBUF_MAX_CAPACITY + 1}) {
        // Three of eight bytes were read, so five are unread and a capacity of 4 would lose one.
        // Both calls must refuse it and leave the fields and the unread bytes as they were.
        EXPECT_EQ(rbuf_Reallocate(m.buffer, n), 1) << n;
        EXPECT_EQ(rbuf_Resize(m.buffer, n), 1) << n;
        EXPECT_EQ(m.buffer->data, before.data);
        EXPECT_EQ(m.buffer->fill, before.fill);
        EXPECT_EQ(m.buffer->readPos, before.readPos);
        EXPECT_EQ(m.buffer->capacity, before.capacity);
        EXPECT_EQ(std::memcmp(m.buffer->data + 3, "defgh", 5), 0);
    }

    EXPECT_EQ(rbuf_Reallocate(m.buffer, 0), 0);  // the same capacity, compacted
    EXPECT_EQ(m.buffer->capacity, 8);
    EXPECT_EQ(m.buffer->readPos, 0);
    EXPECT_EQ(m.buffer->fill, 5);
    EXPECT_EQ(rbuf_Resize(m.buffer, 5), 0);  // exactly the unread bytes
    EXPECT_EQ(rbuf_GetFreeSpace(m.buffer), 0);
    EXPECT_EQ(rbuf_Resize(m.buffer, 100), 0);
    EXPECT_EQ(rbuf_GetFreeSpace(m.buffer), 95);
    EXPECT_EQ(rbuf_Append(m.buffer, "ijklmnop", 8), 8);
    // The position stays 3 although compacting set readPos to 0, so it cannot be derived from
    // readPos. Reading the 5 kept and 8 new bytes then brings it to 3 + 13 = 16.
    EXPECT_EQ(strm_Tell(m.stream), 3);
    char rest[13];
    EXPECT_EQ(strm_Read(rest, 1, 13, m.stream), 13);
    EXPECT_EQ(std::memcmp(rest, "defghijklmnop", 13), 0);
    EXPECT_EQ(strm_Tell(m.stream), 16);

    // Before the first append there is nothing to move.
    MemoryStream e(8);
    EXPECT_EQ(rbuf_Resize(e.buffer, 32), 0);
    EXPECT_EQ(rbuf_GetCapacity(e.buffer), 32);
    EXPECT_EQ(rbuf_Append(e.buffer, "0123456789", 10), 10);
}

// Each append moves the unread bytes to the start of the block it has, in place.
TEST(ReceiveBuffer, AppendCompactsInPlace) {
    MemoryStream m(8);
    rbuf_Append(m.buffer, "abcdef", 6);
    const unsigned char* block = m.buffer->data;
    char out[4];
    strm_Read(out, 1, 4, m.stream);
    // After four of six bytes are read, "ef" is unread and just two bytes are free behind it.
    // Moving "ef" to the front makes room for all six new bytes, filling the block to 8.
    EXPECT_EQ(rbuf_Append(m.buffer, "ghijkl", 6), 6);
    EXPECT_EQ(m.buffer->data, block);
    EXPECT_EQ(m.buffer->readPos, 0);
    EXPECT_EQ(m.buffer->fill, 8);
    EXPECT_EQ(std::memcmp(m.buffer->data, "efghijkl", 8), 0);
}

// A block handed over is used as the buffer's block and freed with it.
TEST(ReceiveBuffer, HandedBlockBelongsToTheBuffer) {
    void* block = mem_Alloc(16);
    ASSERT_NE(block, nullptr);
    MemoryStream m(16, block);
    EXPECT_EQ(m.buffer->data, block);
    // A handed block starts out as empty space: its contents do not count as received data.
    EXPECT_EQ(m.buffer->fill, 0);
    EXPECT_EQ(rbuf_Append(m.buffer, "abcdefghijklmnopq", 17), 16);
    EXPECT_EQ(m.buffer->data, block);
    EXPECT_EQ(strm_GetChar(m.stream), 'a');
}

// Random appends, reads and resizes reproduce the source exactly, with the position and the
// buffer's bounds right after every step.
TEST(ReceiveBuffer, RandomTrafficReproducesTheSource) {
    // The seeds are fixed and named in the failure messages, so a failing run can be repeated.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        // Both bounds are inclusive, so pick(0, 9) has ten outcomes.
        auto pick = [&rng](long lo, long hi) {
            return std::uniform_int_distribution<long>(lo, hi)(rng);
        };
        std::vector<unsigned char> source(static_cast<std::size_t>(pick(0, 60000)));
        for (auto& byte : source)
            byte = static_cast<unsigned char>(pick(0, 255));

        MemoryStream m(pick(1, 4096));
        ASSERT_NE(m.stream, nullptr);
        std::vector<unsigned char> received;
        std::size_t sent = 0;
        // Counts steps in a row that leave the received length unchanged. The limit of 1000 turns
        // a stuck stream into a failure instead of an endless loop.
        int idle = 0;
        while (!strm_IsEof(m.stream)) {
            ASSERT_LT(idle, 1000) << "seed " << seed;
            const long before = static_cast<long>(received.size());
            switch (pick(0, 9)) {
                case 0:
                case 1:
                case 2: {
                    long n = pick(0, 5000);
                    long left = static_cast<long>(source.size() - sent);
                    long want = n < left ? n : left;
                    long took = rbuf_Append(m.buffer, source.data() + sent, want);
                    ASSERT_LE(took, want);
                    ASSERT_GE(took, 0);
                    sent += static_cast<std::size_t>(took);
                    // Without this the stream would never report its end. An empty source gets
                    // here too, through an append of 0 bytes.
                    if (sent == source.size()) rbuf_SetDone(m.buffer);
                    break;
                }
                case 3:
                case 4:
                case 5: {
                    std::size_t size = static_cast<std::size_t>(pick(1, 8));
                    std::size_t count = static_cast<std::size_t>(pick(0, 800));
                    // Has to be taken before the read, which changes it.
                    long unread = rbuf_GetUnread(m.buffer);
                    std::vector<unsigned char> out(size * count);
                    long items = strm_Read(out.data(), size, count, m.stream);
                    // Predicts the bytes consumed, including a partial last item. With 10 unread,
                    // size 4 and count 5, take is min(10, 20) = 10: two items are reported, but
                    // all 10 bytes belong in received.
                    long take = std::min(unread, static_cast<long>(size * count));
                    ASSERT_EQ(items, take / static_cast<long>(size));
                    received.insert(received.end(), out.begin(), out.begin() + take);
                    break;
                }
                case 6:
                case 7: {
                    int c = strm_GetChar(m.stream);
                    if (c != -1) received.push_back(static_cast<unsigned char>(c));
                    if (c != -1 && pick(0, 3) == 0) {
                        ASSERT_EQ(strm_UngetChar(c, m.stream), c);
                        // The byte will be delivered again, so it is dropped here to keep received
                        // in step with the position.
                        received.pop_back();
                    }
                    break;
                }
                case 8: {
                    long unread = rbuf_GetUnread(m.buffer);
                    long n = pick(0, 6000);
                    // Zero is accepted whatever is unread, since it keeps the capacity and just
                    // compacts. Other sizes are refused when they are below the unread count.
                    EXPECT_EQ(rbuf_Resize(m.buffer, n), (n != 0 && n < unread) ? 1 : 0);
                    break;
                }
                default:
                    break;
            }
            idle = static_cast<long>(received.size()) == before ? idle + 1 : 0;
            ASSERT_EQ(strm_Tell(m.stream), static_cast<long>(received.size()));
            expectInvariant(m.buffer);
            // The EXPECT checks above do not stop the test by themselves. This ends it at the
            // first bad step, before later steps bury the cause.
            ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed;
        }
        EXPECT_EQ(received, source) << "seed " << seed;
    }
}
