// Decoding 6000 x 4000 JPEG files, baseline and progressive, made in memory with the JPEG
// library's own encoder, through the document factory and, in the same iteration, through the
// library alone doing the same work: the ratio of the two times is the figure to watch. A
// streamed progressive file arrives in blocks on both sides and is shown pass by pass. The
// document's runs also count the temporary files they make (the library's spill files): there
// should be none.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"
#include "bench/pictures.h"
#include "documents/document.h"
#include "kernel/model/box.h"
#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Noisy ramps, so that every scan carries data.
std::string encode(bool progressive) {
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
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        bench_NoisyRampRow(y, kWidth, kHeight, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char*>(out), size);
    std::free(out);
    return file;
}

const std::string& progressiveFile() {
    static const std::string bytes = encode(true);
    return bytes;
}

const std::string& baselineFile() {
    static const std::string bytes = encode(false);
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

// A folder of its own for the run's temporary files, removed when the program ends (the
// library deletes its files; a folder left non-empty stays, to be looked at).
class TemporaryFolder {
  public:
    TemporaryFolder() {
        char name[] = "/tmp/qvbenchXXXXXX";
        const char* made = mkdtemp(name);
        path_ = made ? made : "/tmp";
        made_ = made != nullptr;
        setenv("TMP", path_.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (made_) rmdir(path_.c_str());
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool made_ = false;
};

const std::string& temporaryFolder() {
    static const TemporaryFolder folder;
    return folder.path();
}

// stepped: stepped with "-24bit -incrend on" over a stream that has all arrived, as the plug-in
// does at the end of a stream (32-bit rows); else loaded whole with two-pass colours.
bool documentDecode(const std::string& bytes, bool stepped) {
    Document* doc = bench_OpenDocument(FT_JPEG, bytes);
    if (!doc) return false;
    doc_ApplyOptions(doc, stepped ? "-24bit -incrend on" : "");
    int result = 0;
    if (stepped) {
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

// The blocks a streamed file arrives in: what the plug-in's receive buffer holds.
constexpr std::size_t kBlock = 8 * 1024;

// Counts the output passes a streamed decode reports: each reports its rows from the top.
int countPasses(int code, void* context, void*, void* extra) {
    const auto* band = static_cast<const Box*>(extra);
    if (code == PROGRESS_UPDATE && band && band->ymin == 0) ++*static_cast<int*>(context);
    return 0;
}

// The plug-in's way with a streamed file: a step after each block with "-24bit -incrend on",
// then, once the sender is done, steps until the document is. Answers its passes, 0 when the
// decode failed.
int documentStream(const std::string& bytes) {
    Document* doc = doc_Create(FT_JPEG);
    Stream* stream = strm_OpenMemory(mem_Alloc(bytes.size()), long(bytes.size()));
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!doc || !buffer) {
        strm_Close(stream);
        obj_Destroy(doc);
        return 0;
    }
    doc_ApplyOptions(doc, "-24bit -incrend on");
    doc_SetStream(doc, stream);
    int passes = 0;
    doc_SetProgressCallback(doc, countPasses, &passes);
    int result = doc_LoadIncremental(doc);
    for (std::size_t sent = 0; result == 0 && sent < bytes.size(); sent += kBlock) {
        const std::size_t n = bytes.size() - sent < kBlock ? bytes.size() - sent : kBlock;
        rbuf_Append(buffer, bytes.data() + sent, long(n));
        result = doc_StepIncremental(doc);
    }
    if (result == 0) rbuf_SetDone(buffer);
    while (result == 0)
        result = doc_StepIncremental(doc);
    const bool ok = result == 1 && doc_GetPictureCount(doc) == 1;
    obj_Destroy(doc);
    return ok ? passes : 0;
}

// A suspending source over the bytes that have arrived. They stay where they are (the whole
// file is in memory), so an arriving block only lengthens what the library may read: no copy.
struct ArrivingSource {
    jpeg_source_mgr pub;
    const JOCTET* end = nullptr;  // one past the last byte that has arrived
    std::size_t skip = 0;         // bytes a skip wants beyond those
};

void noSourceWork(j_decompress_ptr) {}

boolean suspend(j_decompress_ptr) {
    return FALSE;
}

void skipArriving(j_decompress_ptr d, long n) {
    auto* src = reinterpret_cast<ArrivingSource*>(d->src);
    if (n <= 0) return;
    if (std::size_t(n) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= std::size_t(n);
        return;
    }
    src->skip += std::size_t(n) - src->pub.bytes_in_buffer;
    src->pub.next_input_byte = src->end;
    src->pub.bytes_in_buffer = 0;
}

void arrive(ArrivingSource* src, const JOCTET* end) {
    const JOCTET* at = src->pub.next_input_byte;
    const std::size_t skipped = src->skip < std::size_t(end - at) ? src->skip : end - at;
    src->skip -= skipped;
    src->pub.next_input_byte = at + skipped;
    src->pub.bytes_in_buffer = std::size_t(end - src->pub.next_input_byte);
    src->end = end;
}

// The library alone in buffered-image mode, doing the display work qv's reader does with a
// streamed progressive file: after each block it absorbs all that has arrived, goes on with the
// running output pass as far as the data allows (every pass writes its rows from the top into
// one 32-bit image), and starts at most one new pass on the latest scan once the previous one is
// done and a scan has arrived that no pass showed. When the input is complete, a final pass on
// the last scan shows the finished picture. Counts its passes.
class LibraryDisplay {
  public:
    explicit LibraryDisplay(const std::string& bytes) : bytes_(bytes) {
        d_.err = jpeg_std_error(&err_);
        jpeg_create_decompress(&d_);
        src_.pub.init_source = noSourceWork;
        src_.pub.fill_input_buffer = suspend;
        src_.pub.skip_input_data = skipArriving;
        src_.pub.resync_to_restart = jpeg_resync_to_restart;
        src_.pub.term_source = noSourceWork;
        src_.pub.next_input_byte = data();
        src_.end = data();
        d_.src = &src_.pub;
    }
    ~LibraryDisplay() { jpeg_destroy_decompress(&d_); }
    LibraryDisplay(const LibraryDisplay&) = delete;
    LibraryDisplay& operator=(const LibraryDisplay&) = delete;

    // Shows what the first `arrived` bytes hold; true once the finished picture is shown.
    bool step(std::size_t arrived) {
        arrive(&src_, data() + arrived);
        if (!started_) {
            if (!headerRead_) {
                if (jpeg_read_header(&d_, TRUE) == JPEG_SUSPENDED) return false;
                headerRead_ = true;
                d_.out_color_space = JCS_EXT_BGRX;
                d_.buffered_image = TRUE;
                d_.do_block_smoothing = FALSE;
            }
            if (!jpeg_start_decompress(&d_)) return false;
            started_ = true;
            image_.resize(std::size_t(d_.output_width) * 4 * d_.output_height);
        }
        bool begun = false;
        for (;;) {
            if (passRunning_) {
                while (d_.output_scanline < d_.output_height) {
                    JSAMPROW rows[1] = {image_.data() +
                                        std::size_t(d_.output_scanline) * d_.output_width * 4};
                    if (jpeg_read_scanlines(&d_, rows, 1) == 0) return false;
                }
                if (!jpeg_finish_output(&d_)) return false;
                passRunning_ = false;
                shownScan_ = d_.output_scan_number;
            }
            int r;
            do
                r = jpeg_consume_input(&d_);
            while (r != JPEG_SUSPENDED && r != JPEG_REACHED_EOI);
            const bool complete = r == JPEG_REACHED_EOI;
            if (complete && shownScan_ >= d_.input_scan_number) break;
            if (!complete && (begun || d_.input_scan_number <= shownScan_)) return false;
            if (!jpeg_start_output(&d_, d_.input_scan_number)) return false;
            passRunning_ = true;
            begun = true;
            ++passes_;
        }
        jpeg_finish_decompress(&d_);
        benchmark::DoNotOptimize(image_.data());
        return true;
    }
    int passes() const { return passes_; }

  private:
    const JOCTET* data() const { return reinterpret_cast<const JOCTET*>(bytes_.data()); }

    const std::string& bytes_;
    jpeg_decompress_struct d_{};
    jpeg_error_mgr err_{};
    ArrivingSource src_{};
    bool headerRead_ = false, started_ = false, passRunning_ = false;
    int shownScan_ = 0, passes_ = 0;
    std::vector<unsigned char> image_;
};

// The same blocks as documentStream, a step after each and steps once all has arrived.
int libraryStream(const std::string& bytes) {
    LibraryDisplay display(bytes);
    std::size_t arrived = 0;
    bool shown = false;
    while (!shown && arrived < bytes.size()) {
        arrived += bytes.size() - arrived < kBlock ? bytes.size() - arrived : kBlock;
        shown = display.step(arrived);
    }
    // All has arrived: the library never suspends again.
    if (!shown && !display.step(arrived)) return 0;
    return display.passes();
}

enum class Case { Baseline, Progressive, ProgressiveStreamed, ProgressiveTwoPass };

const char* caseName(Case c) {
    switch (c) {
        case Case::Baseline:
            return "jpeg-baseline";
        case Case::Progressive:
            return "jpeg-progressive";
        case Case::ProgressiveStreamed:
            return "jpeg-progressive-streamed";
        case Case::ProgressiveTwoPass:
            break;
    }
    return "jpeg-progressive-two-pass";
}

// jpeg-baseline and jpeg-progressive: the plug-in's steps over a file that has all arrived,
// against one output pass of the library into 32-bit rows. jpeg-progressive-streamed: the file
// arrives in blocks on both sides. jpeg-progressive-two-pass: a whole load with two-pass colours
// on both sides.
void BM_Jpeg6000x4000(benchmark::State& state, Case c) {
    const std::string& bytes = c == Case::Baseline ? baselineFile() : progressiveFile();
    FileWatch watch(temporaryFolder());
    int madeFiles = 0, passes = 0, referencePasses = 0;
    bench_RunPaired(
        state, caseName(c),
        [&] {
            bool ok = false;
            if (c == Case::ProgressiveStreamed)
                ok = (passes = documentStream(bytes)) > 0;
            else
                ok = documentDecode(bytes, c != Case::ProgressiveTwoPass);
            madeFiles += watch.Made();
            return ok;
        },
        [&] {
            if (c != Case::ProgressiveStreamed) {
                libraryDecode(bytes, c == Case::ProgressiveTwoPass);
                return true;
            }
            referencePasses = libraryStream(bytes);
            return referencePasses > 0;
        });
    state.counters["temp_files"] = madeFiles;
    // Both sides of the streamed case show the same passes.
    if (passes) state.counters["passes"] = passes;
    if (referencePasses) state.counters["reference_passes"] = referencePasses;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Jpeg6000x4000, baseline_stepped_24bit, Case::Baseline)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jpeg6000x4000, progressive_stepped_24bit, Case::Progressive)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jpeg6000x4000, progressive_streamed_24bit, Case::ProgressiveStreamed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jpeg6000x4000, progressive_whole_two_pass, Case::ProgressiveTwoPass)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
