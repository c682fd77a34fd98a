// Hand-made Windows metafiles and enhanced metafiles for the tests, laid out by the published
// record formats: records are listed in file order and the builder adds the header, the sizes
// and the end record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/support.h"

namespace mfb {

using qvtest::Bytes;

inline void append(Bytes& to, const Bytes& from) {
    for (std::uint8_t v : from.data())
        to.u8(v);
}

// The two 16-bit words of a 32-bit value, low word first, as Windows metafiles hold it.
inline int lo(std::uint32_t v) {
    return static_cast<int>(v & 0xFFFF);
}
inline int hi(std::uint32_t v) {
    return static_cast<int>(v >> 16);
}

// A Windows metafile: each record a size in words, a function and 16-bit parameters.
class Wmf {
  public:
    Wmf& objects(unsigned n) {
        objects_ = n;
        return *this;
    }
    Wmf& record(unsigned function, std::initializer_list<int> words) {
        Bytes params;
        for (int w : words)
            params.u16le(static_cast<unsigned>(w) & 0xFFFF);
        return recordBytes(function, params);
    }
    // Parameters of any bytes, padded to whole words.
    Wmf& recordBytes(unsigned function, Bytes params) {
        if (params.size() % 2) params.u8(0);
        Bytes r;
        r.u32le(static_cast<std::uint32_t>(3 + params.size() / 2)).u16le(function);
        append(r, params);
        return raw(r);
    }
    // Bytes as they stand (records with sizes that lie).
    Wmf& raw(const Bytes& bytes) {
        append(body_, bytes);
        return *this;
    }
    // The memory metafile: header, records, and the end record unless `end` is false.
    Bytes bytes(bool end = true) const {
        std::uint32_t words = static_cast<std::uint32_t>(9 + body_.size() / 2 + (end ? 3 : 0));
        Bytes b;
        b.u16le(1).u16le(9).u16le(0x300).u32le(words).u16le(objects_).u32le(64).u16le(0);
        append(b, body_);
        if (end) b.u32le(3).u16le(0);
        return b;
    }
    // The same behind a placeable header with the given bounding box.
    Bytes placeable(int left, int top, int right, int bottom) const {
        Bytes b;
        b.u32le(0x9AC6CDD7).u16le(0);
        for (int v : {left, top, right, bottom})
            b.u16le(static_cast<unsigned>(v) & 0xFFFF);
        b.u16le(1440).u32le(0).u16le(0);
        append(b, bytes());
        return b;
    }

  private:
    unsigned objects_ = 0;
    Bytes body_;
};

// An enhanced metafile: the header record, then records of a type, a size and parameters.
class Emf {
  public:
    Emf& bounds(int l, int t, int r, int b) {
        bounds_ = {l, t, r, b};
        return *this;
    }
    // In hundredths of a millimetre.
    Emf& frame(int l, int t, int r, int b) {
        frame_ = {l, t, r, b};
        return *this;
    }
    // The reference device in pixels and millimetres.
    Emf& device(int w, int h, int mmW, int mmH) {
        device_ = {w, h, mmW, mmH};
        return *this;
    }
    Emf& handles(unsigned n) {
        handles_ = n;
        return *this;
    }
    Emf& record(unsigned type, std::initializer_list<std::int64_t> dwords) {
        Bytes params;
        for (std::int64_t v : dwords)
            params.u32le(static_cast<std::uint32_t>(v));
        return recordBytes(type, params);
    }
    // Parameters of any bytes, padded to whole double words.
    Emf& recordBytes(unsigned type, Bytes params) {
        while (params.size() % 4)
            params.u8(0);
        Bytes r;
        r.u32le(type).u32le(static_cast<std::uint32_t>(8 + params.size()));
        append(r, params);
        ++records_;
        return raw(r);
    }
    Emf& raw(const Bytes& bytes) {
        append(body_, bytes);
        return *this;
    }
    Bytes bytes(bool end = true) const {
        const std::uint32_t total = static_cast<std::uint32_t>(88 + body_.size() + (end ? 20 : 0));
        Bytes b;
        b.u32le(1).u32le(88);
        for (int v : bounds_)
            b.u32le(static_cast<std::uint32_t>(v));
        for (int v : frame_)
            b.u32le(static_cast<std::uint32_t>(v));
        b.u32le(0x464D4520).u32le(0x10000).u32le(total).u32le(records_ + (end ? 2 : 1));
        b.u16le(handles_).u16le(0).u32le(0).u32le(0).u32le(0);
        for (int v : device_)
            b.u32le(static_cast<std::uint32_t>(v));
        append(b, body_);
        if (end) b.u32le(14).u32le(20).u32le(0).u32le(16).u32le(20);
        return b;
    }

  private:
    std::vector<int> bounds_ = {0, 0, 99, 99};
    std::vector<int> frame_ = {0, 0, 10000, 10000};
    std::vector<int> device_ = {100, 100, 100, 100};  // one pixel a millimetre
    unsigned handles_ = 1;
    std::uint32_t records_ = 0;
    Bytes body_;
};

// A bottom-up 24-bit DIB: the information header and rows of 0x00RRGGBB pixels given top row
// first.
inline Bytes dibInfo24(int width, int height) {
    Bytes b;
    b.u32le(40).u32le(static_cast<std::uint32_t>(width)).u32le(static_cast<std::uint32_t>(height));
    b.u16le(1).u16le(24).u32le(0).u32le(0).u32le(0).u32le(0).u32le(0).u32le(0);
    return b;
}
inline Bytes dibRows24(int width, int height, const std::vector<std::uint32_t>& pixels) {
    Bytes b;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            b.u8(p & 0xFF).u8((p >> 8) & 0xFF).u8((p >> 16) & 0xFF);
        }
        for (int pad = (width * 3) % 4; pad && pad < 4; ++pad)
            b.u8(0);
    }
    return b;
}

}  // namespace mfb
