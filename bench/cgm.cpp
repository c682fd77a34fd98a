// Loading CGM files, made in memory in the binary encoding, through the document factory with
// every picture's elements: dense polylines, and cell arrays packed and run-length. No other
// library reads CGM, so each case has one timer of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/document_load.h"
#include "bench/pictures.h"
#include "cgm/document_types.h"
#include "documents/document.h"
#include "kernel/model/vector_picture.h"
#include "kernel/services/object.h"

namespace {

// The plug-in's start-up puts the CGM document in the factory's table.
[[maybe_unused]] const bool registered = (cgm_RegisterDocumentTypes(), true);

// Parameter bytes, big-endian.
class Params {
  public:
    Params& i16(std::int32_t v) { return put(std::uint32_t(v), 2); }
    Params& i32(std::int64_t v) { return put(std::uint32_t(v), 4); }
    Params& u8(std::uint32_t v) { return put(v, 1); }
    Params& str(const std::string& s) {
        u8(std::uint32_t(s.size()));
        for (char c : s)
            u8(static_cast<unsigned char>(c));
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    Params& put(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bytes_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    std::string bytes_;
};

// Appends one element: the short form up to 30 parameter bytes, else the long form in
// partitions of 32766 bytes (even, so that none needs a pad) and what is left; a pad byte after an
// odd length.
void element(std::string* file, int cls, int id, const Params& params = {}) {
    const std::string& p = params.bytes();
    auto word = [file](std::uint32_t w) {
        file->push_back(static_cast<char>(w >> 8));
        file->push_back(static_cast<char>(w));
    };
    const std::uint32_t head = std::uint32_t(cls) << 12 | std::uint32_t(id) << 5;
    if (p.size() <= 30) {
        word(head | std::uint32_t(p.size()));
        *file += p;
    } else {
        word(head | 31);
        for (std::size_t at = 0; at < p.size();) {
            const std::size_t n = p.size() - at < 32766 ? p.size() - at : 32766;
            at += n;
            word((at < p.size() ? 0x8000 : 0) | std::uint32_t(n));
            file->append(p, at - n, n);
        }
    }
    if (p.size() & 1) file->push_back(0);
}

// A metafile of one picture around the body's elements; descriptor elements come first.
std::string metafile(const std::string& descriptor, const std::string& body) {
    std::string file;
    element(&file, 0, 1, Params().str("bench"));  // BEGIN METAFILE
    element(&file, 1, 1, Params().i16(1));        // METAFILE VERSION
    file += descriptor;
    element(&file, 0, 3, Params().str("picture"));  // BEGIN PICTURE
    element(&file, 0, 4);                           // BEGIN PICTURE BODY
    file += body;
    element(&file, 0, 5);  // END PICTURE
    element(&file, 0, 2);  // END METAFILE
    return file;
}

constexpr int kExtent = 32767;  // the default VDC extent, 16-bit integer points

// 20,000 polylines of 50 points each over the whole extent.
std::string polylines() {
    std::string body;
    for (int line = 0; line < 20000; ++line) {
        Params points;
        for (int k = 0; k < 50; ++k)
            points.i16((line * 37 + k * 655) % kExtent).i16((line * 11 + k * k * 97) % kExtent);
        element(&body, 4, 1, points);  // POLYLINE
    }
    return metafile("", body);
}

// The corners P, Q, R of a cell array over the whole extent, rows along x from the top.
Params wholeExtent() {
    Params p;
    p.i16(0).i16(kExtent).i16(kExtent).i16(0).i16(kExtent).i16(kExtent);
    return p;
}

// CELL ARRAY over the whole extent with the cells' own 8-bit precision.
Params cellArrayHead(int nx, int ny, int mode) {
    return wholeExtent().i16(nx).i16(ny).i16(8).i16(mode);
}

constexpr int kCells = 2000;

// Packed indexes of the 16 entries of a COLOUR TABLE, in diagonal bands.
std::string packedCells() {
    Params cells = cellArrayHead(kCells, kCells, 1);
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            cells.u8(std::uint32_t((x / 8 + y / 8) % 16));
    Params table;
    table.u8(0);
    for (int i = 0; i < 16; ++i)
        table.u8(std::uint32_t(i * 16)).u8(std::uint32_t(255 - i * 16)).u8(std::uint32_t(i * 8));
    std::string body;
    element(&body, 5, 34, table);  // COLOUR TABLE
    element(&body, 4, 9, cells);
    return metafile("", body);
}

// Runs of 8 to 64 cells of 16 indexes, each row starting on a 16-bit boundary.
std::string runLengthCells() {
    Params cells = cellArrayHead(kCells, kCells, 0);
    for (int y = 0; y < kCells; ++y) {
        int x = 0;
        for (int k = 0; x < kCells; ++k) {
            int run = 8 + (k * 7 + y) % 57;
            if (run > kCells - x) run = kCells - x;
            cells.i16(run).u8(std::uint32_t((k + y / 16) % 16));
            x += run;
        }
        if (cells.bytes().size() & 1) cells.u8(0);
    }
    std::string body;
    element(&body, 4, 9, cells);
    return metafile("", body);
}

// A file of 74 bytes whose run-length array claims 16384 x 8192 cells (the most a cell array may
// have) in two runs: the time goes to the cells, not to the file.
std::string hugeRuns() {
    std::string descriptor;
    element(&descriptor, 1, 4, Params().i16(32));  // INTEGER PRECISION
    constexpr std::int64_t nx = 16384, ny = 8192;
    Params cells = wholeExtent().i32(nx).i32(ny).i32(8).i16(0);
    // Each run ends a row: the next starts on a 16-bit boundary.
    cells.i32(nx * ny / 2).u8(1).u8(0).i32(nx * ny / 2).u8(0).u8(0);
    std::string body;
    element(&body, 4, 9, cells);
    return metafile(descriptor, body);
}

// Loads the document whole with every picture's elements; null unless it gave one picture.
Document* load(const std::string& bytes) {
    Document* doc = bench_OpenDocument(FT_CGM, bytes);
    if (!doc) return nullptr;
    // As a view opens a file: the incremental start, then the whole load.
    int result = doc_LoadIncremental(doc);
    if (result == 0 || result == 1) result = doc_Load(doc);
    bool ok = result == 0 && doc_GetPictureCount(doc) == 1;
    for (int n = 1; ok && n <= doc_GetPictureCount(doc); ++n) {
        Picture* picture = doc_GetPicture(doc, n);
        for (int i = 0; i < doc_GetLayerCount(picture); ++i) {
            void* layer = doc_GetLayer(picture, i);
            if (layer && obj_Header(layer)->kind == OBJ_VECTOR_PICTURE)
                ok = pic_Load(static_cast<VectorPicture*>(layer)) == 0 && ok;
        }
    }
    if (ok) return doc;
    obj_Destroy(doc);
    return nullptr;
}

// The benchmark's time is the load's; destroy_ms gives the document's destruction after it.
void BM_CgmLoad(benchmark::State& state, const std::string& (*file)()) {
    using Clock = std::chrono::steady_clock;
    const std::string& bytes = file();
    double destroy = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Document* doc = load(bytes);
        const auto loaded = Clock::now();
        if (!doc) {
            state.SkipWithError("the load failed");
            break;
        }
        obj_Destroy(doc);
        state.SetIterationTime(std::chrono::duration<double>(loaded - start).count());
        destroy += std::chrono::duration<double>(Clock::now() - loaded).count();
    }
    state.counters["destroy_ms"] =
        benchmark::Counter(destroy * 1000, benchmark::Counter::kAvgIterations);
    state.counters["file_kib"] = double(bytes.size()) / 1024;
}

template <std::string (*make)()>
const std::string& made() {
    static const std::string bytes = make();
    return bytes;
}

}  // namespace

BENCHMARK_CAPTURE(BM_CgmLoad, polylines_20000x50, made<polylines>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CgmLoad, cell_array_packed_2000x2000, made<packedCells>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CgmLoad, cell_array_run_length_2000x2000, made<runLengthCells>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CgmLoad, cell_array_runs_16384x8192, made<hugeRuns>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
