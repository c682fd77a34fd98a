// Decoding a 6000 x 4000 progressive JPEG, made in memory with the JPEG library's own encoder,
// through the document factory and, in the same iteration, through the library alone doing the
// same work: the ratio of the two times is the figure to watch. The document's run also counts
// the temporary files it makes (the library's spill files): there should be none.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/pictures.h"
#include "documents/document.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth ramps with a little texture, so that every scan carries data.
const std::string& progressiveFile() {
    static const std::string bytes = [] {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(std::size_t(kWidth) * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::int32_t rgb[3];
                bench_RampColor(x, y, kWidth, kHeight, rgb);
                for (int i = 0; i < 3; ++i)
                    row[std::size_t(x) * 3 + std::size_t(i)] =
                        static_cast<unsigned char>(rgb[i] ^ ((x * 7 + y * 13 + i * 5) & 7));
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&c, rows, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::string file(reinterpret_cast<char*>(out), size);
        std::free(out);
        return file;
    }();
    return bytes;
}

// The library alone: every scan decoded, one output pass into 32-bit rows or, quantizing, into
// index rows with two-pass colours.
void libraryDecode(const std::string& bytes, bool quantize) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    if (quantize) {
        d.quantize_colors = TRUE;
        d.two_pass_quantize = TRUE;
        d.desired_number_of_colors = 256;
        d.out_color_space = JCS_EXT_BGR;
    } else {
        d.out_color_space = JCS_EXT_BGRX;
    }
    jpeg_start_decompress(&d);
    std::vector<unsigned char> image(std::size_t(d.output_width) * d.output_components *
                                     d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {image.data() + std::size_t(d.output_scanline) * d.output_width *
                                               std::size_t(d.output_components)};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(image.data());
}

// Counts the files made in a folder while it lives.
class FileWatch {
  public:
    explicit FileWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Files made since the last call; -1 when the folder cannot be watched.
    int Made() {
        if (fd_ < 0) return -1;
        int n = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(fd_, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                n += (event->mask & IN_CREATE) != 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return n;
    }

  private:
    int fd_;
};

// A folder of its own for the run's temporary files.
const std::string& temporaryFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/qvbenchXXXXXX";
        const char* made = mkdtemp(name);
        std::string path = made ? made : "/tmp";
        setenv("TMP", path.c_str(), 1);
        return path;
    }();
    return folder;
}

// streamed: stepped with "-24bit -incrend on" over a stream that has all arrived, as the plug-in
// does at the end of a stream (32-bit rows); else loaded whole with two-pass colours.
bool documentDecode(const std::string& bytes, bool streamed) {
    Document* doc = doc_Create(FT_JPEG);
    Stream* stream = bench_OpenStream(bytes);
    if (!doc || !stream) {
        strm_Close(stream);
        obj_Destroy(doc);
        return false;
    }
    doc_ApplyOptions(doc, streamed ? "-24bit -incrend on" : "");
    doc_SetStream(doc, stream);
    int result = 0;
    if (streamed) {
        result = doc_LoadIncremental(doc);
        while (result == 0)
            result = doc_StepIncremental(doc);
        result = result == 1 ? 0 : result;
    } else {
        result = doc_Load(doc);
    }
    const bool ok = result == 0 && doc_GetPictureCount(doc) == 1;
    obj_Destroy(doc);
    return ok;
}

void BM_Progressive6000x4000(benchmark::State& state, bool streamed) {
    const std::string& bytes = progressiveFile();
    FileWatch watch(temporaryFolder());
    int madeFiles = 0;
    bench_RunPaired(
        state, streamed ? "jpeg-progressive" : "jpeg-progressive-two-pass",
        [&] {
            const bool ok = documentDecode(bytes, streamed);
            madeFiles += watch.Made();
            return ok;
        },
        [&] {
            libraryDecode(bytes, !streamed);
            return true;
        });
    state.counters["temp_files"] = madeFiles;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Progressive6000x4000, stepped_24bit, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Progressive6000x4000, whole_two_pass, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
