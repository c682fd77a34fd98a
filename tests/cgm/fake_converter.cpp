// A converter library for the converted documents' tests, built as a module of its own. The
// option string steers it: "-answer N" answers N after writing a scrap file, "-garbage" writes
// bytes of no known format, "-echo PATH" writes its four arguments to PATH; otherwise it writes
// a two-picture binary CGM and answers 0.
#ifdef QV_FAKE_CONVERTER

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void element(Bytes& out, int cls, int id, const Bytes& params) {
    unsigned word =
        static_cast<unsigned>((cls << 12) | (id << 5) | static_cast<int>(params.size()));
    out.push_back(static_cast<unsigned char>(word >> 8));
    out.push_back(static_cast<unsigned char>(word & 0xFF));
    out.insert(out.end(), params.begin(), params.end());
    if (params.size() & 1) out.push_back(0);
}

Bytes text(const char* s) {
    Bytes b{static_cast<unsigned char>(std::strlen(s))};
    b.insert(b.end(), s, s + std::strlen(s));
    return b;
}

Bytes points(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        b.push_back(static_cast<unsigned char>(v & 0xFF));
    }
    return b;
}

Bytes metafile() {
    Bytes out;
    element(out, 0, 1, text("converted"));
    element(out, 1, 1, points({1}));  // METAFILE VERSION 1
    element(out, 0, 3, text("first"));
    element(out, 0, 4, {});
    element(out, 4, 1, points({0, 0, 100, 100}));
    element(out, 0, 5, {});
    element(out, 0, 3, text("second"));
    element(out, 0, 4, {});
    element(out, 4, 1, points({0, 100, 100, 0}));
    element(out, 4, 1, points({10, 10, 20, 20}));
    element(out, 0, 5, {});
    element(out, 0, 2, {});
    return out;
}

bool write(const char* path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The word after the keyword, or empty.
std::string wordAfter(const char* options, const char* keyword) {
    if (!options) return {};
    const char* at = std::strstr(options, keyword);
    if (!at) return {};
    at += std::strlen(keyword);
    while (*at == ' ')
        ++at;
    std::string word;
    while (*at && *at != ' ')
        word += *at++;
    return word;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int dll_ConvertToCgm(const char* source,
                                                                       const char* output,
                                                                       const char* home,
                                                                       const char* options) {
    std::string echo = wordAfter(options, "-echo");
    if (!echo.empty()) {
        std::string all = std::string(source) + "\n" + output + "\n" + home + "\n" + options;
        write(echo.c_str(), Bytes(all.begin(), all.end()));
    }
    std::string answer = wordAfter(options, "-answer");
    if (!answer.empty()) {
        write(output, Bytes{'s', 'c', 'r', 'a', 'p'});
        return std::atoi(answer.c_str());
    }
    if (options && std::strstr(options, "-garbage")) {
        Bytes noise(64, 0x01);
        return write(output, noise) ? 0 : 250;
    }
    return write(output, metafile()) ? 0 : 250;
}

#endif
