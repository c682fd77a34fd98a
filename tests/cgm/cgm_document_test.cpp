// The CGM document: whole loads, step-by-step loads over a growing memory stream, pictures
// parsed on demand, the options, and damaged files.
#include "cgm/cgm_document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cgm/builder.h"
#include "kernel/model/primitive.h"
#include "kernel/model/text_block.h"
#include "kernel/text/font.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::Data;
using cgmtest::element;
using cgmtest::P;
using cgmtest::operator+;

// Documents are kernel objects and go through obj_Destroy, not delete. A unique_ptr calls its
// deleter for a non-null pointer only.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// The cast is unchecked; it holds because the documents in these tests are made with
// doc_Create(FT_CGM).
CgmDocument* cgm(const DocPtr& doc) {
    return static_cast<CgmDocument*>(doc.get());
}

const char* kSamples[] = {"1STPRIZE.CGM", "727PLANE.CGM",
                          "AIRPORT.CGM",  "ANTENNA.CGM",
                          "AXE.CGM",      "BACGND02.CGM",
                          "BACGND07.CGM", "nav1.cgm",
                          "techdraw.cgm", "ICN-S1000DBIKE-AAA-DA24000-0-C0419-12345-A-04-1.CGM"};

// Two points, (n, n) and (n + 1, n + 2), so each n draws in a place of its own and a lost or
// swapped element shows in the boxes: polyline(7) has the box 7 7 8 9.
Data polyline(int n) {
    return element(4, 1, P().i16(n).i16(n).i16(n + 1).i16(n + 2));
}

// No picture descriptor elements stand between BEGIN PICTURE and its body, so the picture draws
// with the metafile's defaults.
Data picture(const std::string& id, const Data& body) {
    return cgmtest::beginPicture(id) + cgmtest::beginBody() + body + cgmtest::endPicture();
}

// Three pictures of one, two and three polylines.
Data threePictures(const Data& firstExtra = {}) {
    // The extra elements go inside the first picture's body, ahead of its polyline, so that they
    // take effect before the later pictures begin.
    return cgmtest::beginMetafile("three") + picture("one", firstExtra + polyline(1)) +
           picture("two", polyline(2) + polyline(3)) +
           picture("three", polyline(4) + polyline(5) + polyline(6)) + cgmtest::endMetafile();
}

// Every picture, layer and element with what it draws, as text to compare.
std::string describe(Document* doc) {
    std::ostringstream out;
    int count = doc_GetPictureCount(doc);
    out << "pictures " << count << "\n";
    // Pictures count from 1 and layers from 0. A count of 0 or less leaves just the first line of
    // text.
    for (int n = 1; n <= count; ++n) {
        Picture* holder = doc_GetPicture(doc, n);
        out << "picture " << holder->number << " layers " << doc_GetLayerCount(holder) << "\n";
        for (int l = 0; l < doc_GetLayerCount(holder); ++l) {
            auto* pic = static_cast<VectorPicture*>(doc_GetLayer(holder, l));
            // The loaded flag is part of the text, so a picture that was indexed but not parsed
            // never compares equal to a parsed one, even when both are empty.
            out << " " << pic->pictureName << " [" << pic->vdcExtent[0] << " " << pic->vdcExtent[1]
                << " " << pic->vdcExtent[2] << " " << pic->vdcExtent[3] << "] bg "
                << pic->background.red << "," << pic->background.green << ","
                << pic->background.blue << " loaded " << pic->loaded << "\n";
            for (int e = 0; e < list_Count(pic->elements); ++e) {
                auto* el = static_cast<DisplayElement*>(list_GetAt(pic->elements, e));
                out << "  " << el->number << " kind " << elem_GetKind(el);
                if (Primitive* p = el->primitive) {
                    out << " prim " << p->typeCode << " tag " << p->tag;
                    // Without the flag the box is not valid, and comparing it could report a
                    // difference that means nothing.
                    if (p->flags & PRIM_FLAG_BOX_VALID)
                        out << " box " << p->box.xmin << " " << p->box.ymin << " " << p->box.xmax
                            << " " << p->box.ymax;
                }
                out << "\n";
            }
        }
    }
    return out.str();
}

// Collects the progress codes in the order they arrive. The object is its own callback context, so
// it must outlive the loads that report to it.
struct Progress {
    std::vector<int> codes;
    static int record(int code, void* context, void*, void*) {
        static_cast<Progress*>(context)->codes.push_back(code);
        return 0;
    }
};

