/*
 * Checks how the ftype_ functions choose an FT_ code from a MIME string, from a file's content and
 * from its name. The detectors take a Stream or a path, so hand-made Bytes are first written to a
 * temporary directory by the helpers. A stream leaves only the content to decide, while a path
 * lets the extension compete with it, and comparing the two routes shows which one gave the
 * answer. Most cases are table rows checked with EXPECT_EQ, so one failing row does not hide the
 * rows after it.
 */
#include "documents/file_type.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;

int detectStreamOf(const std::string& path) {
    Stream* stream = strm_OpenFile(path.c_str(), "rb");
    // ASSERT_NE cannot be used in a function that returns a value, so a failed open is recorded
    // and the code runs on. The detector then gets the null pointer, for which NullStream expects
    // FT_UNKNOWN.
    EXPECT_NE(stream, nullptr) << path;
    int code = ftype_DetectStream(stream);
    strm_Close(stream);
    return code;
}

int detectBytes(const Bytes& bytes) {
    qvtest::TempDir dir;
    // The name has no extension, and the directory object lives until the return expression has
    // been evaluated, so the file is still there while it is read.
    std::string path = dir.file("sample");
    qvtest::writeFile(path, bytes.data());
    return detectStreamOf(path);
}

int detectNamed(const qvtest::TempDir& dir, const std::string& name, const Bytes& content) {
    std::string path = dir.file(name);
    // The name may hold a folder, as in "scans.bmp/picture", which must exist before the file is
    // written. For a plain name the parent is the temporary directory itself, and
    // create_directories accepts one that already exists.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qvtest::writeFile(path, content.data());
    return ftype_DetectFile(path.c_str());
}

// Copies a fixture into Bytes so that detectNamed can store real content under a misleading name,
// such as a GIF called picture.BMP.
Bytes fileBytes(const std::string& path) {
    Bytes b;
    for (std::uint8_t c : qvtest::readFile(path))
        b.u8(c);
    return b;
}

}  // namespace

