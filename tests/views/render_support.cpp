/*
 * Builds what the renderer tests draw with: a view wired to a recording driver, documents
 * assembled in memory, and a scripted document that needs no file. The scripted one plugs plain
 * functions into the document's function pointers; whole loads and single steps share its events
 * and its next position. The rig owns the view and the shown document and takes them down in a
 * fixed order.
 */
#include "tests/views/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "documents/document.h"
#include "kernel/model/element.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/object.h"
#include "views/device.h"
#include "views/layout.h"
#include "views/pictures.h"
#include "views/view.h"

namespace qvtest {

namespace {

// One pointer for the whole program: the slot function that bottomUpImage forwards to. Wrapping a
// second driver replaces it.
DrvImageFn recordingImage = nullptr;

int bottomUpImage(View* view, OutputDevice* device, Canvas* image, const Point* destination) {
    Canvas* copy = canvas_Clone(image);
    if (copy) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(copy->stride));
        // Swaps rows from both ends inward in a clone, so the caller's canvas is untouched: of 5
        // rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
        for (int top = 0, bottom = copy->height - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = copy->bits + static_cast<std::size_t>(top) * copy->stride;
            std::uint8_t* b = copy->bits + static_cast<std::size_t>(bottom) * copy->stride;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
    }
    int answer = recordingImage(view, device, copy ? copy : image, destination);
    canvas_Release(copy);
    return answer;
}

int fakeSetCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* fake = static_cast<FakeDocument*>(doc);
    fake->callback = callback;
    fake->context = context;
    return 0;
}

int fakeLoadIncremental(Document*) {
    return 0;
}

int fakeStep(Document* doc) {
    auto* fake = static_cast<FakeDocument*>(doc);
    // next moves on before the event runs. The answer is 1 once no event is left: two events
    // answer 0 then 1, and an empty script answers 1 at once.
    if (fake->next < fake->events.size()) fake->events[fake->next++](fake);
    return fake->next < fake->events.size() ? 0 : 1;
}

int fakeLoad(Document* doc) {
    auto* fake = static_cast<FakeDocument*>(doc);
    ++fake->loads;
    // Carries on from next, so events already run by steps or by an earlier load are not repeated.
    while (fake->next < fake->events.size())
        fake->events[fake->next++](fake);
    return fake->loadResult;
}

int fakeDestroy(FakeDocument* doc) {
    // The base's contents go first, while the object still exists; delete then needs the
    // FakeDocument type to destroy the events.
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

}  // namespace

int FakeDocument::report(int code, void* object, void* extra) {
    return callback ? callback(code, context, object, extra) : 0;
}

void FakeDocument::addPicture(void* layer) {
    doc_AddPicture(this, doc_MakePicture(layer));
}

FakeDocument* makeFakeDocument() {
    auto* doc = new FakeDocument;
    doc->destroy = obj_DestroyThunk<FakeDocument, fakeDestroy>;
    doc->setProgressCallback = fakeSetCallback;
    doc->loadIncremental = fakeLoadIncremental;
    doc->stepIncremental = fakeStep;
    doc->load = fakeLoad;
    return doc;
}

void expectFiniteCalls(const RecordingDriver& driver) {
    for (const DriverCall& call : driver.calls()) {
        for (double v : call.numbers)
            EXPECT_TRUE(std::isfinite(v)) << call.text;
        for (const Point& p : call.points)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << call.text;
    }
}

void paintImagesBottomUp(RecordingDriver& driver) {
    DrvImageFn current = dev_GetSlot<DRV_IMAGE>(driver.table());
    // Wrapping twice would make bottomUpImage forward to itself without end. An empty slot is left
    // empty.
    if (!current || current == bottomUpImage) return;
    recordingImage = current;
    dev_SetSlot<DRV_IMAGE>(driver.table(), bottomUpImage);
}

Document* makeDocument(std::initializer_list<std::vector<void*>> pictures) {
    Document* document = doc_Create(FT_PPM);
    for (const std::vector<void*>& layers : pictures) {
        Picture* picture = doc_NewPicture();
        for (void* layer : layers)
            doc_AddLayer(picture, layer);
        doc_AddPicture(document, picture);
    }
    document->complete = 1;
    return document;
}

VectorPicture* makeVectorPicture(double x0, double y0, double x1, double y1) {
    VectorPicture* picture = pic_Create();
    picture->vdcExtent[0] = x0;
    picture->vdcExtent[1] = y0;
    picture->vdcExtent[2] = x1;
    picture->vdcExtent[3] = y1;
    picture->loaded = 1;
    obj_SetName(picture, "background");
    return picture;
}

void addElement(VectorPicture* picture, void* primitive, void* attributes) {
    DisplayElement* element = elem_Create();
    element->primitive = static_cast<Primitive*>(primitive);
    element->attributes = static_cast<ElementAttributes*>(attributes);
    attr_AddRef(element->attributes);
    pic_AddElement(picture, element);
}

RenderRig::RenderRig(std::initializer_list<int> slots) {
    if (slots.size() == 0)
        driver_.fillAll();
    else
        driver_.fill(slots);
    view_ = view_Create();
    index_ = driver_.registerOn(view_);
}

RenderRig::~RenderRig() {
    if (view_) {
        // The view lets go of the document before either is destroyed. driver_ is a member, so it
        // outlives the view it is registered on.
        view_SetDocument(view_, nullptr);
        view_Destroy(view_);
    }
    obj_Destroy(document_);
}

void RenderRig::show(Document* document, int width, int height) {
    // The document held is destroyed first, so each call must bring a different one. The transform
    // comes last, after the window size is set.
    obj_Destroy(document_);
    document_ = document;
    view_SetDocument(view_, document);
    view_InitWindow(view_);
    view_SetDeviceWindow(view_, index_, width, height);
    view_UpdateTransformOn(view_, index_);
}

OutputDevice* RenderRig::device() const {
    return view_GetDevice(view_, index_);
}

}  // namespace qvtest