DocPtr openCgm(Stream* stream, const char* options = nullptr) {
    DocPtr doc(doc_Create(FT_CGM));
    EXPECT_TRUE(doc);
    // The options are applied even when null: that too sets the option fields, as the Options test
    // checks.
    doc_SetStream(doc.get(), stream);
    doc_ApplyOptions(doc.get(), options);
    return doc;
}

// Opened the way a view opens a file: the incremental start, then the whole load.
DocPtr loadWhole(Stream* stream, const char* options = nullptr, int* result = nullptr) {
    DocPtr doc = openCgm(stream, options);
    int r = doc_LoadIncremental(doc.get());
    // A start that answers 1 goes on as well. It does so for a file without BEGIN METAFILE, and
    // doc_Load then decides: -1 normally, 0 with -dynamicpict. Other answers are passed on as they
    // are.
    if (r == 0 || r == 1) r = doc_Load(doc.get());
    if (result) *result = r;
    return doc;
}

// Fed through a receive buffer in blocks, one step per block, as the browser delivers it.
DocPtr loadStreamed(const Data& bytes, std::size_t block, int* result = nullptr) {
    // The memory is larger than the whole file, so each block fits and the result of rbuf_Append
    // needs no check here, unlike in loadThroughPluginBuffer.
    long capacity = static_cast<long>(bytes.size()) + 16;
    Stream* stream = strm_OpenMemory(mem_Alloc(static_cast<std::size_t>(capacity)), capacity);
    ReceiveBuffer* buffer = cgmtest::bufferOf(stream);
    DocPtr doc = openCgm(stream);
    int r = 0;
    for (std::size_t at = 0; at < bytes.size() && r == 0; at += block) {
        // The last block is what remains: 250 bytes in blocks of 100 arrive as 100, 100 and 50.
        std::size_t n = bytes.size() - at < block ? bytes.size() - at : block;
        rbuf_Append(buffer, bytes.data() + at, static_cast<long>(n));
        r = doc_StepIncremental(doc.get());
    }
    // Steps answer 0 while they may still wait for bytes. The done mark tells them that none will
    // come, so the loop below can reach an end.
    rbuf_SetDone(buffer);
    // The guard turns a load that never finishes into a failed check instead of a hanging test.
    for (int guard = 0; guard < 100000 && r == 0; ++guard)
        r = doc_StepIncremental(doc.get());
    if (result) *result = r;
    return doc;
}

// As the plug-in feeds a streamed picture: a receive buffer of 8,192 bytes that takes from
// each block what fits, a step after every block, and steps once the stream is done.
DocPtr loadThroughPluginBuffer(const Data& bytes, std::size_t block, int* result) {
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    ReceiveBuffer* buffer = cgmtest::bufferOf(stream);
    DocPtr doc = openCgm(stream);
    int r = 0;
    // Bytes the buffer had no room for are offered again in the next round, since the position
    // moves by what was taken. If 3,000 of 8,192 are taken, the next block starts at 3,000. A
    // hundred rounds in a row without a byte taken give up.
    for (std::size_t at = 0, idle = 0; at < bytes.size() && r == 0 && idle < 100;) {
        std::size_t n = bytes.size() - at < block ? bytes.size() - at : block;
        const long taken = rbuf_Append(buffer, bytes.data() + at, static_cast<long>(n));
        at += std::size_t(taken);
        idle = taken > 0 ? 0 : idle + 1;
        // The step must come even when nothing was taken: consuming bytes, or growing the buffer
        // for a long element, is what makes room for the next block.
        r = doc_StepIncremental(doc.get());
    }
    if (r == 0) rbuf_SetDone(buffer);
    for (int guard = 0; guard < 100000 && r == 0; ++guard)
        r = doc_StepIncremental(doc.get());
    *result = r;
    return doc;
}

// Empty when the shared samples are not there; the tests that call this skip themselves then.
Data sample(const std::string& name) {
    std::string path = qvtest::shared("samples/cgm/" + name);
    return path.empty() ? Data{} : qvtest::readFile(path);
}

