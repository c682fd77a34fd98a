// A browser session with the plug-in for its tests: the library loaded and initialised, a window,
// temporary files kept in a folder of the test's own, and the checks every test ends with (no
// live platform objects, every NPN_MemAlloc freed, no temporary file left).
#pragma once

#include <gtest/gtest.h>

#include <desktop.h>
#include <dirent.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "plugin/instance.h"
#include "tests/support/support.h"

namespace plugintest {

using Attrs = std::vector<std::pair<std::string, std::string>>;

constexpr long kWhite = 0xFFFFFF;

// Files in a folder, "." and ".." left out.
inline int countFiles(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -1;
    int n = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") ++n;
    }
    closedir(dir);
    return n;
}

// An RGB image read from a plain portable map (P1, P2 or P3) as netpbm writes it.
inline HostImage readPlainMap(const std::string& path) {
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    auto next = [&]() -> long {
        while (at < text.size()) {
            if (text[at] == '#') {
                while (at < text.size() && text[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(text[at]))) {
                ++at;
            } else {
                break;
            }
        }
        std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return std::stol(text.substr(start, at - start));
    };
    HostImage image;
    char kind = text.size() > 1 ? text[1] : '0';
    at = 2;
    image.width = static_cast<int>(next());
    image.height = static_cast<int>(next());
    long maxval = kind == '1' ? 1 : next();
    for (int i = 0; i < image.width * image.height; ++i) {
        if (kind == '1') {
            // A bit map's digits may run together.
            while (at < text.size() && text[at] != '0' && text[at] != '1')
                ++at;
            unsigned char v = text[at++] == '1' ? 0 : 255;
            image.rgb.insert(image.rgb.end(), {v, v, v});
        } else if (kind == '2') {
            auto v = static_cast<unsigned char>(next() * 255 / maxval);
            image.rgb.insert(image.rgb.end(), {v, v, v});
        } else {
            for (int c = 0; c < 3; ++c)
                image.rgb.push_back(static_cast<unsigned char>(next() * 255 / maxval));
        }
    }
    return image;
}

// Pixels of `part` that differ from `whole` at offset (x, y); the first few are described.
inline int countDifferences(const HostImage& whole, int x, int y, const HostImage& part,
                            std::string* report) {
    int differ = 0;
    for (int j = 0; j < part.height; ++j) {
        for (int i = 0; i < part.width; ++i) {
            long want = host_PixelAt(part, i, j);
            long got = host_PixelAt(whole, x + i, y + j);
            if (want == got) continue;
            if (++differ <= 5 && report) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d,%d): want %06lx got %06lx; ", i, j, want,
                              got);
                *report += line;
            }
        }
    }
    return differ;
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp_ = new qvtest::TempDir;
        tmpEnv_ = new qvtest::ScopedEnv("TMP", tmp_->path().c_str());
        host = host_Create();
        ASSERT_EQ(host_LoadLibrary(host, QV_PLUGIN_PATH), 0) << host->error;
        if (initialise_) {
            ASSERT_EQ(host_Initialize(host), 0) << host->error;
        }
    }

    void TearDown() override {
        host_EndSession(host);
        EXPECT_EQ(host_MemOutstanding(host), 0);
        EXPECT_EQ(host->memAllocCount, host->memFreeCount);
        EXPECT_EQ(host->memFreeUnknown, 0);
        HostLive live = host_LiveObjects();
        EXPECT_EQ(live.windows, 0) << host_LiveReport();
        EXPECT_EQ(live.menus, 0) << host_LiveReport();
        EXPECT_EQ(live.gdiObjects, 0) << host_LiveReport() << "\n" << desk_ListGdiObjects();
        EXPECT_EQ(countFiles(tmp_->path()), 0) << "temporary files left in " << tmp_->path();
        host_Destroy(host);
        desk_ResetUser();
        desk_ClearFailures();
        desk_SetDisplayDepth(32);
        delete tmpEnv_;
        delete tmp_;
    }

    // A window of width x height and an embedded (or full-page) instance with the attributes.
    void Open(int width, int height, const Attrs& attrs = {}, const char* mime = "image/gif",
              uint16 mode = NP_EMBED) {
        ASSERT_EQ(host_CreateWindow(host, width, height), 0) << host->error;
        ASSERT_EQ(host_NewInstance(host, mime, mode, attrs), 0) << host->error;
    }

    // The whole show: window, instance, NPP_SetWindow, the file streamed in blocks.
    void Show(const std::string& file, const char* mime, int width, int height,
              const Attrs& attrs = {}, int block = 8192) {
        Open(width, height, attrs, mime);
        ASSERT_EQ(host_SetWindow(host), 0) << host->error;
        host_Pump(host);
        ASSERT_EQ(host_StreamFile(host, file.c_str(), mime, block), 0) << host->error;
        host_Pump(host);
    }

    HostImage Pixels() {
        HostImage image;
        EXPECT_EQ(host_ReadPixels(host, &image), 0) << host->error;
        return image;
    }

    PluginInstance* Inst() { return static_cast<PluginInstance*>(host->npp.pdata); }
    const std::string& TempFolder() const { return tmp_->path(); }

    Host* host = nullptr;
    // Cleared by tests that call the entry points themselves.
    bool initialise_ = true;

  private:
    qvtest::TempDir* tmp_ = nullptr;
    qvtest::ScopedEnv* tmpEnv_ = nullptr;
};

}  // namespace plugintest
