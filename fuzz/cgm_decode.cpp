// Runs the input through the CGM interpreter three ways: a whole-file run, the picture index
// (runs to picture boundaries, skipping the other pictures), and the streamed steps with the
// bytes arriving in two blocks.
#include <cstdint>

#include "cgm/interpreter.h"
#include "fuzz/fuzz_input.h"

namespace {

void wholeRun(const std::uint8_t* data, std::size_t size) {
    Stream* stream = fuzz_OpenStream(data, size);
    if (!stream) return;
    if (CgmInterpreter* interp = cgm_Create(stream, nullptr)) {
        cgm_InstallErrorReporter(interp, 0);
        cgm_RunToEnd(interp);
        cgm_Destroy(interp);
    }
    strm_Close(stream);
}

void indexRun(const std::uint8_t* data, std::size_t size) {
    Stream* stream = fuzz_OpenStream(data, size);
    if (!stream) return;
    if (CgmInterpreter* interp = cgm_Create(stream, nullptr)) {
        if (cgm_RunToBeginPicture(interp) == 0 && cgm_RunToPictureBody(interp) == 0 &&
            cgm_RunToEndPicture(interp) == 0) {
            while (cgm_RunOneElement(interp) == 0) {
                if (cgm_RunToPictureBody(interp) != 0) break;
                if (cgm_SkipToEndPicture(interp) != 0) break;
            }
        }
        cgm_Destroy(interp);
    }
    strm_Close(stream);
}

void streamedRun(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(RBUF_MAX_CAPACITY)) return;
    const long length = static_cast<long>(size);
    Stream* stream = strm_OpenMemory(mem_Alloc(size + 1), length + 1);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        return;
    }
    CgmInterpreter* interp = cgm_Create(stream, nullptr);
    if (!interp) {
        strm_Close(stream);
        return;
    }
    long at = rbuf_Append(buffer, data, length / 2);
    int phase = 1;
    // Every step either consumes bytes, waits for the next block, or ends.
    for (int steps = 0; steps < 4; ++steps) {
        int r = 0;
        while (r == 0 && phase <= 3) {
            r = phase == 1   ? cgm_StepToBeginPicture(interp)
                : phase == 2 ? cgm_StepToPictureBody(interp)
                             : cgm_StepToEnd(interp);
            if (r == 0) ++phase;
        }
        if (r != 1) break;
        if (at < length)
            at += rbuf_Append(buffer, data + at, length - at);
        else
            rbuf_SetDone(buffer);
    }
    cgm_Destroy(interp);
    strm_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wholeRun(data, size);
    indexRun(data, size);
    streamedRun(data, size);
    return 0;
}
