// Helpers of the CGM tests: element byte sequences, memory streams over them, and an
// interpreter whose reports and output calls are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cgm/interpreter.h"
#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "tests/support/support.h"

namespace cgmtest {

using Data = std::vector<std::uint8_t>;

// Appends to a by-value copy, so chained sums build up from left to right. Data is a std::vector,
// so argument lookup does not search this namespace; code outside it needs a using declaration for
// this operator.
inline Data operator+(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Class in the top four bits, id in the next seven, length in the low five. Nothing is masked, so
// an id above 127 or a length above 31 would spill into its neighbour. Class 1, id 1, length 5
// gives 0x1000 | 0x20 | 5 = 0x1025.
inline std::uint16_t headerWord(int cls, int id, int length) {
    return static_cast<std::uint16_t>((cls << 12) | (id << 5) | length);
}

// One element: the short form for up to 30 parameter bytes, else the long form in partitions
// of at most 32767 bytes; a pad byte after an odd length.
inline Data element(int cls, int id, const Data& params = {}) {
    qvtest::Bytes b;
    if (params.size() <= 30) {
        b.u16be(headerWord(cls, id, static_cast<int>(params.size())));
        for (auto v : params)
            b.u8(v);
        if (params.size() & 1) b.u8(0);
        return b.data();
    }
    // A length field of 31 marks the long form, which is why the short form stops at 30; the real
    // lengths follow in partition words.
    b.u16be(headerWord(cls, id, 31));
    std::size_t at = 0;
    while (true) {
        std::size_t n = params.size() - at < 32767 ? params.size() - at : 32767;
        // The top bit of a partition word announces another partition. 40000 bytes give 0xFFFF
        // (more, 32767 bytes) and then 0x1C41 (last, 7233 bytes); exactly 32767 bytes fit in one.
        bool more = at + n < params.size();
        b.u16be(static_cast<unsigned>((more ? 0x8000 : 0) | n));
        for (std::size_t i = 0; i < n; ++i)
            b.u8(params[at + i]);
        at += n;
        if (!more) break;
    }
    if (params.size() & 1) b.u8(0);
    return b.data();
}

// A long-form element with the given partitions (each its own pad-free bytes).
inline Data longElement(int cls, int id, const std::vector<Data>& partitions) {
    qvtest::Bytes b;
    b.u16be(headerWord(cls, id, 31));
    std::size_t total = 0;
    for (std::size_t p = 0; p < partitions.size(); ++p) {
        bool more = p + 1 < partitions.size();
        // The size shares its word with the more bit, so a partition must stay within 32767 bytes.
        // An empty partition still gets its word, but an empty list writes none at all after the
        // header.
        b.u16be(static_cast<unsigned>((more ? 0x8000 : 0) | partitions[p].size()));
        for (auto v : partitions[p])
            b.u8(v);
        total += partitions[p].size();
    }
    // Padding follows the sum of all partitions: two partitions of one byte each need no pad,
    // though both are odd.
    if (total & 1) b.u8(0);
    return b.data();
}

// Parameter bytes.
class P {
  public:
    // The casts wrap negative values to two's complement and put() keeps the low bytes, so i24(-5)
    // writes FF FF FB. Values too wide for the field lose their high bytes silently.
    P& i8(int v) { return put(static_cast<std::uint32_t>(v), 1); }
    P& i16(int v) { return put(static_cast<std::uint32_t>(v), 2); }
    P& i24(int v) { return put(static_cast<std::uint32_t>(v), 3); }
    P& i32(std::int64_t v) { return put(static_cast<std::uint32_t>(v), 4); }
    P& u8(unsigned v) { return put(v, 1); }
    P& bytes(const Data& d) {
        data_.insert(data_.end(), d.begin(), d.end());
        return *this;
    }
    // A short-form string.
    P& str(const std::string& s) {
        // The count is a single byte and 255 introduces the long form, so this works for up to 254
        // characters.
        u8(static_cast<unsigned>(s.size()));
        for (char c : s)
            u8(static_cast<unsigned char>(c));
        return *this;
    }
    // 16.16 fixed point.
    P& fixed(int whole, unsigned fraction) { return i16(whole).i16(static_cast<int>(fraction)); }
    // Copies the bit pattern rather than converting the value; 1.0f becomes 3F 80 00 00.
    P& f32(float v) {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof bits);
        return put(bits, 4);
    }
    // Lets a chain of calls be passed straight to anything that takes Data, such as the parameters
    // of element().
    operator Data() const { return data_; }
    const Data& data() const { return data_; }

  private:
    // Most significant byte first, whatever the host order: put(0x1234, 2) appends 12 and then 34.
    P& put(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Data data_;
};

inline Data beginMetafile(const std::string& name = "M") {
    return element(0, 1, P().str(name));
}
inline Data endMetafile() {
    return element(0, 2);
}
inline Data beginPicture(const std::string& id = "P") {
    return element(0, 3, P().str(id));
}
inline Data beginBody() {
    return element(0, 4);
}
inline Data endPicture() {
    return element(0, 5);
}
// BEGIN METAFILE, the given descriptor elements, BEGIN PICTURE and BEGIN PICTURE BODY.
inline Data openBody(const Data& descriptor = {}, const Data& pictureDescriptor = {}) {
    return beginMetafile() + descriptor + beginPicture() + pictureDescriptor + beginBody();
}

// A finished memory stream over the bytes, or (done false) one still receiving.
inline Stream* memoryStream(const Data& bytes, bool done = true, long capacity = 0) {
    // The spare 16 bytes also keep the capacity above zero for empty input. An explicit capacity
    // has to hold the bytes given here plus whatever a test appends later.
    long cap = capacity > 0 ? capacity : static_cast<long>(bytes.size()) + 16;
    Stream* stream = strm_OpenMemory(mem_Alloc(static_cast<std::size_t>(cap)), cap);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!bytes.empty()) rbuf_Append(buffer, bytes.data(), static_cast<long>(bytes.size()));
    if (done) rbuf_SetDone(buffer);
    return stream;
}

// Gives a test the buffer behind a stream that is still receiving, so that it can append more
// bytes or mark it done between interpreter calls.
inline ReceiveBuffer* bufferOf(Stream* stream) {
    return static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
}

struct Report {
    int code;
    int cls;
    int id;
    std::string text;
};

struct OutputCall {
    int cls;
    int slot;
    // The text pointer in this copy is cleared; read the text member instead, and hasText to tell
    // a null from an empty string.
    CgmOutputArgs args;
    std::string text;  // a copy of args.text ("" for null)
    bool hasText;
};

// An interpreter over a memory stream whose reports and output calls are recorded.
class Harness {
  public:
    explicit Harness(const Data& bytes, bool withOutput = true, bool done = true) {
        stream_ = memoryStream(bytes, done);
        init(withOutput);
    }
    // Takes the stream over: the destructor closes it, so the caller must not.
    Harness(Stream* stream, bool withOutput) : stream_(stream) { init(withOutput); }
    ~Harness() {
        // The interpreter was created over the stream and therefore goes first.
        cgm_Destroy(interp_);
        strm_Close(stream_);
        // A harness built later has already put itself here; clearing it unconditionally would
        // stop that one's recording.
        if (current_ == this) current_ = nullptr;
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    CgmInterpreter* interp() const { return interp_; }
    Stream* stream() const { return stream_; }
    CgmState* state() const { return interp_->cgmState; }
    CgmAttributes* current() const { return interp_->cgmState->current; }
    CgmAttributes* defaults() const { return interp_->cgmState->defaults; }

    // The reports with a code other than the text messages.
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& r : reports)
            if (r.code != CGM_ERR_MESSAGE) out.push_back(r.code);
        return out;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.code == CGM_ERR_MESSAGE) out.push_back(r.text);
        return out;
    }
    // The output calls of one slot.
    std::vector<OutputCall> calls(int cls, int slot) const {
        std::vector<OutputCall> out;
        for (const auto& c : outputs)
            if (c.cls == cls && c.slot == slot) out.push_back(c);
        return out;
    }

    std::vector<Report> reports;
    std::vector<OutputCall> outputs;
    // Runs after every recorded output call.
    std::function<void(CgmInterpreter*, const OutputCall&)> onOutput;

  private:
    // The callback arguments do not say which table entry was used, so each class and slot pair
    // gets its own instantiation that carries the numbers.
    template <int C, int S>
    static int record(CgmInterpreter* interp, const CgmOutputArgs* args) {
        if (!current_) return 0;
        OutputCall call{C, S, *args, args->text ? args->text : "", args->text != nullptr};
        // The string was copied above; clearing the pointer keeps a stored call from referring to
        // text after the callback has returned.
        call.args.text = nullptr;
        current_->outputs.push_back(call);
        // Passes the local call, not the stored element, so the reference stays valid even if the
        // hook makes outputs grow.
        if (current_->onOutput) current_->onOutput(interp, call);
        return 0;
    }
    // Expands to one assignment per slot. The class is a template argument, hence the separate
    // calls in init() instead of a loop.
    template <int C, int... S>
    static void fill(CgmOutputFn* slots, std::integer_sequence<int, S...>) {
        ((slots[S] = record<C, S>), ...);
    }
    // Reports go to the harness built last, not to the one owning the interpreter. Run one harness
    // to its end before building the next, or its reports land in the wrong list.
    static int onReport(CgmInterpreter*, int code, int cls, int id, const char* text) {
        if (current_) current_->reports.push_back(Report{code, cls, id, text ? text : ""});
        return 0;
    }
    void init(bool withOutput) {
        current_ = this;
        CgmOutputTable table;
        if (withOutput) {
            fill<0>(slots_[0], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<1>(slots_[1], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<2>(slots_[2], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<3>(slots_[3], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<4>(slots_[4], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<5>(slots_[5], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<6>(slots_[6], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            fill<7>(slots_[7], std::make_integer_sequence<int, CGM_OUTPUT_SLOTS>{});
            // The table points into slots_, a member, so the arrays live as long as the harness.
            // Entries past CGM_OUTPUT_SLOTS remain null.
            for (int c = 0; c < CGM_CLASSES; ++c)
                table.classes[c] = slots_[c];
        }
        interp_ = cgm_Create(stream_, withOutput ? &table : nullptr);
        EXPECT_NE(interp_, nullptr);
        // The callback is set after creation, so anything reported inside cgm_Create is not
        // recorded.
        if (interp_) cgm_SetErrorCallback(interp_, onReport);
    }

    inline static Harness* current_ = nullptr;
    Stream* stream_ = nullptr;
    CgmInterpreter* interp_ = nullptr;
    CgmOutputFn slots_[CGM_CLASSES][CGM_OUTPUT_TABLE_SLOTS] = {};
};

}  // namespace cgmtest
