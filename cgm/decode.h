// The binary encoding of CGM: element headers with long-form partitions and padding, the byte
// readers that count an element's parameter bytes down, the data-type readers, and the
// parameter readers that element handlers call with the precisions in force.
#pragma once

#include <cstdint>

#include "cgm/attributes.h"
#include "kernel/model/attributes.h"

struct CgmInterpreter;

enum CgmEncoding : std::int16_t {
    CGM_ENC_BINARY = 0,
    CGM_ENC_CHARACTER = 1,
    CGM_ENC_CLEAR_TEXT = 2,
};

// A string parameter: the joined text of its pieces.
// Puts a colour precision back on every way out of an element that reads its cells at a
// local precision (CELL ARRAY, PATTERN TABLE).
class CgmPrecisionGuard {
  public:
    explicit CgmPrecisionGuard(std::int32_t* field) : field_(field), saved_(*field) {}
    ~CgmPrecisionGuard() { *field_ = saved_; }
    CgmPrecisionGuard(const CgmPrecisionGuard&) = delete;
    CgmPrecisionGuard& operator=(const CgmPrecisionGuard&) = delete;

  private:
    std::int32_t* field_;
    std::int32_t saved_;
};

struct CgmString {
    std::int32_t length = 0;  // characters of text (a NUL byte in the data ends it)
    char* text = nullptr;     // owned (str_Free), NUL-terminated; null when empty
};
void cgm_FreeString(CgmString* string);

// Reads n element bytes; answers the bytes delivered, 0 when nothing could be read (end of
// data, or no data yet on a memory stream), -1 when the stream reports an error.
using CgmByteReader = long (*)(CgmInterpreter* interp, unsigned char* buffer, long n);

// The data-type readers of an encoding. Each answers the count read when all were read.
struct CgmReaderTable {
    int (*readSignedIntegers)(CgmInterpreter* interp, int bits, int count,
                              std::int32_t* out) = nullptr;
    int (*readUnsignedIntegers)(CgmInterpreter* interp, int bits, int count,
                                std::uint32_t* out) = nullptr;
    int (*readFixedReals)(CgmInterpreter* interp, int width, int fraction, int count,
                          double* out) = nullptr;
    int (*readFloatReals)(CgmInterpreter* interp, int width, int fraction, int count,
                          double* out) = nullptr;
    int (*readString)(CgmInterpreter* interp, CgmString* out) = nullptr;
    int (*readIntegerReals)(CgmInterpreter* interp, int bits, int count, double* out) = nullptr;
    int (*readIntegerPoints)(CgmInterpreter* interp, int bits, int count, CgmPoint* out) = nullptr;
    int (*readFixedPoints)(CgmInterpreter* interp, int width, int fraction, int count,
                           CgmPoint* out) = nullptr;
    int (*readFloatPoints)(CgmInterpreter* interp, int width, int fraction, int count,
                           CgmPoint* out) = nullptr;
};

// The precisions an encoding accepts (the CgmState's allowed... tables) have this many
// entries; a real precision's width and fraction are each checked against the first and the
// second members of the allowedRealWidths pairs.
constexpr int CGM_PRECISION_CHOICES = 4;
int cgm_IsAllowedPrecision(const std::int32_t* choices, int bits);
int cgm_IsAllowedRealPrecision(const CgmInterpreter* interp, int form, int width, int fraction);

// Scratch blocks of the readers (packed values, floating-point words, skipped bytes) are
// refused above this size like a failed allocation.
constexpr long CGM_SCRATCH_MAX = 64L << 20;

// Element framing.
// 0 a header was read; 1 no byte at all; -1 one byte only, or a stream error.
int cgm_ReadElementHeader(CgmInterpreter* interp);
void cgm_SplitHeaderWord(std::uint16_t word, std::uint16_t* elementClass, std::int32_t* elementId,
                         std::int32_t* length);
// 1 while the current element has parameter bytes left to read, in its current partition or
// in a further one it announces; handlers that read "until the element ends" loop on this.
int cgm_MoreParameters(const CgmInterpreter* interp);
// Consumes a pending pad byte: 1, or the failed read's result (0 or -1).
int cgm_FinishElement(CgmInterpreter* interp);
// Skips the parameter bytes a handler left: 0, or -1 when they could not all be read.
int cgm_SkipRest(CgmInterpreter* interp);
long cgmrd_ReadRaw(CgmInterpreter* interp, unsigned char* buffer, long n);
long cgmrd_ReadPartitioned(CgmInterpreter* interp, unsigned char* buffer, long n);
// 1 when the word was read; 0 when nothing could be read; -1 otherwise.
int cgmrd_ReadPartitionHeader(CgmInterpreter* interp);
void cgmrd_SplitPartitionWord(std::uint16_t word, std::int32_t* length, std::uint16_t* more);
void cgmrd_BytesToInteger(const unsigned char* bytes, std::uint32_t* value, int n);
void cgmrd_SignExtend(std::int32_t* value, int n);