// Seeking back (pictures parsed on demand, a restarted load) needs a file stream.
class FileStreams {
  public:
    // Each call writes a new file, f1.cgm, f2.cgm and so on, so several streams can be open at
    // once. Declare the FileStreams before the documents that read from it, so that its folder is
    // destroyed after them.
    Stream* open(const Data& bytes) {
        std::string path = dir_.file("f" + std::to_string(++count_) + ".cgm");
        qvtest::writeFile(path, bytes);
        return strm_OpenFile(path.c_str(), "rb");
    }

  private:
    qvtest::TempDir dir_;
    int count_ = 0;
};

// The sample with its picture repeated once more before END METAFILE, so that a real
// picture is parsed on demand from its stored position; empty when the picture is not found.
Data withPictureTwice(const Data& bytes) {
    std::size_t at = 0, begin = 0, end = 0;
    // Walks the binary encoding from header to header and stops at the first END PICTURE; the
    // parameters themselves are not looked at.
    while (at + 2 <= bytes.size() && !end) {
        std::size_t start = at;
        unsigned word = static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
        // The low five bits are the parameter length. The value 31 marks the long form, in which
        // partitions follow.
        std::size_t length = word & 31, total = 0;
        if (length == 31) {
            bool more = true;
            while (more && at + 2 <= bytes.size()) {
                unsigned head = static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
                // The top bit of a partition's length word says that another partition follows;
                // the other 15 bits are its length.
                more = (head & 0x8000) != 0;
                at += 2 + (head & 0x7FFF);
                total += head & 0x7FFF;
            }
        } else {
            at += length;
            total = length;
        }
        // Odd parameter data is followed by a pad byte. A header 0x0065 (class 0, element 3,
        // length 5) thus takes 2 + 5 + 1 = 8 bytes.
        at += total & 1;
        unsigned cls = word >> 12, id = (word >> 5) & 127;
        // Class 0, element 3 is BEGIN PICTURE. A begin of 0 can stand for "not found", because
        // BEGIN METAFILE comes first in a metafile.
        if (cls == 0 && id == 3 && !begin) begin = start;
        // Class 0, element 5 is END PICTURE; the position is taken after its padding, so the
        // repeated copy starts on a whole header.
        if (cls == 0 && id == 5 && begin) end = at;
    }
    // The end lies beyond the data when the last length read claims more bytes than there are.
    if (!begin || !end || end > bytes.size()) return {};
    Data out(bytes.begin(), bytes.begin() + static_cast<long>(end));
    // The result is everything up to the picture's end, the picture once more, then the rest, END
    // METAFILE included.
    out.insert(out.end(), bytes.begin() + static_cast<long>(begin),
               bytes.begin() + static_cast<long>(end));
    out.insert(out.end(), bytes.begin() + static_cast<long>(end), bytes.end());
    return out;
}

// An element longer than a partition (a polyline of 12,000 points, 48,000 bytes in partitions
// of 32,000 and 16,000) streamed through the plug-in's buffer: the steps wait for the whole
// element, the buffer growing to hold it, and the display list equals the whole load's, with the
// element after it.
TEST(CgmDocument, ElementsLongerThanAPartitionStreamWhole) {
    P first, second;
    // The first 8,000 points of four bytes fill the partition of 32,000 bytes, the other 4,000 the
    // one of 16,000.
    for (int i = 0; i < 12000; ++i)
        (i < 8000 ? first : second).i16(i % 1000).i16(i / 12);
    Data bytes =
        cgmtest::beginMetafile("long") +
        picture("one", cgmtest::longElement(4, 1, {first.data(), second.data()}) + polyline(7)) +
        cgmtest::endMetafile();
    // None of the loads here is expected to answer -5, so a result that was never written does not
    // pass.
    int r = -5;
    DocPtr whole = loadWhole(cgmtest::memoryStream(bytes), nullptr, &r);
    ASSERT_EQ(r, 0);
    const std::string expected = describe(whole.get());
    // The second element must be there, or the comparisons below could agree on two lists that
    // both lost it.
    ASSERT_NE(expected.find("  2 kind"), std::string::npos) << expected;
    for (std::size_t block : {std::size_t{64}, std::size_t{8192}}) {
        DocPtr streamed = loadThroughPluginBuffer(bytes, block, &r);
        // Finished steps answer 1, whereas a finished whole load answers 0.
        EXPECT_EQ(r, 1) << block;
        EXPECT_EQ(describe(streamed.get()), expected) << "in blocks of " << block;
    }
}

