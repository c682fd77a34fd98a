// What the still-picture benchmarks share: the noisy ramp every input picture is made of, and
// qv's side of a paired case, a whole document load through the factory from memory or from a
// file.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/pictures.h"
#include "documents/document.h"

// One row of red, green, blue bytes: smooth ramps with a little noise, so that a compressor
// has work to do and the picture has tens of thousands of colours.
inline void bench_NoisyRampRow(int y, int width, int height, std::uint8_t* row) {
    for (int x = 0; x < width; ++x) {
        std::int32_t rgb[3];
        bench_RampColor(x, y, width, height, rgb);
        for (int i = 0; i < 3; ++i)
            row[x * 3 + i] = static_cast<std::uint8_t>(rgb[i] ^ ((x * 7 + y * 13 + i * 5) & 7));
    }
}

// The plug-in hands a file to the readers of the types it does not stream (BMP, PNG, TIFF, ...),
// so those load from a file: the bytes written once to a temporary file (in the page cache from
// then on) that stays while the program runs, opened afresh for each load.
class BenchFile {
  public:
    explicit BenchFile(const std::string& bytes) {
        char name[] = "/tmp/qvbenchfileXXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        std::FILE* file = fdopen(fd, "wb");
        const bool written =
            file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file) std::fclose(file);
        path_ = name;
        if (!written) path_.clear();
    }
    ~BenchFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;

    // A new stream over the file; null when it could not be written.
    Stream* Open() const { return path_.empty() ? nullptr : strm_OpenFile(path_.c_str(), "rb"); }

  private:
    std::string path_;
};

// A new document of the type reading the stream, which it takes; null (the stream closed) when
// either is missing.
inline Document* bench_OpenDocument(int typeCode, Stream* stream) {
    Document* doc = doc_Create(typeCode);
    if (!doc || !stream) {
        strm_Close(stream);
        obj_Destroy(doc);
        return nullptr;
    }
    doc_SetStream(doc, stream);
    return doc;
}

// The same over a finished memory stream holding the bytes, as a browser's stream arrives.
inline Document* bench_OpenDocument(int typeCode, const std::string& bytes) {
    return bench_OpenDocument(typeCode, bench_OpenStream(bytes));
}

// Loads the stream (which it closes) whole as a document of the type; true when it gave one
// picture.
inline bool bench_LoadDocument(int typeCode, Stream* stream) {
    Document* doc = bench_OpenDocument(typeCode, stream);
    if (!doc) return false;
    const bool ok = doc_Load(doc) == 0 && doc_GetPictureCount(doc) == 1;
    obj_Destroy(doc);
    return ok;
}

// The same from a finished memory stream holding the bytes, as a browser's stream arrives.
inline bool bench_LoadDocument(int typeCode, const std::string& bytes) {
    return bench_LoadDocument(typeCode, bench_OpenStream(bytes));
}