// Several strings may share one code, as the three portable map types do. A string without a match
// gives FT_NONE, not the FT_UNKNOWN of the detectors, and image/tiff is such a string although
// TIFF content is detected.
TEST(FileType, MimeTable) {
    struct Case {
        const char* mime;
        int code;
    } cases[] = {
        {"image/jpeg", FT_JPEG},
        {"image/cgm", FT_CGM},
        {"image/x-cgm", FT_CGM},
        {"image/x-wmf", FT_WMF},
        {"image/x-cmu-raster", FT_SUN_RASTER},
        {"image/x-tg4", FT_TG4},
        {"image/x-g4", FT_G4},
        {"image/x-eps", FT_EPSI},
        {"image/x-MS-bmp", FT_BMP},
        {"image/x-portable-pixmap", FT_PPM},
        {"image/x-portable-bitmap", FT_PPM},
        {"image/x-portable-graymap", FT_PPM},
        {"image/gif", FT_GIF},
        {"image/x-png", FT_PNG},
        {"image/png", FT_PNG},
        // Compared exactly and case-sensitively.
        {"IMAGE/GIF", FT_NONE},
        {"image/x-ms-bmp", FT_NONE},
        {"image/gif ", FT_NONE},
        {"image/tiff", FT_NONE},
        {"image/x-rgb", FT_NONE},
        {"", FT_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftype_FromMimeType(c.mime), c.code) << c.mime;
    EXPECT_EQ(ftype_FromMimeType(nullptr), FT_NONE);
}

// Files written by real tools (tests/fixtures/make.sh), by name and by content alone.
TEST(FileType, DetectsFilesOfRealTools) {
    // The name column still involves the content, because ftype_DetectFile weighs both. Where the
    // columns differ, the extension made the difference; plain.ppm is unknown in both, so .ppm by
    // itself decides nothing.
    struct Case {
        const char* file;
        int byName;
        int byContent;
    } cases[] = {
        {"detect/line.cgm", FT_CGM, FT_CGM},
        {"detect/red.ppm", FT_PPM, FT_PPM},
        {"detect/ramp.pgm", FT_PPM, FT_PPM},
        {"detect/text.pbm", FT_PPM, FT_PPM},
        {"detect/plain.ppm", FT_UNKNOWN, FT_UNKNOWN},  // P3 is not recognised
        {"detect/red.gif", FT_GIF, FT_GIF},
        {"detect/red.jpg", FT_JPEG, FT_JPEG},
        {"detect/red.png", FT_PNG, FT_PNG},
        {"detect/red-le.tif", FT_TIFF, FT_TIFF},
        {"detect/red-be.tif", FT_TIFF, FT_TIFF},
        {"detect/red.sgi", FT_SGIRGB, FT_SGIRGB},
        {"detect/red.ras", FT_SUN_RASTER, FT_SUN_RASTER},
        {"detect/red.bmp", FT_BMP, FT_BMP},
        // An OS/2 bitmap's 12-byte information header: known only by its extension.
        {"detect/red-os2.bmp", FT_BMP, FT_UNKNOWN},
        {"detect/red.xpm", FT_XPM, FT_XPM},
        {"detect/text.epsi", FT_EPSI, FT_EPSI},
        // pnmtops writes %!PS-Adobe-3.0 EPSF-3.0: an EPS file, though one without a preview.
        {"detect/text.ps", FT_EPSI, FT_EPSI},
        // HP-GL text has no signature: its extension decides, after the content.
        {"detect/line.hpgl", FT_HPGL, FT_UNKNOWN},
        {"detect/line.pcl", FT_HPGL, FT_HPGL},  // starts with ESC
    };
    for (const Case& c : cases) {
        std::string path = qvtest::fixture(c.file);
        EXPECT_EQ(ftype_DetectFile(path.c_str()), c.byName) << c.file;
        EXPECT_EQ(detectStreamOf(path), c.byContent) << c.file;
    }
}

TEST(FileType, DetectsSampleMetafiles) {
    for (const char* name : {"samples/cgm/1STPRIZE.CGM", "samples/cgm/nav1.cgm"}) {
        std::string path = qvtest::shared(name);
        // GTEST_SKIP returns from the whole test, so a missing first sample also leaves the second
        // unchecked.
        if (path.empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no shared samples";
        EXPECT_EQ(ftype_DetectFile(path.c_str()), FT_CGM) << name;
    }
}

TEST(FileType, SignaturesOfFormatsWithoutTools) {
    Bytes emf;
    emf.u32le(1).u32le(108);
    // The two words above take 8 bytes and these eight zeros 32, which puts " EMF" at offset 40.
    for (int i = 0; i < 8; ++i)
        emf.u32le(0);
    emf.text(" EMF").u32le(0x10000);
    Bytes notEmf;
    // Here 4 + 36 bytes put "XEMF" at the same offset 40, so a leading 1 must not be enough
    // without the right signature.
    notEmf.u32le(1).fill(36, 0).text("XEMF");
    Bytes iges;
    // The S lands in column 73 and the text fills the line to 80 columns. The row "iges cut short"
    // stops right after the S, at 73 bytes, and is not recognised.
    iges.fill(72, ' ').text("S      1");

    // Many rows pair a signature with a near miss: four JPEG bytes are accepted but the first two
    // alone are not, and a TIFF start of only four bytes is refused.
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
    } cases[] = {
        {"markpens", Bytes().text("QuorvelMARKpens 1.0"), FT_MARKPENS},
        {"linkdots", Bytes().text("QuorvelLINKdots"), FT_LINKDOTS},
        {"markpens cut short", Bytes().text("QuorvelMARKpen"), FT_UNKNOWN},
        {"cgm begin metafile", Bytes().u16be(0x0020), FT_CGM},
        {"cgm other element", Bytes().u16be(0x0040).u16be(0), FT_UNKNOWN},
        {"g4 text header", Bytes().text("G4\n1728 2200\n"), FT_G4},
        {"g4 small", Bytes().text("g4\n8 8\n"), FT_G4},
        {"gtx", Bytes().text("GTX").u8(7).fill(8, 0), FT_G4},
        {"gtx without fourth byte", Bytes().text("GTX"), FT_G4},
        {"gt", Bytes().text("GTY0"), FT_UNKNOWN},
        {"cals", Bytes().text("srcdocid: none"), FT_G4},
        {"tiled c4", Bytes().text("C4").u16le(0), FT_TG4},
        {"tiled 0x80", Bytes().u8(0x80).u8(0), FT_TG4},
        {"tiled 0xA0", Bytes().u8(0xA0), FT_TG4},
        {"tiff", Bytes().text("MM").u16be(42).u32be(8), FT_TIFF},
        {"tiff cut short", Bytes().text("II*").u8(0), FT_UNKNOWN},
        {"frame", Bytes().text("<MIFFile 5.00>"), FT_FRAME},
        {"asterix", Bytes().text("22787917558746413705 x"), FT_ASTERIX},
        {"interleaf", Bytes().text("<!OPS, Version = 8.0>"), FT_INTERLEAF},
        {"portable map P5", Bytes().text("P5\n1 1\n255\n").u8(0), FT_PPM},
        {"jpeg", Bytes().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0), FT_JPEG},
        {"jpeg cut short", Bytes().u8(0xFF).u8(0xD8), FT_UNKNOWN},
        {"binary eps", Bytes().u8(0xC5).u8(0xD0).u8(0xD3).u8(0xC6).fill(26, 0), FT_EPSI},
        {"dwg", Bytes().text("AC1015"), FT_DWG},
        {"xpm2", Bytes().text("! XPM2\n"), FT_XPM},
        {"placeable metafile", Bytes().u32le(0x9AC6CDD7u).fill(18, 0), FT_WMF},
        {"metafile", Bytes().u16le(1).u16le(9).u16le(0x300).fill(12, 0), FT_WMF},
        {"enhanced metafile", emf, FT_WMF},
        {"not enhanced", notEmf, FT_UNKNOWN},
        {"iges", iges, FT_IGES},
        {"iges cut short", Bytes().fill(72, ' ').text("S"), FT_UNKNOWN},
        {"versatec", Bytes().u8(0x18).u8(0x01).u8(0).u8(0), FT_VERSATEC},
        {"hpgl escape", Bytes().u8(0x1B).text("E"), FT_HPGL},
        {"empty", Bytes(), FT_UNKNOWN},
        {"text", Bytes().text("hello, world\n"), FT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectBytes(c.bytes), c.code) << c.what;
}

TEST(FileType, DxfForms) {
    // Lines are read in pairs, a code and then its value. Pairs with code 999 are skipped, so
    // "999, one, 999, two, 0, SECTION" is decided by its third pair. LF, CR LF and a lone CR all
    // end a line, and spaces may precede the code but not the value.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"0\nSECTION\n2\nHEADER\n", FT_DXF},
        {"  0\r\nSECTION\r\n", FT_DXF},
        {"0\rSECTION\r", FT_DXF},
        {"0\nSECTION", FT_DXF},  // the data may end the value line
        {"999\nmade by hand\n0\nSECTION\n", FT_DXF},
        {"999\none\n999\ntwo\n  0\nSECTION\n", FT_DXF},
        {"0\n SECTION\n", FT_UNKNOWN},  // the value must be exactly SECTION
        {"0\nSECTION \n", FT_UNKNOWN},
        {"0\nHEADER\n", FT_UNKNOWN},
        {"x\nSECTION\n", FT_UNKNOWN},
        {"-1\nSECTION\n", FT_UNKNOWN},
        {"999\ncomment only\n", FT_UNKNOWN},
        {"0\n", FT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectBytes(Bytes().text(c.text)), c.code) << c.text;

    // A line longer than 254 characters ends there; the rest is the next line.
    std::string longCode = std::string(254, '0') + "\nSECTION\n";
    // The code line holds exactly 254 zeros, so a shorter run would be an ordinary 0. At this
    // length SECTION no longer counts as its value.
    EXPECT_EQ(detectBytes(Bytes().text(longCode)), FT_UNKNOWN);
    std::string split = "0\n" + std::string(254, 'x') + "SECTION\n";
    // After the cut, SECTION does start a line, but the 254 x characters have already been taken
    // as the value of code 0, so it stands where a code belongs.
    EXPECT_EQ(detectBytes(Bytes().text(split)), FT_UNKNOWN);
}

TEST(FileType, EpsFirstLine) {
    // Both version numbers must be on the first line, which may end with the data. "3.1" passes,
    // but the extra digit in "3.00" pushes EPSF out of place.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 1 1\n", FT_EPSI},
        {"%!PS-Adobe-3.0 EPSF-3.0\n", FT_EPSI},
        {"%!PS-Adobe-2.0 EPSF-2.0\r\n", FT_EPSI},
        {"%!PS-Adobe-3.1 EPSF-3.0", FT_EPSI},
        {"%!PS-Adobe-2.0\n", FT_UNKNOWN},
        {"%!PS-Adobe-3.0\nEPSF-3.0\n", FT_UNKNOWN},
        {"%!PS-Adobe-3.00 EPSF-3.0\n", FT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectBytes(Bytes().text(c.text)), c.code) << c.text;
}

TEST(FileType, ExtensionsAndTheirOrder) {
    qvtest::TempDir dir;
    Bytes gif = fileBytes(qvtest::fixture("detect/red.gif"));
    Bytes png = fileBytes(qvtest::fixture("detect/red.png"));
    // This text matches no signature, so any code other than FT_UNKNOWN must come from the
    // extension.
    Bytes nothing = Bytes().text("nothing to see\n");

    // The early extensions decide before the content is looked at.
    EXPECT_EQ(detectNamed(dir, "picture.BMP", gif), FT_BMP);
    // Extensions match in any mix of case, as Wmf, HPGL2 and HPG show, unlike the MIME strings.
    EXPECT_EQ(detectNamed(dir, "picture.Wmf", gif), FT_WMF);
    EXPECT_EQ(detectNamed(dir, "a.tg4", nothing), FT_TG4);
    EXPECT_EQ(detectNamed(dir, "a.trif", nothing), FT_TG4);
    EXPECT_EQ(detectNamed(dir, "a.pci", nothing), FT_PCI);
    EXPECT_EQ(detectNamed(dir, "a.c960", nothing), FT_C960);
    EXPECT_EQ(detectNamed(dir, "a.960", nothing), FT_C960);
    EXPECT_EQ(detectNamed(dir, "a.HPGL2", nothing), FT_HPGL2);
    // The extension hp2 wins over GIF content, while hp below loses to it: the two belong to
    // different stages.
    EXPECT_EQ(detectNamed(dir, "a.hp2", gif), FT_HPGL2);
    // The HP-GL extensions count only when the content says nothing.
    EXPECT_EQ(detectNamed(dir, "plot.hp", gif), FT_GIF);
    // Replaces the GIF just stored under this name, so only the content differs between the two
    // results.
    EXPECT_EQ(detectNamed(dir, "plot.hp", nothing), FT_HPGL);
    EXPECT_EQ(detectNamed(dir, "plot.HPG", nothing), FT_HPGL);
    EXPECT_EQ(detectNamed(dir, "plot.hpgl", nothing), FT_HPGL);
    EXPECT_EQ(detectNamed(dir, "plot.txt", nothing), FT_UNKNOWN);
    EXPECT_EQ(detectNamed(dir, "noextension", nothing), FT_UNKNOWN);

    // A file that cannot be opened is judged by its name alone.
    EXPECT_EQ(ftype_DetectFile(dir.file("missing.wmf").c_str()), FT_WMF);
    // The late extensions are still tried after a failed open.
    EXPECT_EQ(ftype_DetectFile(dir.file("missing.hpgl").c_str()), FT_HPGL);
    // GIF is recognised by content only, so its extension says nothing about a missing file.
    EXPECT_EQ(ftype_DetectFile(dir.file("missing.gif").c_str()), FT_UNKNOWN);
    EXPECT_EQ(ftype_DetectFile(nullptr), FT_UNKNOWN);
}

// Only the file name's own extension counts: a dot in a folder name is not one.
TEST(FileType, ExtensionComesFromTheBaseName) {
    qvtest::TempDir dir;
    Bytes gif = fileBytes(qvtest::fixture("detect/red.gif"));
    Bytes nothing = Bytes().text("nothing to see\n");
    // Taking bmp from the folder name would give FT_BMP, since that extension is decided before
    // the content is read.
    EXPECT_EQ(detectNamed(dir, "scans.bmp/picture", gif), FT_GIF);
    EXPECT_EQ(detectNamed(dir, "old.tg4/picture", nothing), FT_UNKNOWN);
    // The late HP-GL check must follow the same rule, or the folder's .hp would give FT_HPGL.
    EXPECT_EQ(detectNamed(dir, "plots.hp/figure", nothing), FT_UNKNOWN);
    EXPECT_EQ(detectNamed(dir, "plots.hp/figure.wmf", gif), FT_WMF);
}

TEST(FileType, NullStream) {
    // detectStreamOf counts on this result when its file does not open.
    EXPECT_EQ(ftype_DetectStream(nullptr), FT_UNKNOWN);
}