// Elements shorter or longer than their parameters cost themselves only: a LINE WIDTH of 2 bytes
// where a real of 4 is read, and a polyline with a stray byte, are each followed by the
// polyline after them, whole and streamed.
TEST(CgmDocument, AMalformedElementCostsItselfOnly) {
    // The second polyline has two points and one byte over: 9 bytes, so a pad byte follows as
    // well.
    const Data cases[] = {
        element(5, 3, P().i16(1)) + polyline(7),
        element(4, 1, P().i16(1).i16(1).i16(2).i16(2).u8(9)) + polyline(7),
    };
    for (const Data& body : cases) {
        Data bytes = cgmtest::beginMetafile("bad") + picture("one", body) + cgmtest::endMetafile();
        int r = -5;
        DocPtr whole = loadWhole(cgmtest::memoryStream(bytes), nullptr, &r);
        const std::string shown = describe(whole.get());
        // The box of polyline(7), from (7, 7) to (8, 9): the element after the malformed one was
        // read from its proper start.
        EXPECT_NE(shown.find("box 7 7 8 9"), std::string::npos) << shown;
        DocPtr streamed = loadThroughPluginBuffer(bytes, 64, &r);
        EXPECT_EQ(describe(streamed.get()), shown);
    }
}

// An empty fixture, needed to hand the sample's name to the test.
class CgmDocumentSamples : public testing::TestWithParam<const char*> {};

// The whole load sets the expected text; streaming in blocks and parsing on demand must give the
// same. Then all of it is repeated with the picture doubled, so that the second one is parsed from
// its stored position.
TEST_P(CgmDocumentSamples, WholeStreamedAndOnDemandGiveTheSameDisplayLists) {
    Data bytes = sample(GetParam());
    if (bytes.empty()) GTEST_SKIP() << "no shared samples";
    int r = -5;
    DocPtr whole = loadWhole(cgmtest::memoryStream(bytes), nullptr, &r);
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(doc_IsComplete(whole.get()));
    // The whole load is done with its interpreter and drops it. A dynamic load keeps it for the
    // pictures still to be parsed.
    EXPECT_EQ(cgm(whole)->interpreter, nullptr);
    std::string expected = describe(whole.get());
    // With no picture at all the comparisons below would hold without proving anything.
    ASSERT_GE(doc_GetPictureCount(whole.get()), 1);
    ASSERT_GT(list_Count(cgm(whole)->vectorPictures), 0);

    // Blocks of one byte split every header and parameter, so a step has to cope with stopping
    // anywhere; 8,192 is the size of the plug-in's buffer.
    for (std::size_t block : {std::size_t{1}, std::size_t{100}, std::size_t{8192}}) {
        DocPtr streamed = loadStreamed(bytes, block, &r);
        EXPECT_EQ(r, 1) << block;
        EXPECT_EQ(cgm(streamed)->built, 1);
        EXPECT_EQ(describe(streamed.get()), expected) << GetParam() << " in blocks of " << block;
    }

    std::string path = qvtest::shared(std::string("samples/cgm/") + GetParam());
    DocPtr dynamic = loadWhole(strm_OpenFile(path.c_str(), "rb"), "-dynamicpict", &r);
    EXPECT_EQ(r, 0);
    // Every picture is loaded before comparing, because the loaded flag is part of the
    // description. For a picture that is already parsed the call changes nothing.
    for (int n = 1; n <= list_Count(cgm(dynamic)->vectorPictures); ++n)
        pic_Load(cgmdoc_GetVectorPicture(cgm(dynamic), n));
    EXPECT_EQ(describe(dynamic.get()), expected) << GetParam() << " on demand";

    Data twice = withPictureTwice(bytes);
    ASSERT_FALSE(twice.empty());
    DocPtr both = loadWhole(cgmtest::memoryStream(twice), nullptr, &r);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(doc_GetPictureCount(both.get()), 2);
    FileStreams files;
    {
        DocPtr later = loadWhole(files.open(twice), "-dynamicpict", &r);
        EXPECT_EQ(r, 0);
        ASSERT_EQ(doc_GetPictureCount(later.get()), 2);
        // The second picture is known but not parsed yet, so the pic_Load below is what fills it.
        EXPECT_EQ(cgmdoc_GetVectorPicture(cgm(later), 2)->loaded, 0);
        pic_Load(cgmdoc_GetVectorPicture(cgm(later), 2));
        EXPECT_EQ(describe(later.get()), describe(both.get())) << GetParam() << " twice";
    }
    DocPtr streamed = loadStreamed(twice, 100, &r);
    EXPECT_EQ(describe(streamed.get()), describe(both.get())) << GetParam() << " twice";
}

