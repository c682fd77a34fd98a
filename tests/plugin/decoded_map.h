// An independent decoder's binary portable map as a window image. The kernel's names come
// before the platform's headers, whose macros would clash with them: include this first.
#pragma once

#include "tests/documents/readers/decoded_image.h"

#include "host/host.h"

namespace plugintest {

// A binary portable map (an independent decoder's output) as the window would show it.
inline HostImage FromNetpbm(const qvtest::NetpbmImage& map) {
    HostImage image;
    image.width = map.width;
    image.height = map.height;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            for (int c : map.colour(x, y))
                image.rgb.push_back(static_cast<unsigned char>(c));
    return image;
}

}  // namespace plugintest
