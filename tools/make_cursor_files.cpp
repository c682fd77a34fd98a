// Writes the zoom cursors as zoom_in.cur and zoom_out.cur into the folder it is given, for the
// Windows resource script. Built and run on the build machine.
#include <cstdio>
#include <string>

#include "plugin/zoom_cursors.h"

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cursor_files FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using namespace zoomcur;
    if (!write(folder + "/zoom_in.cur", cursorFile(kZoomInAnd, kZoomInXor)) ||
        !write(folder + "/zoom_out.cur", cursorFile(kZoomOutAnd, kZoomOutXor))) {
        std::fprintf(stderr, "make_cursor_files: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
