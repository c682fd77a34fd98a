/*
 * Turns the bytes of a binary CGM stream into element headers, numbers, points, colours and
 * strings. The cgm_Read functions take the precision from an attribute record and call through the
 * reader table; the cgmrd_ functions behind it fetch their bytes through readFn, either straight
 * from the stream or across partitions. The position within an element is shared in CgmState,
 * chiefly as bytesLeft, morePartitions and the pad flags. cgm_ReadElementHeader must come first,
 * as it sets these up, and cgm_FinishElement last, to take the pad byte. The table's readers
 * mostly answer with a count of values, which the upper layer turns into 0 or an error code.
 */
#include "cgm/decode.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "cgm/errors.h"
#include "cgm/interpreter.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

constexpr const char* kSkipFatal = "\n  Fatal error when reading the remaining bytes.\n";
// bytesLeft only ever drops below 0 by what a handler over-reads; this keeps it in range.
constexpr long kBytesLeftFloor = INT_MIN / 2;
constexpr long kSkipBlock = 32768;  // one partition at most

CgmState* stateOf(const CgmInterpreter* interp) {
    return interp ? interp->cgmState : nullptr;
}

// The pad flag of the mode the interpreter is in.
std::uint16_t* padFlag(CgmState* st) {
    // Elements nested in a defaults replacement set and clear a flag of their own, so the pad byte
    // that the enclosing element still owes is not forgotten.
    return st->inDefaultsReplacement ? &st->padPendingInReplacement : &st->padPending;
}

long readBytes(CgmInterpreter* interp, unsigned char* buffer, long n) {
    CgmState* st = interp->cgmState;
    CgmByteReader read = st->readFn ? st->readFn : cgmrd_ReadRaw;
    return read(interp, buffer, n);
}

int bytesForBits(int bits) {
    switch (bits) {
        case 8:
            return 1;
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        // 0 means that values of this width do not fill whole bytes. The signed readers refuse it,
        // while cgmrd_ReadUnsignedIntegers goes on to its packed widths.
        default:
            return 0;
    }
}

// One signed value of 1 to 4 bytes; false when it could not be read whole.
bool readSigned(CgmInterpreter* interp, int n, std::int32_t* out) {
    unsigned char bytes[4];
    if (readBytes(interp, bytes, n) != n) return false;
    std::uint32_t value = 0;
    cgmrd_BytesToInteger(bytes, &value, n);
    auto v = static_cast<std::int32_t>(value);
    cgmrd_SignExtend(&v, n);
    *out = v;
    return true;
}

// The precisions in force: the defaults while the metafile descriptor is read.
const CgmAttributes* precisionRecord(const CgmInterpreter* interp) {
    const CgmState* st = interp->cgmState;
    return st->state == CGM_STATE_METAFILE_DESC ? st->defaults : st->current;
}

int resultCode(int answer, int count, int shortCode) {
    // Compared with count first, so that a request for 0 values, answered with 0, is a success and
    // not missing data.
    if (answer == count) return 0;
    if (answer == 0) return CGM_ERR_NO_DATA;
    return shortCode;
}

bool usable(const CgmInterpreter* interp) {
    return interp && interp->cgmState && interp->cgmState->readers && interp->cgmState->current &&
           interp->cgmState->defaults;
}

// Decodes IEEE words into n values through store(i, value): 0 all read, else the answer.
template <class Store>
int readFloats(CgmInterpreter* interp, int width, int fraction, int n, Store store) {
    // Answers n when the words were read and no value was a NaN, 0 when a word found no bytes at
    // all, and -1 for any other failure. Values stored before a failure stay stored.
    if (n <= 0) return 0;
    const bool isDouble = width == 12 && fraction == 52;
    // A double takes two 32-bit words. The product is formed in 64 bits, so a large n cannot
    // overflow before it is held against the scratch limit.
    const long long words = static_cast<long long>(n) * (isDouble ? 2 : 1);
    if (words > CGM_SCRATCH_MAX / 4) {
        interp->status = -2;
        return -1;
    }
    auto* block = static_cast<std::uint32_t*>(
        mem_AllocArray(static_cast<std::size_t>(words), sizeof(std::uint32_t), CGM_SCRATCH_MAX));
    if (!block) {
        interp->status = -2;
        return -1;
    }
    int got = cgmrd_ReadUnsignedIntegers(interp, 32, static_cast<int>(words), block);
    if (got != words) {
        mem_Free(block);
        return got == 0 ? 0 : -1;
    }
    int answer = 1;
    if (width == 9 && fraction == 23) {
        for (int i = 0; i < n; ++i) {
            int sign = 0, e = 0;
            std::uint32_t f = 0;
            // For example, 0xC0A00000 splits into sign 1, exponent 129 and fraction 0x200000. That
            // gives 4.0 * (1.0 + 0.25), and with the sign -5.0.
            cgmrd_SplitSingle(block[i], &sign, &e, &f);
            double v;
            if (e == 0 && f == 0) {
                v = 0.0;
            } else if (e == 255) {
                // Exponent 255 with a fraction is a NaN and fails the whole read; without one it
                // is an infinity, replaced by a large finite number of the same sign.
                if (f != 0) {
                    answer = -1;
                    // Leaves the loop instead of returning, so that the block is still freed
                    // below.
                    break;
                }
                store(i, sign ? -8388608.0 : 8388607.0);
                continue;
            } else if (e == 0) {
                // A subnormal number has no implied leading 1, and its power of two is fixed at
                // -126.
                v = std::ldexp(1.0, -126) * cgmrd_SingleSignificand(f);
            } else {
                v = cgmrd_Pow2Single(e) * (1.0 + cgmrd_SingleSignificand(f));
            }
            store(i, sign ? -v : v);
        }
    } else if (isDouble) {
        for (int i = 0; i < n; ++i) {
            int sign = 0, e = 0;
            std::uint32_t fh = 0, fl = 0;
            // The high half comes first in the stream, so the even word holds the sign, the
            // exponent and the upper 20 fraction bits.
            cgmrd_SplitDouble(block[2 * i], block[2 * i + 1], &sign, &e, &fh, &fl);
            double v;
            if (e == 0 && fh == 0) {
                v = 0.0;
            } else if (e == 2047) {
                if (fh != 0) {
                    answer = -1;
                    break;
                }
                store(i, sign ? -8388608.0 : 8388607.0);
                continue;
            } else if (e == 0) {
                // Subnormal, as in the single case, with the power fixed at -1022.
                v = std::ldexp(1.0, -1022) * cgmrd_DoubleSignificand(fh, fl);
            } else {
                v = cgmrd_Pow2Double(e) * (1.0 + cgmrd_DoubleSignificand(fh, fl));
            }
            store(i, sign ? -v : v);
        }
    }
    // Any other width pair: the words are read and the values left as they were.
    mem_Free(block);
    return answer < 0 ? -1 : n;
}

}  // namespace