// GoogleTest needs unique test names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shared, CgmDocumentSamples, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             // Names are cut after 20 characters, so a new sample must differ from
                             // the others within them; the long one becomes ICN_S1000DBIKE_AAA_D.
                             // The cast is needed because std::isalnum is undefined for negative
                             // values.
                             for (const char* c = info.param; *c && name.size() < 20; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(CgmDocument, TruncatedSamplesEndTheLoadWithWhatWasBuilt) {
    Data bytes = sample("AIRPORT.CGM");
    if (bytes.empty()) GTEST_SKIP() << "no shared samples";
    struct Case {
        std::size_t keep;
        int streamed;  // inside the descriptors a step fails; later the end of data ends it
    } cases[] = {{bytes.size() / 2, 1}, {bytes.size() - 3, 1}, {40, -1}};
    // Both ways of loading must end up with the same display lists, however far the file got, even
    // where their results differ.
    for (const Case& c : cases) {
        Data cut(bytes.begin(), bytes.begin() + static_cast<long>(c.keep));
        int whole = -5, streamed = -5;
        DocPtr a = loadWhole(cgmtest::memoryStream(cut), nullptr, &whole);
        DocPtr b = loadStreamed(cut, 100, &streamed);
        // Either answer is accepted for the whole load; the streamed result is fixed for each cut.
        EXPECT_TRUE(whole == 0 || whole == -1) << c.keep << ": " << whole;
        EXPECT_EQ(streamed, c.streamed) << c.keep;
        EXPECT_EQ(describe(b.get()), describe(a.get())) << c.keep;
    }
}

// The slots are filled by doc_Create alone, before a stream or options are set.
TEST(CgmDocument, SlotsAndIdentity) {
    DocPtr doc(doc_Create(FT_CGM));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->kind, OBJ_DOC_CGM);
    EXPECT_EQ(doc->typeCode, FT_CGM);
    EXPECT_TRUE(doc->getMetafileName && doc->load && doc->setProgressCallback && doc->setFontDir &&
                doc->loadIncremental && doc->applyOptions && doc->getPalette &&
                doc->stepIncremental && doc->interrupt);
    // This slot stays empty, so code that calls through it has to check for null first.
    EXPECT_EQ(doc->isDynamic, nullptr);
    EXPECT_EQ(list_Count(cgm(doc)->vectorPictures), 0);
    EXPECT_EQ(doc_Load(doc.get()), 1);  // not started by loadIncremental
}

TEST(CgmDocument, Options) {
    struct Case {
        const char* options;
        int dynamicPictures;
        int verbose;
        const char* fontDir;
    } cases[] = {
        {nullptr, 0, 0, nullptr},
        {"", 0, 0, nullptr},
        {"-verbose", 0, 1, nullptr},
        {"-dynamicpict", 1, 0, nullptr},
        {"-fontdir /opt/fonts -verbose -dynamicpict", 1, 1, "/opt/fonts"},
    };
    for (const Case& c : cases) {
        DocPtr doc(doc_Create(FT_CGM));
        // Starting from 7 shows that applying options also writes the ones not named: null and an
        // empty string both bring the two fields back to 0.
        cgm(doc)->verbose = cgm(doc)->dynamicPictures = 7;
        EXPECT_EQ(doc_ApplyOptions(doc.get(), c.options), 0);
        EXPECT_EQ(cgm(doc)->dynamicPictures, c.dynamicPictures) << c.options;
        EXPECT_EQ(cgm(doc)->verbose, c.verbose) << c.options;
        // EXPECT_STREQ takes two null pointers as equal, which covers the cases without a folder.
        EXPECT_STREQ(cgm(doc)->fontDir, c.fontDir) << c.options;
    }
    OptionRegistry* registry = list_Create();
    ASSERT_EQ(cgmdoc_RegisterOptions(registry), 1);
    Option* dynamic = opt_Find(registry, "dynamicpict");
    Option* verbose = opt_Find(registry, "verbose");
    Option* fontDir = opt_Find(registry, "fontdir");
    ASSERT_TRUE(dynamic && verbose && fontDir);
    EXPECT_EQ(dynamic->id, 117);
    EXPECT_STREQ(dynamic->label, "dynamic CGM pictures");
    EXPECT_STREQ(dynamic->message, "Using dynamic CGM pictures");
    EXPECT_STREQ(verbose->label, "verbose");
    EXPECT_STREQ(verbose->message, "Verbose is on");
    // The number itself is left open; it just must not collide with those of the other two
    // options.
    EXPECT_NE(verbose->id, 117);
    EXPECT_NE(verbose->id, 121);
    EXPECT_EQ(fontDir->id, 121);
    // The font folder option takes one value, while the other two are plain switches.
    ASSERT_EQ(list_Count(fontDir->values), 1);
    auto* value = static_cast<OptionValue*>(list_GetAt(fontDir->values, 0));
    EXPECT_EQ(value->type, OPTVAL_FILE);
    EXPECT_STREQ(value->name, "file");
    // The options are cleared while the list still exists; after list_Free the registry can no
    // longer be used.
    opt_Clear(registry);
    list_Free(registry);
}

