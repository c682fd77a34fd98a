// PNG file layout: signature, IHDR, one IDAT holding a zlib stream of stored deflate blocks
// (filter type 0 on every row), IEND.
#include "host/windows/png_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

uint32_t crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
    // The table is built once, on the first call. Entry i is byte i after eight shift steps, so
    // the loop below needs one lookup per byte. Entry 128 is only shifted for seven steps and
    // becomes 0xEDB88320 on the eighth.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum want it: 800 becomes 00 00 03 20.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                           static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

// `type` must hold at least four characters. The length counts the data alone while the CRC covers
// type and data, so `start` is taken after the length is out.
void chunk(std::vector<unsigned char>& out, const char* type,
           const std::vector<unsigned char>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool png_WriteRgb(const char* path, int width, int height, const unsigned char* rgb,
                  std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!path || !rgb || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return fail("no image to write");
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> raw;
    raw.reserve((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb + row * y, rgb + row * (y + 1));
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    constexpr size_t kStored = 65535;  // the largest stored block
    // An 800x600 image has 600 rows of 2401 bytes, 1440600 in all: 21 full blocks and a last one
    // of 64365. An exact multiple of kStored ends on a full block, with no empty one after it.
    for (size_t at = 0;; at += kStored) {
        size_t n = std::min(kStored, raw.size() - at);
        bool last = at + n >= raw.size();
        // The last-block flag, then the length and its complement, both low byte first: a last
        // block of 64365 (0xFB6D) starts 01 6D FB 92 04.
        z.insert(z.end(), {static_cast<unsigned char>(last ? 1 : 0), static_cast<unsigned char>(n),
                           static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(~n),
                           static_cast<unsigned char>(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        if (last) break;
    }
    uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed bytes
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    FILE* f = std::fopen(path, "wb");
    if (!f) return fail(std::string("cannot write ") + path);
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that the file is closed after a short write too; buffered bytes may
    // also fail only here.
    ok = std::fclose(f) == 0 && ok;
    return ok || fail(std::string("cannot write ") + path);
}