void cgm_FreeString(CgmString* string) {
    if (!string) return;
    str_Free(string->text);
    string->text = nullptr;
    string->length = 0;
}

int cgm_IsAllowedPrecision(const std::int32_t* choices, int bits) {
    if (!choices) return 0;
    for (int i = 0; i < CGM_PRECISION_CHOICES; ++i)
        if (choices[i] == bits) return 1;
    return 0;
}

int cgm_IsAllowedRealPrecision(const CgmInterpreter* interp, int form, int width, int fraction) {
    const CgmState* st = stateOf(interp);
    if (!st || (form != 0 && form != 1)) return 0;
    bool widthOk = false, fractionOk = false;
    for (int i = 0; i < CGM_PRECISION_CHOICES; ++i) {
        if (st->allowedRealWidths[i][0] == width) widthOk = true;
        if (st->allowedRealWidths[i][1] == fraction) fractionOk = true;
    }
    return widthOk && fractionOk ? 1 : 0;
}

// ---- Element framing ----

int cgm_ReadElementHeader(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (!st) return -1;
    st->endOfElement = 0;
    st->bytesLeft = 0;
    // The element before may have left the partitioned reader in place; a header is always read
    // straight from the stream.
    st->readFn = cgmrd_ReadRaw;
    unsigned char bytes[2];
    // Lifts the limit in cgmrd_ReadRaw, which would return nothing because bytesLeft is 0. Reading
    // the two bytes takes the count to -2, and the header's own length then replaces it.
    st->readingPartitionHeader = 1;  // a header, not parameters
    long got = st->readFn(interp, bytes, 2);
    st->readingPartitionHeader = 0;
    // No bytes at all is the end of the stream and gives 1. A single byte is a header cut short
    // and gives -1.
    if (got == 0) return 1;
    if (got != 2) return -1;
    auto word = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    std::int32_t length = 0;
    cgm_SplitHeaderWord(word, &st->elementClass, &st->elementId, &length);
    st->morePartitions = 0;
    // A length below 31 is the real one. 31 marks the long form, whose length stands in the
    // partition word that follows.
    if (length < 31) {
        st->longForm = 0;
        st->paramLength = length;
        st->bytesLeft = length;
        // An odd number of parameter bytes is followed by one pad byte. The flag is only set here;
        // cgm_FinishElement clears it once that byte is read.
        if (length & 1) *padFlag(st) = 1;
    } else {
        st->longForm = 1;
        st->bytesLeft = 0;
        st->paramLength = 0;
        cgmrd_ReadPartitionHeader(interp);
        // Needed only when the data is split. A long element in a single partition keeps the plain
        // reader.
        if (st->morePartitions) st->readFn = cgmrd_ReadPartitioned;
    }
    // An element without parameters is at its end already, so cgm_MoreParameters answers 0 for it
    // from the start.
    if (st->bytesLeft == 0) st->endOfElement = 1;
    return 0;
}

void cgm_SplitHeaderWord(std::uint16_t word, std::uint16_t* elementClass, std::int32_t* elementId,
                         std::int32_t* length) {
    // The word holds 4 bits of class, 7 of id and 5 of length. For example, 0x3046 is class 3, id
    // 2, length 6. Each output pointer may be null.
    if (elementClass) *elementClass = static_cast<std::uint16_t>(word >> 12);
    if (elementId) *elementId = (word >> 5) & 0x7F;
    if (length) *length = word & 0x1F;
}

int cgm_MoreParameters(const CgmInterpreter* interp) {
    const CgmState* st = stateOf(interp);
    if (!st || st->endOfElement) return 0;
    // A used-up partition still counts as having more when another one follows.
    return st->bytesLeft > 0 || (st->longForm && st->morePartitions) ? 1 : 0;
}