TEST(CgmDocument, FontDirReachesTheInterpreter) {
    DocPtr doc = openCgm(cgmtest::memoryStream(threePictures()), "-fontdir /opt/cgmfonts");
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    // Checked between the start and the load, because the interpreter is gone once a whole load
    // has finished.
    ASSERT_NE(cgm(doc)->interpreter, nullptr);
    EXPECT_STREQ(cgm(doc)->interpreter->fontDir, "/opt/cgmfonts");
    EXPECT_EQ(cgm(doc)->interpreter->outputKeepsArrays, 1);
    EXPECT_EQ(cgm(doc)->interpreter->document, cgm(doc));
    EXPECT_EQ(doc_Load(doc.get()), 0);
}

TEST(CgmDocument, FontDirGivesEveryTextRunItsFolder) {
    // A TEXT element at (0, 0) with its final flag set to 1, so no further text is appended to it.
    Data text = element(4, 4, P().i16(0).i16(0).i16(1).str("ab"));
    Data bytes = cgmtest::beginMetafile("t") + picture("one", text) + picture("two", text) +
                 cgmtest::endMetafile();
    int r = -5;
    DocPtr doc = loadWhole(cgmtest::memoryStream(bytes), "-fontdir /opt/cgmfonts", &r);
    ASSERT_EQ(r, 0);
    int runs = 0;
    for (int n = 1; n <= 2; ++n) {
        VectorPicture* pic = cgmdoc_GetVectorPicture(cgm(doc), n);
        for (int e = 0; e < list_Count(pic->elements); ++e) {
            auto* el = static_cast<DisplayElement*>(list_GetAt(pic->elements, e));
            // The cast on the next line holds for text elements only.
            if (elem_GetKind(el) != ELEM_TEXT) continue;
            TextBlock* block = static_cast<TextAttributes*>(el->attributes)->textBlock;
            // The block may be null, and the loop then checks nothing; the total at the end keeps
            // that from passing unnoticed.
            for (int i = 0; block && i < block->runCount; ++i, ++runs) {
                ASSERT_NE(block->runs[i].font, nullptr);
                EXPECT_STREQ(block->runs[i].font->fontFolder, "/opt/cgmfonts");
            }
        }
    }
    // One run for each of the two pictures. The second shows that the folder is not lost after the
    // first.
    EXPECT_EQ(runs, 2);
}

