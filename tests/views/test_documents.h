// Documents built in memory for the view tests: raster and vector pictures of chosen sizes,
// owned by the test (views given a document with view_SetDocument never destroy it).
#pragma once

#include <gtest/gtest.h>

#include <new>

#include "documents/document.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "views/pictures.h"
#include "views/view.h"

namespace qvtest {

inline int destroyTestDocument(Document* doc) {
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

inline Document* newTestDocument() {
    Document* doc = new Document;
    doc->destroy = obj_DestroyThunk<Document, &destroyTestDocument>;
    doc->complete = 1;
    return doc;
}

inline Canvas* addCanvasPicture(Document* doc, int width, int height, int resolution = -1) {
    Canvas* canvas = canvas_Create(width, height, 8);
    EXPECT_NE(canvas, nullptr);
    canvas_SetResolution(canvas, resolution);
    EXPECT_EQ(doc_AddPicture(doc, doc_MakePicture(canvas)), 0);
    return canvas;
}

inline VectorPicture* addVectorPicture(Document* doc, double x0, double y0, double x1, double y1) {
    VectorPicture* pic = pic_Create();
    EXPECT_NE(pic, nullptr);
    pic->vdcExtent[0] = x0;
    pic->vdcExtent[1] = y0;
    pic->vdcExtent[2] = x1;
    pic->vdcExtent[3] = y1;
    EXPECT_EQ(doc_AddPicture(doc, doc_MakePicture(pic)), 0);
    return pic;
}

// A view on a document the test owns; both go at the end of the test.
struct ViewWithDocument {
    Document* doc = newTestDocument();
    View* view = view_Create();
    ViewWithDocument() { view_SetDocument(view, doc); }
    ~ViewWithDocument() {
        view_Destroy(view);
        obj_Destroy(doc);
    }
    ViewWithDocument(const ViewWithDocument&) = delete;
    ViewWithDocument& operator=(const ViewWithDocument&) = delete;
};

}  // namespace qvtest