int cgm_FinishElement(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (!st) return -1;
    std::uint16_t* flag = padFlag(st);
    // 1 means that the stream stands at the next element, whether or not a pad byte was due.
    if (!*flag) return 1;
    // The pad byte belongs to no element, so it is read past the byte counting.
    unsigned char pad = 0;
    long got = strm_Read(&pad, 1, 1, interp->stream);
    if (got == 1) {
        *flag = 0;
        return 1;
    }
    // The flag stays set when the byte could not be read. A stream error gives -1, and the mere
    // end of the stream gives 0.
    if (got < 0 || strm_IsError(interp->stream) > 0) return -1;
    return 0;
}

int cgm_SkipRest(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (!st) return -1;
    // A negative count means that more was consumed than the element had, so the place in the
    // stream is lost and nothing can be skipped.
    if (st->bytesLeft < 0) {
        cgm_LogMessage(interp, "%s", kSkipFatal);
        return -1;
    }
    long total = 0;
    long skipped = 0;
    bool complete = true;
    unsigned char* block = nullptr;
    for (;;) {
        long want = st->bytesLeft;
        if (want > 0) {
            total += want;
            // Made on the first partition with something to skip, then used again for the later
            // ones.
            if (!block) block = static_cast<unsigned char*>(mem_Alloc(kSkipBlock));
            long got = 0;
            if (block) {
                while (got < want) {
                    long chunk = want - got < kSkipBlock ? want - got : kSkipBlock;
                    // Calls the raw reader and not readFn, because this loop steps through the
                    // partition headers itself.
                    long k = cgmrd_ReadRaw(interp, block, chunk);
                    if (k <= 0) break;
                    got += k;
                }
            } else {
                // Without memory for the block the bytes are dropped one at a time. strm_GetChar
                // does not lower bytesLeft as cgmrd_ReadRaw does, so that is done by hand
                // afterwards.
                while (got < want && strm_GetChar(interp->stream) != -1)
                    ++got;
                st->bytesLeft -= static_cast<std::int32_t>(got);
            }
            skipped += got;
            if (got < want) {
                complete = false;
                break;
            }
        }
        // Goes round again for every further partition, since the next element begins only after
        // the last one.
        if (!(st->longForm && st->morePartitions)) break;
        if (cgmrd_ReadPartitionHeader(interp) != 1) {
            complete = false;
            break;
        }
    }
    mem_Free(block);
    cgm_LogMessage(interp,
                   "Class %hd  ID %hd   %d bytes were skipped due to incorrect CGM syntax.\n\n",
                   static_cast<short>(st->elementClass), static_cast<short>(st->elementId),
                   static_cast<int>(total));
    if (!complete || skipped < total) {
        cgm_LogMessage(interp, "%s", kSkipFatal);
        return -1;
    }
    st->bytesLeft = 0;
    st->endOfElement = 1;
    return 0;
}

long cgmrd_ReadRaw(CgmInterpreter* interp, unsigned char* buffer, long n) {
    CgmState* st = stateOf(interp);
    if (!st || !buffer || n <= 0) return 0;
    // A parameter read stops at the end of its partition: an element shorter than what its
    // handler reads costs that element only, never the header of the next.
    if (!st->readingPartitionHeader) {
        if (st->bytesLeft <= 0) return 0;
        // A request is cut to what is left: with 3 bytes left and 4 wanted, 3 are delivered, and a
        // caller that compares the counts sees a short read.
        if (n > st->bytesLeft) n = st->bytesLeft;
    }
    long got = strm_Read(buffer, 1, static_cast<std::size_t>(n), interp->stream);
    if (got > 0) {
        long left = static_cast<long>(st->bytesLeft) - got;
        if (left < kBytesLeftFloor) left = kBytesLeftFloor;
        st->bytesLeft = static_cast<std::int32_t>(left);
        // An emptied partition ends the element only when no other partition follows.
        if (st->bytesLeft == 0 && (!st->morePartitions || st->readingPartitionHeader))
            st->endOfElement = 1;
        return got;
    }
    // Callers need the difference: 0 means that the data ran out, -1 that the stream failed.
    if (got < 0 || strm_IsError(interp->stream) > 0) return -1;
    return 0;
}

long cgmrd_ReadPartitioned(CgmInterpreter* interp, unsigned char* buffer, long n) {
    CgmState* st = stateOf(interp);
    if (!st || !buffer || n <= 0) return 0;
    long total = 0;
    while (total < n) {
        // Taken when the request reaches past the current partition. With 2 bytes left and 4
        // wanted, the 2 are read, the next header is taken and the last 2 come from the new
        // partition. The test of readingPartitionHeader stops endless recursion, as
        // cgmrd_ReadPartitionHeader comes back here through readFn for its own two bytes.
        if (st->longForm && st->morePartitions && !st->readingPartitionHeader &&
            n - total > st->bytesLeft) {
            long first = st->bytesLeft > 0 ? st->bytesLeft : 0;
            if (first > 0) {
                long got = cgmrd_ReadRaw(interp, buffer + total, first);
                if (got <= 0) return total > 0 ? total : got;
                total += got;
                if (got < first) return total;
            }
            int r = cgmrd_ReadPartitionHeader(interp);
            // Bytes already delivered count for more than the failure, so a partial count is
            // returned and the caller sees a short read.
            if (r != 1) return total > 0 ? total : r;
            continue;
        }
        long got = cgmrd_ReadRaw(interp, buffer + total, n - total);
        if (got <= 0) return total > 0 ? total : got;
        total += got;
        break;
    }
    return total;
}