// With -dynamicpict the load parses the first picture and only records name and file position of
// the others; pic_Load later goes back to that position.
TEST(CgmDocument, DynamicPicturesAreIndexedThenParsedOnDemand) {
    FileStreams files;
    DocPtr doc = openCgm(files.open(threePictures()), "-dynamicpict");
    Progress progress;
    doc_SetProgressCallback(doc.get(), Progress::record, &progress);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    EXPECT_EQ(doc_Load(doc.get()), 0);
    ASSERT_EQ(doc_GetPictureCount(doc.get()), 3);
    EXPECT_EQ(cgm(doc)->built, 1);
    EXPECT_NE(cgm(doc)->interpreter, nullptr);  // kept for the pictures still to parse
    VectorPicture* one = cgmdoc_GetVectorPicture(cgm(doc), 1);
    VectorPicture* three = cgmdoc_GetVectorPicture(cgm(doc), 3);
    EXPECT_EQ(one->loaded, 1);
    EXPECT_EQ(list_Count(one->elements), 1);
    for (int n : {2, 3}) {
        VectorPicture* pic = cgmdoc_GetVectorPicture(cgm(doc), n);
        EXPECT_EQ(pic->loaded, 0);
        EXPECT_EQ(list_Count(pic->elements), 0);
        EXPECT_EQ(pic->owner, cgm(doc));
        EXPECT_GT(pic->fileOffset, one->fileOffset);
    }
    EXPECT_STREQ(three->pictureName, "three");
    // Drops what the load itself reported, so that the codes below come from pic_Load alone.
    progress.codes.clear();
    EXPECT_EQ(pic_Load(three), 0);
    EXPECT_EQ(three->loaded, 1);
    EXPECT_EQ(list_Count(three->elements), 3);
    // One update for each of the three polylines, between a start and an end.
    EXPECT_EQ(progress.codes,
              (std::vector<int>{PROGRESS_PICTURE_START, PROGRESS_UPDATE, PROGRESS_UPDATE,
                                PROGRESS_UPDATE, PROGRESS_PICTURE_END}));
    progress.codes.clear();
    EXPECT_EQ(pic_Load(three), 0);  // parsed once
    EXPECT_TRUE(progress.codes.empty());
    EXPECT_EQ(list_Count(three->elements), 3);
}

// The start answers 1 and leaves the interpreter at status -2. The load that follows answers 0, so
// a caller learns from the picture count that there is nothing to show.
TEST(CgmDocument, DynamicPicturesWithoutBeginMetafile) {
    Data bytes = picture("one", polyline(1)) + cgmtest::endMetafile();
    DocPtr doc = openCgm(cgmtest::memoryStream(bytes), "-dynamicpict");
    EXPECT_EQ(doc_LoadIncremental(doc.get()), 1);
    EXPECT_EQ(cgm(doc)->interpreter->status, -2);
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_LE(doc_GetPictureCount(doc.get()), 0);
}

// The same bytes without -dynamicpict: here doc_Load itself reports the failure.
TEST(CgmDocument, WholeLoadWithoutBeginMetafileFails) {
    Data bytes = picture("one", polyline(1)) + cgmtest::endMetafile();
    DocPtr doc = openCgm(cgmtest::memoryStream(bytes));
    EXPECT_EQ(doc_LoadIncremental(doc.get()), 1);
    EXPECT_EQ(doc_Load(doc.get()), -1);
    EXPECT_FALSE(doc_IsComplete(doc.get()));
}

TEST(CgmDocument, LayersEscapeStacksLaterPictures) {
    // The escape stands in the first picture, so the layer mode is on before the second picture
    // begins.
    Data bytes = threePictures(element(6, 1, P().i16(CGM_ESCAPE_LAYERS)));
    int r = -5;
    DocPtr doc = loadWhole(cgmtest::memoryStream(bytes), nullptr, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cgm(doc)->layerMode, 1);
    // The later pictures become layers of the first picture's holder and no longer count as
    // pictures of their own.
    ASSERT_EQ(doc_GetPictureCount(doc.get()), 1);
    Picture* holder = doc_GetPicture(doc.get(), 1);
    // Layers count from 0 and vector pictures from 1, hence n - 1 in the comparison below.
    ASSERT_EQ(doc_GetLayerCount(holder), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(doc_GetLayer(holder, n - 1), cgmdoc_GetVectorPicture(cgm(doc), n));
}

// The start already opens the first picture and reports it, and doc_Load reports it a second time:
// the two leading 11s. After that come a 0 for each polyline, a 12 at a picture's end and an 11 at
// the next one's start.
TEST(CgmDocument, WholeLoadReportsTheFirstPictureStartAgain) {
    DocPtr doc = openCgm(cgmtest::memoryStream(threePictures()));
    Progress progress;
    doc_SetProgressCallback(doc.get(), Progress::record, &progress);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    EXPECT_EQ(progress.codes, (std::vector<int>{PROGRESS_PICTURE_START}));
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    EXPECT_EQ(doc_Load(doc.get()), 0);
    // END METAFILE ends the last picture's drawing once more.
    std::vector<int> expected = {11, 11, 0, 12, 11, 0, 0, 12, 11, 0, 0, 0, 12, 12};
    EXPECT_EQ(progress.codes, expected);
    EXPECT_STREQ(doc->getMetafileName(doc.get()), "three");
    // The pictures share one palette, and the number passed does not matter: 0 and 99, which name
    // no picture, give the same one.
    Palette* palette = doc_GetPalette(doc.get(), 1);
    EXPECT_NE(palette, nullptr);
    for (int n : {0, 2, 3, 99})
        EXPECT_EQ(doc_GetPalette(doc.get(), n), palette);
    EXPECT_EQ(pic_GetPalette(cgmdoc_GetVectorPicture(cgm(doc), 2)), palette);
    EXPECT_EQ(doc->fontCache, cgm(doc)->fontCache);
    EXPECT_NE(doc->fontCache, nullptr);
}

// Interrupts through the document's slot and returns 0, so the load stops because of the slot and
// not because of the callback's answer.
int interruptAtFirstElement(int code, void* context, void*, void*) {
    auto* doc = static_cast<CgmDocument*>(context);
    if (code == PROGRESS_UPDATE && doc->interrupt && doc->built) doc->interrupt(doc);
    return 0;
}

TEST(CgmDocument, InterruptedLoadStartsAgain) {
    FileStreams files;
    // An interrupted load begins again from the start of the file, hence the file stream.
    DocPtr doc = openCgm(files.open(threePictures()));
    doc_SetProgressCallback(doc.get(), interruptAtFirstElement, doc.get());
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    // 10 is the answer for an interrupted load, distinct from success (0) and failure (-1).
    EXPECT_EQ(doc_Load(doc.get()), 10);
    // The pictures went and the first one was opened again.
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    EXPECT_EQ(list_Count(cgm(doc)->vectorPictures), 1);
    ASSERT_NE(cgm(doc)->interpreter, nullptr);
    // Without this the next load would be interrupted at its first element again.
    doc_SetProgressCallback(doc.get(), nullptr, nullptr);
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 3);
}

