// npview: shows one file through the plug-in in the stand-in browser and saves the window as a
// PNG file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

#ifdef QV_PLUGIN_PATH
// QV_PLUGIN_PATH has to expand to a string literal, because it initialises a constexpr pointer
// directly.
constexpr const char* kDefaultPlugin = QV_PLUGIN_PATH;
#else
// The empty path means there is no default: main refuses to start unless --plugin supplies a
// library.
constexpr const char* kDefaultPlugin = "";
#endif

// The stream tells the two uses apart: stdout for a requested --help, which exits with 0, and
// stderr when the command line is wrong.
void usage(FILE* to) {
    std::fprintf(to,
                 "usage: npview [options] FILE\n"
                 "Shows FILE through the plug-in in a browser window and writes what the window\n"
                 "shows to a PNG file.\n"
                 "  --size WxH         window size (default 800x600)\n"
                 "  --resize WxH       resize the window after NPP_SetWindow, before the stream\n"
                 "  --depth 8|32       display depth in bits (8: a palette display)\n"
                 "  --attr NAME=VALUE  an embedding attribute (repeatable)\n"
                 "  --full             full-page mode instead of embedded\n"
                 "  --mime TYPE        MIME type instead of the one registered for the extension\n"
                 "  --block N          size of the streamed blocks (default 8192)\n"
                 "  --script FILE      input events to send after the picture is shown\n"
                 "  --out FILE.png     output (default: FILE's base name with .png, here)\n"
                 "  --plugin LIBRARY   the plug-in library (default: the one built with npview)\n"
                 "  --help             this list\n"
                 "Script lines: ldown|move|lup|click X Y [ctrl] [shift]; rdown|rup|rclick X Y;\n"
                 "  scroll h|v CODE [POS]; size W H; palette; paint; pump; '#' comments;\n"
                 "  menu X Y ID|TEXT    right click choosing a context-menu item by command id\n"
                 "                      or text (the menu is opened once to find the text);\n"
                 "  dialog PATH|cancel  the answer of the next file dialog (give it first);\n"
                 "  print X Y W H FILE.png  print embedded into that rectangle of a printer page;\n"
                 "  print full FILE.png     print the full page (the print dialog answers OK);\n"
                 "  clipboard           print the clipboard's text formats and CF_TEXT text.\n");
}