int cgmrd_ReadPartitionHeader(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (!st) return -1;
    // Lets the two bytes be read although the partition before is used up. It must be cleared on
    // every way out, or parameter reads would run on past the end of their partition.
    st->readingPartitionHeader = 1;
    for (;;) {
        unsigned char bytes[2];
        long got = readBytes(interp, bytes, 2);
        if (got != 2) {
            st->readingPartitionHeader = 0;
            return got == 0 ? 0 : -1;
        }
        auto word = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
        std::int32_t length = 0;
        cgmrd_SplitPartitionWord(word, &length, &st->morePartitions);
        st->paramLength = length;
        st->bytesLeft = length;
        if (length & 1) *padFlag(st) = 1;
        // Empty partitions are passed over while more follow, so on success either there is data
        // to read or the element is at its last partition.
        if (length == 0 && st->morePartitions) continue;
        break;
    }
    st->readingPartitionHeader = 0;
    return 1;
}

void cgmrd_SplitPartitionWord(std::uint16_t word, std::int32_t* length, std::uint16_t* more) {
    // The top bit says whether another partition follows and the other 15 give the length: 0x8064
    // is 100 bytes with more to come.
    if (length) *length = word & 0x7FFF;
    if (more) *more = static_cast<std::uint16_t>(word >> 15);
}

void cgmrd_BytesToInteger(const unsigned char* bytes, std::uint32_t* value, int n) {
    if (!bytes || !value) return;
    // The first byte is the most significant: 0x01 0x02 gives 258. Bytes after the fourth are
    // ignored.
    std::uint32_t v = 0;
    for (int i = 0; i < n && i < 4; ++i)
        v = (v << 8) | bytes[i];
    *value = v;
}

void cgmrd_SignExtend(std::int32_t* value, int n) {
    // Four bytes fill the value already, and the shift by 32 that the mask would need is
    // undefined.
    if (!value || n <= 0 || n >= 4) return;
    auto v = static_cast<std::uint32_t>(*value);
    const std::uint32_t top = 1u << (8 * n - 1);
    const std::uint32_t mask = (1u << (8 * n)) - 1;
    v &= mask;
    // For two bytes, 0xFFFE has the top bit 0x8000 set, so the upper half is filled with ones and
    // the value becomes -2; 0x7FFE stays 32766.
    if (v & top) v |= ~mask;
    *value = static_cast<std::int32_t>(v);
}

// ---- Data-type readers ----

int cgmrd_ReadSignedIntegers(CgmInterpreter* interp, int bits, int count, std::int32_t* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    int n = bytesForBits(bits);
    if (n == 0) return -1;
    for (int i = 0; i < count; ++i)
        if (!readSigned(interp, n, &out[i])) return -1;
    return count;
}

int cgmrd_ReadUnsignedIntegers(CgmInterpreter* interp, int bits, int count, std::uint32_t* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    int n = bytesForBits(bits);
    if (n > 0) {
        for (int i = 0; i < count; ++i) {
            unsigned char bytes[4];
            long got = readBytes(interp, bytes, n);
            if (got != n) return got == 0 ? 0 : -1;
            cgmrd_BytesToInteger(bytes, &out[i], n);
        }
        return count;
    }
    // Widths below a byte are packed, with the first value in the highest bits.
    if (bits != 1 && bits != 2 && bits != 4) return -1;
    const int perByte = 8 / bits;
    // Only the bytes filled completely are read as a block; a last, partly used byte is read in
    // the loop below.
    const int full = count / perByte;
    unsigned char* block = nullptr;
    if (full > 0) {
        block = static_cast<unsigned char*>(
            mem_AllocArray(static_cast<std::size_t>(full), 1, CGM_SCRATCH_MAX));
        if (!block) {
            interp->status = -2;
            return -1;
        }
        long got = readBytes(interp, block, full);
        if (got != full) {
            mem_Free(block);
            return got == 0 ? 0 : -1;
        }
    }
    const std::uint32_t mask = (1u << bits) - 1;
    unsigned char last = 0;
    for (int i = 0; i < count; ++i) {
        int byteIndex = i / perByte;
        int offset = (i % perByte) * bits;
        unsigned char byte;
        if (byteIndex < full) {
            byte = block[byteIndex];
        } else {
            // The last byte is read when its first value comes up and kept for the others. For
            // three 4-bit values, 0xA7 comes from the block and 0x50 is read here, giving 10, 7
            // and 5; the spare low bits are dropped.
            if (offset == 0) {
                long got = readBytes(interp, &last, 1);
                if (got != 1) {
                    mem_Free(block);
                    return got == 0 ? 0 : -1;
                }
            }
            byte = last;
        }
        out[i] = (static_cast<std::uint32_t>(byte) >> (8 - bits - offset)) & mask;
    }
    mem_Free(block);
    return count;
}