// The binary encoding's data-type readers (the CgmReaderTable of CGM_ENC_BINARY).
int cgmrd_ReadSignedIntegers(CgmInterpreter* interp, int bits, int count, std::int32_t* out);
int cgmrd_ReadUnsignedIntegers(CgmInterpreter* interp, int bits, int count, std::uint32_t* out);
int cgmrd_ReadFixedReals(CgmInterpreter* interp, int width, int fraction, int count, double* out);
int cgmrd_ReadFloatReals(CgmInterpreter* interp, int width, int fraction, int count, double* out);
int cgmrd_ReadString(CgmInterpreter* interp, CgmString* out);
int cgmrd_ReadIntegerReals(CgmInterpreter* interp, int bits, int count, double* out);
int cgmrd_ReadIntegerPoints(CgmInterpreter* interp, int bits, int count, CgmPoint* out);
int cgmrd_ReadFixedPoints(CgmInterpreter* interp, int width, int fraction, int count,
                          CgmPoint* out);
int cgmrd_ReadFloatPoints(CgmInterpreter* interp, int width, int fraction, int count,
                          CgmPoint* out);
double cgmrd_FixedToDouble(std::int32_t whole, std::uint32_t fraction, int width, int fractionBits);
void cgmrd_SplitSingle(std::uint32_t word, int* sign, int* exponent, std::uint32_t* fraction);
void cgmrd_SplitDouble(std::uint32_t high, std::uint32_t low, int* sign, int* exponent,
                       std::uint32_t* fractionHigh, std::uint32_t* fractionLow);
double cgmrd_Pow2Single(int exponent);                   // 2^(exponent - 127)
double cgmrd_Pow2Double(int exponent);                   // 2^(exponent - 1023)
double cgmrd_SingleSignificand(std::uint32_t fraction);  // fraction / 2^23
double cgmrd_DoubleSignificand(std::uint32_t fractionHigh, std::uint32_t fractionLow);
// One piece length: a byte, or 255 and a long-form word. Answers the byte reader's result.
long cgmrd_ReadStringLength(CgmInterpreter* interp, int* length, int* more);
long cgmrd_ReadLongStringLength(CgmInterpreter* interp, int* length, int* more);

// The readers of the encodings that are not decoded: read nothing, answer 0.
int cgmrd_Stub(CgmInterpreter* interp, int bits, int count, std::int32_t* out);
int cgmrd_Stub(CgmInterpreter* interp, int bits, int count, std::uint32_t* out);
int cgmrd_Stub(CgmInterpreter* interp, int width, int fraction, int count, double* out);
int cgmrd_Stub(CgmInterpreter* interp, CgmString* out);
int cgmrd_Stub(CgmInterpreter* interp, int bits, int count, double* out);
int cgmrd_Stub(CgmInterpreter* interp, int bits, int count, CgmPoint* out);
int cgmrd_Stub(CgmInterpreter* interp, int width, int fraction, int count, CgmPoint* out);

// Fills the reader table of an encoding.
void cgm_FillReaderTable(CgmReaderTable* table, int encoding);
// The binary encoding's defaults, written into the default attributes.
void cgm_SetBinaryDefaults(CgmInterpreter* interp);

// Parameter readers. Each stores its result in the interpreter's status and answers it: 0 when
// all `count` values were read, else the code of the reader (Cgm error codes).
int cgm_ReadIntegers(CgmInterpreter* interp, int count, std::int32_t* out);
int cgm_ReadEnums(CgmInterpreter* interp, int count, std::int32_t* out);
int cgm_ReadIndexes(CgmInterpreter* interp, int count, std::int32_t* out);
int cgm_ReadColourIndexes(CgmInterpreter* interp, int count, std::uint32_t* out);
// count (red, green, blue) triples into out[3 * count]. Answers without storing the status
// (the handler stores it); -1 with the status -2 when the scratch block cannot be had.
int cgm_ReadDirectColours(CgmInterpreter* interp, int count, std::uint32_t* out);
// count colours, indexed or direct by COLOUR SELECTION MODE; the status as above.
int cgm_ReadColours(CgmInterpreter* interp, int count, ColorSpec* out);
int cgm_ReadVdcs(CgmInterpreter* interp, int count, double* out);
int cgm_ReadPoints(CgmInterpreter* interp, int count, CgmPoint* out);
int cgm_ReadReals(CgmInterpreter* interp, int count, double* out);
int cgm_ReadFloat32(CgmInterpreter* interp, int count, double* out);
int cgm_ReadString(CgmInterpreter* interp, CgmString* out);
// mode 0 absolute (VDC), 1 scaled (real), other modes read nothing and answer 0. A negative
// first value sets the status to 1 and answers 1.
int cgm_ReadSize(CgmInterpreter* interp, int count, double* out, int mode);
// 0 when the metafile state is the wanted one (or wanted is 0 or above 6), else its
// wrong-state code.
int cgm_CheckState(CgmInterpreter* interp, int wanted);
