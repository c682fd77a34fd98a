// Converted documents: the route and library tables, a converter library loaded from the home
// folder's bin, its answers, and the pictures taken over from the CGM it writes.
#include "cgm/converted_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cgm/cgm_document.h"
#include "kernel/model/vector_picture.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// Lets a DocPtr release its document through obj_Destroy instead of delete, also when a failed
// ASSERT leaves the test early.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// A home folder whose bin holds the fake converter under the DXF library's name, and a
// temporary folder of its own to see that nothing is left behind.
class Converted : public testing::Test {
  protected:
    // The folders must exist before the copy and the write into them. A fatal failure here keeps
    // the test body from running, so every test can count on the DXF converter being installed.
    void SetUp() override {
        fs::create_directories(bin());
        fs::create_directories(tmp());
        installAs("dxftocgm.dll");
        qvtest::writeFile(input(), std::string("0\nSECTION\n"));
    }
    // Returns void because ASSERT_EQ needs it. path_CopyFile takes the target first and the source
    // second.
    void installAs(const std::string& name) {
        ASSERT_EQ(path_CopyFile((bin() + "/" + name).c_str(), QV_FAKE_CONVERTER_PATH), 1);
    }
    std::string bin() const { return dir_.file("home/bin"); }
    std::string tmp() const { return dir_.file("tmp"); }
    std::string input() const { return dir_.file("drawing.dxf"); }
    // TMP points at this folder while the fixture lives, so a temporary file left by a conversion
    // makes this false.
    bool tmpEmpty() const { return fs::is_empty(tmp()); }

    // Opened the way a view opens a file: named by its path, then loaded whole.
    DocPtr load(int code, const char* options, int* result) {
        // The code alone picks the document type. The same drawing.dxf serves every code, so a
        // test can ask for any route without a matching file.
        DocPtr doc(doc_Create(code));
        EXPECT_TRUE(doc);
        obj_SetName(doc.get(), input().c_str());
        doc_SetStream(doc.get(), strm_OpenFile(input().c_str(), "rb"));
        // Options have to be set before the load, since the conversion that uses them runs inside
        // doc_Load. Null is accepted and means none.
        doc_ApplyOptions(doc.get(), options);
        // A converted document leaves its incremental slot empty, so this answers -1 and the whole
        // load below has to do the work.
        EXPECT_EQ(doc_LoadIncremental(doc.get()), -1);
        *result = doc_Load(doc.get());
        return doc;
    }

    // Declared before the two environment members because their initializers call dir_.file.
    // Moving it below them would use it before it is constructed.
    qvtest::TempDir dir_;
    qvtest::ScopedEnv home_{"QVHOME", dir_.file("home").c_str()};
    qvtest::ScopedEnv tmpEnv_{"TMP", dir_.file("tmp").c_str()};
};

// Gives layer 0 of picture n, counted from 1, or null when there is no layer or it is of another
// kind. Only kind is read before the type is known to be right.
VectorPicture* vectorOf(Document* doc, int n) {
    auto* layer = static_cast<VectorPicture*>(doc_GetLayer(doc_GetPicture(doc, n), 0));
    return layer && layer->kind == OBJ_VECTOR_PICTURE ? layer : nullptr;
}

TEST_F(Converted, DxfIsConvertedAndItsPicturesTakenOver) {
    std::string echo = dir_.file("args.txt");
    // With this option the fake converter writes the arguments it received to the named file,
    // which is read back at the end of the test.
    std::string options = "-echo " + echo;
    int r = -5;
    DocPtr doc = load(FT_DXF, options.c_str(), &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(doc->kind, OBJ_DOC_CONVERTED);
    EXPECT_EQ(doc->typeCode, FT_DXF);
    EXPECT_TRUE(doc_IsComplete(doc.get()));
    ASSERT_EQ(doc_GetPictureCount(doc.get()), 2);
    // Picture 1 holds one element and picture 2 holds two. Pictures count from 1, hence the n - 1
    // below.
    int elements[] = {1, 2};
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(doc_GetPicture(doc.get(), n)->number, n);
        VectorPicture* pic = vectorOf(doc.get(), n);
        ASSERT_NE(pic, nullptr);
        // A picture taken over names no owner and is already complete, so no later step has to
        // load it.
        EXPECT_EQ(pic->owner, nullptr);
        EXPECT_EQ(pic->loaded, 1);
        EXPECT_EQ(list_Count(pic->elements), elements[n - 1]);
        EXPECT_EQ(doc_GetPalette(doc.get(), n), pic_GetPalette(pic));
    }
    EXPECT_NE(doc_GetPalette(doc.get(), 2), nullptr);
    // One past the last picture gives null rather than another picture's palette.
    EXPECT_EQ(doc_GetPalette(doc.get(), 3), nullptr);
    EXPECT_NE(doc->fontCache, nullptr);
    EXPECT_TRUE(tmpEmpty());
    // An empty folder shows that the files are gone; a null name shows that the table entries were
    // given back as well.
    for (const TempSlot& slot : tmp_slots)
        EXPECT_EQ(slot.name, nullptr);
    // The converter saw the file's path, a temporary output, the home folder and the options.
    std::vector<std::uint8_t> args = qvtest::readFile(echo);
    std::string text(args.begin(), args.end());
    // The comparison stops after the separator because the name of the temporary file itself is
    // not known here.
    std::string expected = input() + "\n" + tmp() + PATH_SEPARATOR;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("\n" + dir_.file("home") + "\n" + options), std::string::npos) << text;
}