int cgmrd_ReadFixedReals(CgmInterpreter* interp, int width, int fraction, int count, double* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return 0;
    for (int i = 0; i < count; ++i) {
        std::int32_t whole = 0;
        std::uint32_t part = 0;
        if (cgmrd_ReadSignedIntegers(interp, width, 1, &whole) != 1) return 0;
        // Each number is a signed whole part followed by an unsigned fraction. If either is short
        // the answer is 0 for the entire request, whatever was stored before.
        if (cgmrd_ReadUnsignedIntegers(interp, fraction, 1, &part) != 1) return 0;
        out[i] = cgmrd_FixedToDouble(whole, part, width, fraction);
    }
    return count;
}

int cgmrd_ReadFloatReals(CgmInterpreter* interp, int width, int fraction, int count, double* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    return readFloats(interp, width, fraction, count, [out](int i, double v) { out[i] = v; });
}

long cgmrd_ReadStringLength(CgmInterpreter* interp, int* length, int* more) {
    unsigned char byte = 0;
    long got = readBytes(interp, &byte, 1);
    if (got != 1) return got;
    // 255 is no length but announces a two-byte length word. Values from 0 to 254 are the length
    // itself, with no further segment.
    if (byte == 255) return cgmrd_ReadLongStringLength(interp, length, more);
    *length = byte;
    *more = 0;
    return 1;
}

long cgmrd_ReadLongStringLength(CgmInterpreter* interp, int* length, int* more) {
    unsigned char bytes[2];
    long got = readBytes(interp, bytes, 2);
    if (got != 2) return got < 0 ? -1 : 0;
    // The top bit tells that another segment of the string follows; the lower 15 bits are the
    // length of this one.
    std::uint16_t word = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    *length = word & 0x7FFF;
    *more = word >> 15;
    return 1;
}

int cgmrd_ReadString(CgmInterpreter* interp, CgmString* out) {
    CgmState* st = stateOf(interp);
    if (!st || !out) return CGM_ERR_STRING;
    out->length = 0;
    out->text = nullptr;
    // With nothing left to read the string stays empty, and the status of the read before is
    // passed on.
    if (!cgm_MoreParameters(interp)) return interp->status;
    char* text = nullptr;
    long textLength = 0;
    int result = 0;
    bool first = true;
    for (;;) {
        int length = 0, more = 0;
        // Only the first segment may use the one-byte length. The later ones start with the
        // two-byte word straight away.
        long r = first ? cgmrd_ReadStringLength(interp, &length, &more)
                       : cgmrd_ReadLongStringLength(interp, &length, &more);
        first = false;
        if (r <= 0) {
            result = r == 0 ? CGM_ERR_NO_DATA : CGM_ERR_STRING;
            break;
        }
        if (length > st->bytesLeft) length = st->bytesLeft > 0 ? st->bytesLeft : 0;
        long grown = textLength + length;
        // One byte more than the text is counted, for the closing zero, so the limit covers the
        // whole block.
        if (grown + 1 > CGM_SCRATCH_MAX) {
            result = CGM_ERR_STRING;
            break;
        }
        // Each segment gets a new block that holds the text so far as well. The old block is freed
        // only after the copy, and when no memory is left the earlier text survives in it.
        auto* joined = static_cast<char*>(mem_Alloc(static_cast<std::size_t>(grown) + 1));
        if (!joined) {
            result = CGM_ERR_STRING;
            break;
        }
        if (text) std::memcpy(joined, text, static_cast<std::size_t>(textLength));
        mem_Free(text);
        text = joined;
        long got = 0;
        if (length > 0) {
            got = readBytes(interp, reinterpret_cast<unsigned char*>(text + textLength), length);
            if (got < 0) {
                text[textLength] = '\0';
                result = CGM_ERR_STRING;
                break;
            }
        }
        textLength += got;
        text[textLength] = '\0';
        // A segment that arrives in part keeps what came and ends the string without an error; one
        // with no bytes at all counts as missing data.
        if (got < length) {
            result = got == 0 ? CGM_ERR_NO_DATA : 0;
            break;
        }
        // A single byte left after a segment is read and dropped, so that it is not taken for the
        // next parameter.
        if (st->bytesLeft == 1) {
            unsigned char drop = 0;
            readBytes(interp, &drop, 1);
        }
        result = 0;
        if (!more) break;
    }
    if (text) {
        // Measured up to the first zero byte, so text behind a zero inside the string is not
        // counted. An empty string is handed out as a null pointer with length 0.
        out->length = static_cast<std::int32_t>(std::strlen(text));
        if (out->length == 0) {
            mem_Free(text);
            text = nullptr;
        }
    }
    // Handed over after an error too, with the text read before it, so the caller must release the
    // string with cgm_FreeString whatever the result.
    out->text = text;
    return result;
}

int cgmrd_ReadIntegerReals(CgmInterpreter* interp, int bits, int count, double* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    int n = bytesForBits(bits);
    if (n == 0) return -1;
    for (int i = 0; i < count; ++i) {
        std::int32_t v = 0;
        if (!readSigned(interp, n, &v)) return -1;
        out[i] = v;
    }
    return count;
}

int cgmrd_ReadIntegerPoints(CgmInterpreter* interp, int bits, int count, CgmPoint* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    int n = bytesForBits(bits);
    if (n == 0) return -1;
    for (int i = 0; i < count; ++i) {
        std::int32_t x = 0, y = 0;
        // The || keeps the stream order, x before y, and stops at the first value that fails.
        if (!readSigned(interp, n, &x) || !readSigned(interp, n, &y)) return -1;
        out[i].x = x;
        out[i].y = y;
    }
    return count;
}