// Accepts a whole decimal number from 1 to 1000000 and leaves *out untouched on failure, so an
// option's default survives a rejected value.
bool parsePositive(const char* text, int* out) {
    // strtol reports overflow through errno but never resets it, so a value left by an earlier
    // call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // `end == text` catches text without digits, and `*end` catches trailing characters such as
    // "12px". The upper limit also keeps the cast to int from losing bits.
    if (errno || end == text || *end || v <= 0 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

// Splits at the first x of either case: "800x600" gives "800" and "600". "800x" fails on its empty
// second half, and "1x2x3" fails because "2x3" is not a number. *w may already be changed when the
// answer is false, so callers must not go on with it.
bool parseSize(const char* text, int* w, int* h) {
    std::string s = text;
    size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    // The order matters: *w and *h are compared with the limit only after both halves have parsed.
    return parsePositive(s.substr(0, x).c_str(), w) && parsePositive(s.substr(x + 1).c_str(), h) &&
           *w <= 16384 && *h <= 16384;
}

// Drops the directory and the last extension, so the picture lands in the current directory:
// "/tmp/a.tar.gz" becomes "a.tar.png". A leading dot is not taken for an extension, so ".pic"
// becomes ".pic.png".
std::string defaultOut(const std::string& file) {
    size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".png";
}

// Hands the code back so that a caller can print and return in one statement. Wrong command lines
// pass 2; failures while running keep the default 1.
int error(const std::string& message, int code = 1) {
    std::fprintf(stderr, "npview: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string file;
    std::string plugin = kDefaultPlugin;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves the loop's own `i` past it, so
        // it is not read again as an option or file. It answers false at the end of the list and
        // leaves *out alone.
        auto value = [&](const char** out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        // Stays null unless value() succeeds, so every test below must call value() before it
        // looks at v.
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--full") {
            options.full = true;
        } else if (arg == "--size") {
            if (!value(&v) || !parseSize(v, &options.width, &options.height))
                return error("--size needs WxH with positive numbers", 2);
        } else if (arg == "--resize") {
            if (!value(&v) || !parseSize(v, &options.resizeWidth, &options.resizeHeight))
                return error("--resize needs WxH with positive numbers", 2);
        } else if (arg == "--depth") {
            if (!value(&v) || (std::strcmp(v, "8") != 0 && std::strcmp(v, "32") != 0))
                return error("--depth needs 8 or 32", 2);
            options.depth = std::atoi(v);
        } else if (arg == "--attr") {
            // The first '=' separates, so "a=b=c" gives the name "a" and the value "b=c". An empty
            // value is accepted, an empty name is not.
            const char* eq = value(&v) ? std::strchr(v, '=') : nullptr;
            if (!eq || eq == v) return error("--attr needs NAME=VALUE", 2);
            options.attrs.emplace_back(std::string(v, eq), std::string(eq + 1));
        } else if (arg == "--mime") {
            if (!value(&v) || !*v) return error("--mime needs a type", 2);
            options.mime = v;
        } else if (arg == "--block") {
            if (!value(&v) || !parsePositive(v, &options.blockSize))
                return error("--block needs a positive number", 2);
        } else if (arg == "--script") {
            if (!value(&v)) return error("--script needs a file", 2);
            options.scriptPath = v;
        } else if (arg == "--out") {
            if (!value(&v) || !*v) return error("--out needs a file", 2);
            options.outPath = v;
        } else if (arg == "--plugin") {
            if (!value(&v) || !*v) return error("--plugin needs a library", 2);
            plugin = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here; it counts as a file name.
            usage(stderr);
            return error("unknown option " + arg, 2);
        } else if (file.empty()) {
            file = arg;
        } else {
            return error("only one file can be shown", 2);
        }
    }
    if (file.empty()) {
        usage(stderr);
        return error("no file given", 2);
    }
    if (plugin.empty()) return error("no plug-in library (built without npqv; use --plugin)");
    if (options.outPath.empty()) options.outPath = defaultOut(file);

    // From here on failures are collected in `status` instead of returning, so that the session is
    // always ended and the record freed.
    Host* host = host_Create();
    int status = 0;
    HostImage image;
    std::string why;
    // Each step runs only if the one before succeeded. The pixels must be read while the session
    // is open, since ending it closes the window.
    if (host_Show(host, plugin.c_str(), file.c_str(), options) != 0)
        status = error(host->error);
    else if (host_ReadPixels(host, &image) != 0)
        status = error(host->error);
    else if (host_WritePng(options.outPath.c_str(), image, &why) != 0)
        status = error(why);
    // A file the plug-in could not show leaves the background in the window and says why on
    // the status line: the status line is shown here.
    const HostCall* said = host_LastCall(host, "NPN_Status");
    // rfind with position 0 tests for a prefix. Only the last status text counts, and the exit
    // code stays 0 because the PNG was written.
    if (status == 0 && said && said->text.rfind("cannot show ", 0) == 0)
        std::fprintf(stderr, "npview: %s\n", said->text.c_str());
    // Must come before the counts below: blocks and objects that the plug-in releases while
    // shutting down would otherwise be reported as left behind.
    host_EndSession(host);
    // What the plug-in left behind is its fault, not the picture's: reported, not fatal.
    long outstanding = host_MemOutstanding(host);
    if (outstanding > 0 || host->memFreeUnknown > 0)
        std::fprintf(stderr,
                     "npview: warning: NPN_MemAlloc %ld, NPN_MemFree %ld, unknown frees %ld\n",
                     host->memAllocCount, host->memFreeCount, host->memFreeUnknown);
    HostLive live = host_LiveObjects();
    if (live.windows || live.menus || live.gdiObjects)
        std::fprintf(stderr, "npview: warning: live after the session: %s\n",
                     host_LiveReport().c_str());
    // Comes last because `said` and the counters above belong to the record freed here.
    host_Destroy(host);
    return status;
}
