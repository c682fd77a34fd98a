// A document owned for the length of a test, and loading a whole file into a document of one
// type: what the reader tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/document.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace qvtest {

struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// A document and what its whole load answered.
struct Loaded {
    DocPtr doc;
    int result = 0;
    // The first layer of picture 1 (null when there is none).
    Canvas* canvas() const {
        return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
    }
};

// A document of the type given the file's stream and loaded whole.
inline Loaded loadDocument(int typeCode, const std::string& path) {
    Loaded out;
    out.doc.reset(doc_Create(typeCode));
    Stream* stream = strm_OpenFile(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr) << path;
    doc_SetStream(out.doc.get(), stream);
    out.result = doc_Load(out.doc.get());
    return out;
}

// The same for bytes, written first to a file of the given name in a folder of its own.
inline Loaded loadDocumentBytes(int typeCode, const std::vector<std::uint8_t>& bytes,
                                const std::string& name) {
    TempDir dir;
    writeFile(dir.file(name), bytes);
    return loadDocument(typeCode, dir.file(name));
}

}  // namespace qvtest