int cgmrd_ReadFixedPoints(CgmInterpreter* interp, int width, int fraction, int count,
                          CgmPoint* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return 0;
    for (int i = 0; i < count; ++i) {
        double xy[2];
        if (cgmrd_ReadFixedReals(interp, width, fraction, 2, xy) != 2) return 0;
        out[i].x = xy[0];
        out[i].y = xy[1];
    }
    return count;
}

int cgmrd_ReadFloatPoints(CgmInterpreter* interp, int width, int fraction, int count,
                          CgmPoint* out) {
    if (!stateOf(interp) || count <= 0) return 0;
    if (!out) return -1;
    // Each point is two values, so this keeps 2 * count within an int.
    if (count > INT_MAX / 2) {
        interp->status = -2;
        return -1;
    }
    int r = readFloats(interp, width, fraction, 2 * count, [out](int i, double v) {
        // Values arrive as x, y, x, y: value 4 is the x of point 2 and value 5 its y.
        if (i & 1)
            out[i / 2].y = v;
        else
            out[i / 2].x = v;
    });
    // Turns the count of values back into a count of points; 0 and -1 pass through as they are.
    return r == 2 * count ? count : r;
}

double cgmrd_FixedToDouble(std::int32_t whole, std::uint32_t fraction, int width,
                           int fractionBits) {
    // The sum of both widths gives the scale, 32 for 16-bit fractions and 64 for 32-bit ones. The
    // fraction is always added, also to a negative whole: -2 with 32768 in the 16-bit form is -2 +
    // 0.5 = -1.5.
    switch (width + fractionBits) {
        case 32:
            return whole + fraction * std::ldexp(1.0, -16);
        case 64:
            return whole + fraction * std::ldexp(1.0, -32);
        default:
            return 0.0;
    }
}

void cgmrd_SplitSingle(std::uint32_t word, int* sign, int* exponent, std::uint32_t* fraction) {
    if (sign) *sign = static_cast<int>(word >> 31);
    if (exponent) *exponent = static_cast<int>((word >> 23) & 0xFF);
    if (fraction) *fraction = word & 0x7FFFFF;
}

void cgmrd_SplitDouble(std::uint32_t high, std::uint32_t low, int* sign, int* exponent,
                       std::uint32_t* fractionHigh, std::uint32_t* fractionLow) {
    if (sign) *sign = static_cast<int>(high >> 31);
    if (exponent) *exponent = static_cast<int>((high >> 20) & 0x7FF);
    if (fractionHigh) *fractionHigh = high & 0xFFFFF;
    if (fractionLow) *fractionLow = low;
}

double cgmrd_Pow2Single(int exponent) {
    static constexpr double kNear[15] = {1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8,
                                         1.0 / 4,   1.0 / 2,  1.0,      2.0,      4.0,
                                         8.0,       16.0,     32.0,     64.0,     128.0};
    // The table covers the powers from -7 to 7: exponent 129 takes kNear[9], which is 4.0. Others
    // are computed, with 127 as the bias.
    if (exponent >= 120 && exponent <= 134) return kNear[exponent - 120];
    return std::ldexp(1.0, exponent - 127);
}

double cgmrd_Pow2Double(int exponent) {
    return std::ldexp(1.0, exponent - 1023);
}

double cgmrd_SingleSignificand(std::uint32_t fraction) {
    double sum = 0.0;
    // Bit 22 is worth 0.5 and bit 0 is worth 2 to the power -23, so 0x400000 gives 0.5. The
    // implied 1 is left to the caller.
    for (int bit = 0; bit < 23; ++bit)
        if (fraction & (1u << bit)) sum += std::ldexp(1.0, -(23 - bit));
    return sum;
}

double cgmrd_DoubleSignificand(std::uint32_t fractionHigh, std::uint32_t fractionLow) {
    // Halving from the lowest bit up keeps every step exact.
    double s = 0.0;
    for (int bit = 0; bit < 52; ++bit) {
        // Bits 0 to 31 come from the low word and 32 to 51 from the high one. A bit is halved once
        // for each step from its own to the last, so bit 51 ends as 0.5 and bit 50 as 0.25.
        std::uint32_t set =
            bit < 32 ? (fractionLow >> bit) & 1u : (fractionHigh >> (bit - 32)) & 1u;
        s = (s + set) / 2.0;
    }
    return s;
}

// There is one overload for each signature in the reader table, and the assignments in
// cgm_FillReaderTable pick the matching one by type. Where resultCode judges the answer, 0 for a
// positive count becomes CGM_ERR_NO_DATA.
int cgmrd_Stub(CgmInterpreter*, int, int, std::int32_t*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, int, int, std::uint32_t*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, int, int, int, double*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, CgmString*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, int, int, double*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, int, int, CgmPoint*) {
    return 0;
}
int cgmrd_Stub(CgmInterpreter*, int, int, int, CgmPoint*) {
    return 0;
}