TEST(CgmDocument, StepsWaitForTheDescriptor) {
    // The names must match those in threePictures, since only the length of this head is used, to
    // find where the picture's body begins.
    Data head = cgmtest::beginMetafile("three") + cgmtest::beginPicture("one");
    Data bytes = threePictures();
    long capacity = static_cast<long>(bytes.size()) + 16;
    Stream* stream = strm_OpenMemory(mem_Alloc(static_cast<std::size_t>(capacity)), capacity);
    ReceiveBuffer* buffer = cgmtest::bufferOf(stream);
    DocPtr doc = openCgm(stream);
    // One byte past the head is half of the next element's two-byte header, so a step cannot even
    // tell which element follows.
    std::size_t half = head.size() + 1;  // BEGIN PICTURE BODY not there yet
    rbuf_Append(buffer, bytes.data(), static_cast<long>(half));
    // Waiting is no failure: repeated steps answer 0 and keep their place.
    EXPECT_EQ(doc_StepIncremental(doc.get()), 0);
    EXPECT_EQ(doc_StepIncremental(doc.get()), 0);
    ASSERT_NE(cgm(doc)->stepState, nullptr);
    int state = cgm(doc)->stepState->state;
    EXPECT_TRUE(state == 1 || state == 2) << state;
    EXPECT_EQ(cgm(doc)->built, 0);
    rbuf_Append(buffer, bytes.data() + half, static_cast<long>(bytes.size() - half));
    rbuf_SetDone(buffer);
    int r = 0;
    for (int guard = 0; guard < 100 && r == 0; ++guard)
        r = doc_StepIncremental(doc.get());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(cgm(doc)->built, 1);
    EXPECT_EQ(cgm(doc)->stepState->pictureNumber, 1);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 3);
    EXPECT_EQ(cgm(doc)->interpreter, nullptr);
    EXPECT_TRUE(doc_IsComplete(doc.get()));
    // A step after the end answers 1 again and adds no pictures, so a caller may step once too
    // often.
    EXPECT_EQ(doc_StepIncremental(doc.get()), 1);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 3);
}

TEST(CgmDocument, StepsEndAtTheEndOfDataWithoutEndMetafile) {
    // No END METAFILE, and a polyline outside any picture after the first one: once the stream is
    // done, the end of the data finishes the load as usual, with the picture that was complete.
    Data bytes = cgmtest::beginMetafile("cut") + picture("one", polyline(1)) + polyline(2);
    int r = -5;
    DocPtr doc = loadStreamed(bytes, 3, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
}

}  // namespace
