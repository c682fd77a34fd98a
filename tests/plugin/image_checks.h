// Pictures to compare with what the window or the printer shows: a decode scaled up by a whole
// factor, and a printed page or any desktop image as a HostImage.
#pragma once

#include <desktop.h>

#include "host/host.h"

namespace plugintest {

// Each pixel becomes a factor x factor block.
inline HostImage ScaleUp(const HostImage& image, int factor) {
    HostImage out;
    out.width = image.width * factor;
    out.height = image.height * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            long rgb = host_PixelAt(image, x / factor, y / factor);
            out.rgb.insert(out.rgb.end(),
                           {static_cast<unsigned char>(rgb >> 16),
                            static_cast<unsigned char>(rgb >> 8), static_cast<unsigned char>(rgb)});
        }
    return out;
}

inline HostImage FromDesk(const DeskImage& image) {
    HostImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            COLORREF c = desk_PixelAt(image, x, y);
            out.rgb.insert(out.rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return out;
}

}  // namespace plugintest