void cgm_FillReaderTable(CgmReaderTable* table, int encoding) {
    if (!table) return;
    if (encoding == CGM_ENC_BINARY) {
        table->readSignedIntegers = cgmrd_ReadSignedIntegers;
        table->readUnsignedIntegers = cgmrd_ReadUnsignedIntegers;
        table->readFixedReals = cgmrd_ReadFixedReals;
        table->readFloatReals = cgmrd_ReadFloatReals;
        table->readString = cgmrd_ReadString;
        table->readIntegerReals = cgmrd_ReadIntegerReals;
        table->readIntegerPoints = cgmrd_ReadIntegerPoints;
        table->readFixedPoints = cgmrd_ReadFixedPoints;
        table->readFloatPoints = cgmrd_ReadFloatPoints;
        return;
    }
    // Every other encoding gets stubs, so the table has no empty entry and can be called without a
    // test.
    table->readSignedIntegers = cgmrd_Stub;
    table->readUnsignedIntegers = cgmrd_Stub;
    table->readFixedReals = cgmrd_Stub;
    table->readFloatReals = cgmrd_Stub;
    table->readString = cgmrd_Stub;
    table->readIntegerReals = cgmrd_Stub;
    table->readIntegerPoints = cgmrd_Stub;
    table->readFixedPoints = cgmrd_Stub;
    table->readFloatPoints = cgmrd_Stub;
}

void cgm_SetBinaryDefaults(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (!st || !st->defaults) return;
    // Only the defaults record is filled here; the current record stays as it is.
    CgmAttributes* d = st->defaults;
    d->integerPrecision = 16;
    // Form 1 selects the fixed-point reader, and 16 and 16 add up to the 32 that
    // cgmrd_FixedToDouble expects.
    d->realPrecision = CgmRealPrecision{1, 16, 16};
    d->indexPrecision = 16;
    d->colourPrecision = 8;
    d->colourIndexPrecision = 8;
    d->vdcIntegerPrecision = 16;
    d->vdcRealPrecision = CgmRealPrecision{1, 16, 16};
    d->vdcExtent = CgmExtent{0.0, 0.0, 32767.0, 32767.0};
    for (int c = 0; c < 3; ++c) {
        // The range matches the 8-bit colour precision set above, so the two belong together.
        d->colourValueMin[c] = 0;
        d->colourValueMax[c] = 255;
    }
}

// ---- Parameter readers ----

int cgm_ReadIntegers(CgmInterpreter* interp, int count, std::int32_t* out) {
    // Answers -1 without setting status, because there may be no interpreter to set it in.
    if (!usable(interp)) return -1;
    int r = interp->cgmState->readers->readSignedIntegers(
        interp, precisionRecord(interp)->integerPrecision, count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_INTEGERS);
    return interp->status;
}

int cgm_ReadEnums(CgmInterpreter* interp, int count, std::int32_t* out) {
    if (!usable(interp)) return -1;
    // Enumerated values are 16 bits wide whatever precisions are in force.
    int r = interp->cgmState->readers->readSignedIntegers(interp, 16, count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_ENUMS);
    return interp->status;
}

int cgm_ReadIndexes(CgmInterpreter* interp, int count, std::int32_t* out) {
    if (!usable(interp)) return -1;
    int r = interp->cgmState->readers->readSignedIntegers(
        interp, precisionRecord(interp)->indexPrecision, count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_INDEXES);
    return interp->status;
}

int cgm_ReadColourIndexes(CgmInterpreter* interp, int count, std::uint32_t* out) {
    if (!usable(interp)) return -1;
    int r = interp->cgmState->readers->readUnsignedIntegers(
        interp, precisionRecord(interp)->colourIndexPrecision, count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_COLOUR_INDEXES);
    return interp->status;
}

int cgm_ReadDirectColours(CgmInterpreter* interp, int count, std::uint32_t* out) {
    if (!usable(interp)) return -1;
    // Each colour is three values, and this bound keeps 3 * count within an int.
    if (count < 0 || count > INT_MAX / 3) {
        interp->status = -2;
        return -1;
    }
    int r = interp->cgmState->readers->readUnsignedIntegers(
        interp, precisionRecord(interp)->colourPrecision, 3 * count, out);
    return resultCode(r, 3 * count, CGM_ERR_SHORT_DIRECT_COLOURS);
}

int cgm_ReadColours(CgmInterpreter* interp, int count, ColorSpec* out) {
    if (!usable(interp) || !out) return -1;
    CgmState* st = interp->cgmState;
    // Chosen by the replacement flag, as the control handlers choose their record, and not by
    // precisionRecord. The selection mode and the precisions thus come from the record that is
    // being changed.
    const CgmAttributes* rec = st->inDefaultsReplacement ? st->defaults : st->current;
    const bool direct = rec->colourSelectionMode == 1;
    const long long values = static_cast<long long>(count) * (direct ? 3 : 1);
    if (count <= 0) return 0;
    if (values > CGM_SCRATCH_MAX / 4) {
        interp->status = -2;
        return -1;
    }
    auto* scratch = static_cast<std::uint32_t*>(
        mem_AllocArray(static_cast<std::size_t>(values), sizeof(std::uint32_t), CGM_SCRATCH_MAX));
    if (!scratch) {
        interp->status = -2;
        return -1;
    }
    const int n = static_cast<int>(values);
    int r = st->readers->readUnsignedIntegers(
        interp, direct ? rec->colourPrecision : rec->colourIndexPrecision, n, scratch);
    int code = resultCode(r, n, CGM_ERR_SHORT_COLOURS);
    // out is written only when every value has arrived, so a failed read leaves the caller's
    // colours as they were. The fields that the mode does not use are not touched either, which
    // keeps a stored index through a direct colour.
    if (code == 0) {
        for (int i = 0; i < count; ++i) {
            if (direct) {
                out[i].mode = CLR_DIRECT;
                out[i].red = static_cast<std::int32_t>(scratch[3 * i]);
                out[i].green = static_cast<std::int32_t>(scratch[3 * i + 1]);
                out[i].blue = static_cast<std::int32_t>(scratch[3 * i + 2]);
            } else {
                out[i].mode = CLR_INDEXED;
                out[i].index = static_cast<std::int32_t>(scratch[i]);
            }
        }
    }
    mem_Free(scratch);
    return code;
}