// The fake converter returns the number after -answer, and the load turns it into its own result:
// 251 gives 2, 254 gives 6. Answers without a result of their own, such as 255 or 7, end as the
// general failure 1.
TEST_F(Converted, ConverterAnswersGiveLoadResults) {
    struct Case {
        int answer;
        int result;
    } cases[] = {{241, 8}, {242, 9}, {243, 1}, {244, 1}, {245, 1}, {246, 8}, {247, 10}, {248, 1},
                 {249, 1}, {250, 1}, {251, 2}, {252, 7}, {253, 5}, {254, 6}, {255, 1},  {7, 1}};
    for (const Case& c : cases) {
        std::string options = "-answer " + std::to_string(c.answer);
        int r = -5;
        DocPtr doc = load(FT_DXF, options.c_str(), &r);
        EXPECT_EQ(r, c.result) << c.answer;
        EXPECT_LE(doc_GetPictureCount(doc.get()), 0) << c.answer;
        // The document is still alive here, so the temporary output must be gone when the load
        // returns, not only when the document is destroyed.
        EXPECT_TRUE(tmpEmpty()) << c.answer;
    }
    for (const TempSlot& slot : tmp_slots)
        EXPECT_EQ(slot.name, nullptr);
}

// Here the converter runs and leaves output, but its content is not recognized as a picture file.
// The load fails with 1 and still removes that output.
TEST_F(Converted, OutputOfNoKnownTypeDoesNotLoad) {
    int r = -5;
    DocPtr doc = load(FT_DXF, "-garbage", &r);
    EXPECT_EQ(r, 1);
    EXPECT_LE(doc_GetPictureCount(doc.get()), 0);
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(Converted, NoConverterFound) {
    int r = -5;
    // No library name for these routes, no library file for HP-GL, and nothing that is not
    // in the bin folder: a copy in the current folder is never looked at.
    for (int code : {FT_OSR, FT_RASTER, FT_HPGL, FT_XPM, FT_UNKNOWN}) {
        DocPtr doc = load(code, nullptr, &r);
        EXPECT_EQ(r, 1) << code;
    }
    fs::path before = fs::current_path();
    fs::current_path(dir_.file("home"));
    ASSERT_EQ(path_CopyFile("igestocgm.dll", QV_FAKE_CONVERTER_PATH), 1);
    DocPtr iges = load(FT_IGES, nullptr, &r);
    // The current folder belongs to the whole process, so it is put back as soon as the load is
    // done.
    fs::current_path(before);
    EXPECT_EQ(r, 1);
    // A file of the library's name that is no library.
    qvtest::writeFile(bin() + "/dwgtocgm.dll", std::string("not a library"));
    // The file is found this time, and opening it as a library is what fails. The result is the
    // same 1 as for a missing file.
    DocPtr dwg = load(FT_DWG, nullptr, &r);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(tmpEmpty());
}

// The converter is still installed in the bin folder, so only the changed QVHOME can make this
// load fail.
TEST_F(Converted, WithoutAHomeFolderNothingConverts) {
    qvtest::ScopedEnv noHome("QVHOME", "");
    int r = -5;
    DocPtr doc = load(FT_DXF, nullptr, &r);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(Converted, LibraryPathIsInTheBinFolder) {
    char* path = conv_GetLibraryPath(FT_DXF, FT_CGM);
    const std::string expected =
        dir_.file("home") + PATH_SEPARATOR + "bin" + PATH_SEPARATOR + "dxftocgm.dll";
    EXPECT_STREQ(path, expected.c_str());
    // The returned path belongs to the caller and is released with str_Free.
    str_Free(path);
    // Null has two causes here: FT_OSR has a converter id, 212, but no library name, while FT_PNG
    // has no converter id at all.
    EXPECT_EQ(conv_GetLibraryPath(FT_OSR, FT_CGM), nullptr);
    EXPECT_EQ(conv_GetLibraryPath(FT_PNG, FT_CGM), nullptr);
    for (int code : {FT_CGM, FT_EPSI, FT_TIFF, FT_G4, FT_TG4}) {
        // Made directly, because doc_Create would pick another class for a type such as FT_CGM. No
        // DocPtr holds it, so it is destroyed by hand.
        ConvertedDocument* doc = conv_Create(code);
        EXPECT_EQ(conv_GetConverterPath(doc), nullptr) << code;
        conv_Destroy(doc);
    }
}

// An id of 0 means that no route exists. A route alone does not promise a library: 212 and 307 are
// found by type but have no name.
TEST(ConvertedTables, RoutesAndLibraries) {
    struct Case {
        int source;
        int target;
        int id;
    } cases[] = {
        {FT_INTERLEAF, FT_CGM, 200}, {FT_C960, FT_CGM, 201},  {FT_DXF, FT_CGM, 202},
        {FT_HPGL, FT_CGM, 203},      {FT_HPGL2, FT_CGM, 204}, {FT_IGES, FT_CGM, 205},
        {FT_PCI, FT_CGM, 206},       {FT_FRAME, FT_CGM, 211}, {FT_ASTERIX, FT_CGM, 208},
        {FT_DWG, FT_CGM, 215},       {FT_OSR, FT_CGM, 212},   {FT_RASTER, FT_CGM, 307},
        {FT_CGM, FT_CGM, 114},       {FT_PNG, FT_CGM, 0},     {FT_NONE, FT_CGM, 0},
        {FT_DXF, FT_NONE, 0},        {FT_DXF, FT_PNG, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conv_FindConverter(c.source, c.target), c.id) << c.source << " " << c.target;
    for (int id : {200, 201, 202, 203, 204, 205, 206, 208, 211, 215}) {
        const char* name = conv_GetLibraryName(id);
        ASSERT_NE(name, nullptr) << id;
        std::string s(name);
        EXPECT_NE(s.find("to"), std::string::npos) << s;
        // The last seven characters are compared, so "dxftocgm.dll" yields "cgm.dll".
        EXPECT_EQ(s.substr(s.size() - 7), "cgm.dll") << s;
    }
    EXPECT_STREQ(conv_GetLibraryName(204), "hpgl2tocgm.dll");  // the first of its two
    EXPECT_EQ(conv_GetLibraryName(212), nullptr);
    EXPECT_EQ(conv_GetLibraryName(307), nullptr);
    EXPECT_EQ(conv_GetLibraryName(-1), nullptr);
}

// Types without a document class of their own, even FT_NONE and FT_UNKNOWN, become converted
// documents; whether they can be converted is settled only at load time.
TEST(ConvertedDocument, FactoryOptionsAndSlots) {
    for (int code : {FT_DXF, FT_HPGL, FT_PS, FT_XPM, FT_NONE, FT_UNKNOWN}) {
        DocPtr doc(doc_Create(code));
        ASSERT_TRUE(doc) << code;
        EXPECT_EQ(doc->kind, OBJ_DOC_CONVERTED) << code;
        EXPECT_EQ(doc->typeCode, code);
        EXPECT_EQ(static_cast<ConvertedDocument*>(doc.get())->sourceType, code);
        EXPECT_TRUE(doc->load && doc->applyOptions && doc->getPalette);
        // Callers must expect these slots to be null and go through the doc_ functions, which cope
        // with a missing one as load above shows for doc_LoadIncremental.
        EXPECT_FALSE(doc->loadIncremental || doc->stepIncremental || doc->setProgressCallback ||
                     doc->interrupt || doc->isDynamic || doc->setFontDir);
    }
    DocPtr cgm(doc_Create(FT_CGM));
    ASSERT_TRUE(cgm);
    EXPECT_EQ(cgm->kind, OBJ_DOC_CGM);

    DocPtr doc(doc_Create(FT_DXF));
    auto* conv = static_cast<ConvertedDocument*>(doc.get());
    EXPECT_EQ(doc_ApplyOptions(doc.get(), "-one"), 0);
    EXPECT_STREQ(conv->optionString, "-one");
    // A second call replaces the earlier string instead of adding to it, and null clears it.
    EXPECT_EQ(doc_ApplyOptions(doc.get(), "-two"), 0);
    EXPECT_STREQ(conv->optionString, "-two");
    EXPECT_EQ(doc_ApplyOptions(doc.get(), nullptr), 0);
    EXPECT_EQ(conv->optionString, nullptr);
    // A null document is answered with the ordinary failure result.
    EXPECT_EQ(conv_Load(nullptr), 1);
}

}  // namespace
