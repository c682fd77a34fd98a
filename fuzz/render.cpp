// A picture of any type the input is, opened into a view as a file would be and drawn through
// the renderer into the recording driver (every slot filled, images painted into a small
// framebuffer), fitted or at actual size, turned, flipped and zoomed as the first byte says. A
// number that reaches a driver slot non-finite is a fault.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cgm/document_types.h"
#include "tests/support/recording_driver.h"
#include "views/layout.h"
#include "views/open.h"
#include "views/view.h"
#include "views/view_draw.h"

namespace {

// The plug-in's start-up puts these in the document factory's table.
[[maybe_unused]] const bool registered = (cgm_RegisterDocumentTypes(), true);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int choice = data[0];
    char path[] = "/tmp/qvrenderXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1);
    close(fd);
    View* view = nullptr;
    if (written && view_OpenPath(&view, path, nullptr, 0) == 0 && view) {
        view_CompleteLoad(view);
        qvtest::RecordingDriver driver;
        driver.fillAll().keepFramebuffer(64, 48);
        const int index = driver.registerOn(view);
        view_SetDeviceWindow(view, index, 64, 48);
        view_SetRotation(view, (choice & 3) * 90);
        view_SetVFlip(view, (choice >> 2) & 1);
        if (choice & 8) view_ActualSize(view);
        if (choice & 16) view_ZoomToRect(view, 5, 5, 20, 15);
        view_DrawOnDevice(view, nullptr, index);
        for (const qvtest::DriverCall& call : driver.calls())
            for (double v : call.numbers)
                if (!std::isfinite(v)) {
                    std::fprintf(stderr, "non-finite number in %s\n", call.text.c_str());
                    std::abort();
                }
    }
    view_Destroy(view);
    std::remove(path);
    return 0;
}