int cgm_ReadVdcs(CgmInterpreter* interp, int count, double* out) {
    if (!usable(interp)) return -1;
    const CgmAttributes* rec = precisionRecord(interp);
    const CgmReaderTable* rd = interp->cgmState->readers;
    int r;
    // Type 0 means integer coordinates. Otherwise form 1 of the real precision selects fixed point
    // and any other form floating point.
    if (rec->vdcType == 0)
        r = rd->readIntegerReals(interp, rec->vdcIntegerPrecision, count, out);
    else if (rec->vdcRealPrecision.form == 1)
        r = rd->readFixedReals(interp, rec->vdcRealPrecision.width, rec->vdcRealPrecision.fraction,
                               count, out);
    else
        r = rd->readFloatReals(interp, rec->vdcRealPrecision.width, rec->vdcRealPrecision.fraction,
                               count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_VDCS);
    return interp->status;
}

int cgm_ReadPoints(CgmInterpreter* interp, int count, CgmPoint* out) {
    if (!usable(interp)) return -1;
    const CgmAttributes* rec = precisionRecord(interp);
    const CgmReaderTable* rd = interp->cgmState->readers;
    int r;
    if (rec->vdcType == 0)
        r = rd->readIntegerPoints(interp, rec->vdcIntegerPrecision, count, out);
    else if (rec->vdcRealPrecision.form == 1)
        r = rd->readFixedPoints(interp, rec->vdcRealPrecision.width, rec->vdcRealPrecision.fraction,
                                count, out);
    else
        r = rd->readFloatPoints(interp, rec->vdcRealPrecision.width, rec->vdcRealPrecision.fraction,
                                count, out);
    // Does not go through resultCode: here -1 becomes CGM_ERR_NO_DATA, and any other wrong count,
    // 0 included, becomes the short-read code.
    if (r == count)
        interp->status = 0;
    else
        interp->status = r == -1 ? CGM_ERR_NO_DATA : CGM_ERR_SHORT_POINTS;
    return interp->status;
}

int cgm_ReadReals(CgmInterpreter* interp, int count, double* out) {
    if (!usable(interp)) return -1;
    const CgmAttributes* rec = precisionRecord(interp);
    const CgmReaderTable* rd = interp->cgmState->readers;
    int r;
    if (rec->realPrecision.form == 1)
        r = rd->readFixedReals(interp, rec->realPrecision.width, rec->realPrecision.fraction, count,
                               out);
    else
        r = rd->readFloatReals(interp, rec->realPrecision.width, rec->realPrecision.fraction, count,
                               out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_REALS);
    return interp->status;
}

int cgm_ReadFloat32(CgmInterpreter* interp, int count, double* out) {
    if (!usable(interp)) return -1;
    // 9 and 23 select the single-precision branch of readFloats, whatever real precision the
    // record holds.
    int r = interp->cgmState->readers->readFloatReals(interp, 9, 23, count, out);
    interp->status = resultCode(r, count, CGM_ERR_SHORT_REALS);
    return interp->status;
}

int cgm_ReadString(CgmInterpreter* interp, CgmString* out) {
    if (!usable(interp)) return -1;
    int r = interp->cgmState->readers->readString(interp, out);
    // Status takes the reader's answer unchanged, since the string reader gives error codes and
    // not a count.
    interp->status = r;
    return r;
}

int cgm_ReadSize(CgmInterpreter* interp, int count, double* out, int mode) {
    int r;
    if (mode == 0)
        r = cgm_ReadVdcs(interp, count, out);
    else if (mode == 1)
        r = cgm_ReadReals(interp, count, out);
    else
        return 0;
    // Only the first value is tested. A negative size gives 1 and stays in out, so the caller must
    // look at the result before using it.
    if (r == 0 && count > 0 && out && out[0] < 0.0) {
        interp->status = 1;
        return 1;
    }
    return r;
}

int cgm_CheckState(CgmInterpreter* interp, int wanted) {
    const CgmState* st = stateOf(interp);
    // A number outside 1 to 6 asks for no state in particular and is always accepted.
    if (wanted <= 0 || wanted > 6) return 0;
    if (st && st->state == wanted) return 0;
    static constexpr int kCodes[7] = {0,
                                      CGM_ERR_STATE_METAFILE_DESC,
                                      CGM_ERR_STATE_PICTURE_DESC,
                                      CGM_ERR_STATE_PICTURE_OPEN,
                                      CGM_ERR_STATE_TEXT_OPEN,
                                      CGM_ERR_STATE_PICTURE_CLOSED,
                                      CGM_ERR_STATE_NO_METAFILE};
    // The table is indexed by the wanted state, so its order must follow the state numbers.
    // Without an interpreter state the code is returned as well, as if the state did not match.
    return kCodes[wanted];
}
