// pngdiff: compares two PNG files pixel by pixel, for test-windows.sh (built for the build
// machine, not for Windows). Prints the size, how many pixels differ and by how much at most;
// exits 0 when the share of differing pixels is within the tolerance, 1 when not (or when the
// sizes differ), 2 when a file cannot be read.
//   pngdiff A.png B.png [MAX_SHARE]     MAX_SHARE a fraction, 0 (the default) for exact
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
    png_uint_32 width = 0, height = 0;
    std::vector<unsigned char> bytes;
};

bool readPng(const char* path, Rgb* out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        std::fprintf(stderr, "pngdiff: cannot read %s: %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    out->bytes.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out->bytes.data(), 0, nullptr)) {
        std::fprintf(stderr, "pngdiff: cannot read %s: %s\n", path, png.message);
        png_image_free(&png);
        return false;
    }
    out->width = png.width;
    out->height = png.height;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: pngdiff A.png B.png [MAX_SHARE]\n");
        return 2;
    }
    char* end = nullptr;
    double maxShare = argc == 4 ? std::strtod(argv[3], &end) : 0.0;
    if (argc == 4 && (end == argv[3] || *end || maxShare < 0 || maxShare > 1)) {
        std::fprintf(stderr, "pngdiff: MAX_SHARE must be a fraction from 0 to 1\n");
        return 2;
    }
    Rgb a, b;
    if (!readPng(argv[1], &a) || !readPng(argv[2], &b)) return 2;
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ux%u and %ux%u\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    size_t differing = 0;
    int largest = 0;
    // The box around the differing pixels, to tell a shifted edge from scattered text.
    png_uint_32 left = a.width, top = a.height, right = 0, bottom = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(a.bytes[i * 3 + c] - b.bytes[i * 3 + c]));
        if (!d) continue;
        ++differing;
        largest = std::max(largest, d);
        png_uint_32 x = static_cast<png_uint_32>(i % a.width),
                    y = static_cast<png_uint_32>(i / a.width);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    double share = pixels ? static_cast<double>(differing) / pixels : 0.0;
    std::printf("%ux%u: %zu of %zu pixels differ (%.4f%%), by at most %d", a.width, a.height,
                differing, pixels, share * 100, largest);
    if (differing) std::printf(", within (%u,%u)-(%u,%u)", left, top, right, bottom);
    std::printf("\n");
    return share <= maxShare ? 0 : 1;
}
