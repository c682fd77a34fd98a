// Helpers of the renderer tests: a view with a recording driver registered on it, documents
// built in memory from layers, the finiteness check of every number a driver received, and
// DRV_IMAGE painted bottom-up as the slot takes its rows.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "documents/document.h"

#include "kernel/model/point.h"
#include "tests/support/recording_driver.h"

struct Canvas;
struct Document;
struct OutputDevice;
struct VectorPicture;
struct View;

namespace qvtest {

// Every number a slot received (coordinates, sizes, vectors) is finite.
void expectFiniteCalls(const RecordingDriver& driver);

// The framebuffer of DRV_IMAGE gets the image's last row at the destination's top: the slot
// takes rows bottom-up, as a device-independent bitmap stores them.
void paintImagesBottomUp(RecordingDriver& driver);

// A picture document (of the portable-map type, complete) whose pictures hold the given layers;
// each layer's reference passes to the document. Destroy with obj_Destroy.
Document* makeDocument(std::initializer_list<std::vector<void*>> pictures);

VectorPicture* makeVectorPicture(double x0, double y0, double x1, double y1);
// Appends an element of the primitive and attributes (both taken over) to the picture.
void addElement(VectorPicture* picture, void* primitive, void* attributes);

// A document whose load and steps run scripted events (adding pictures, reporting progress),
// one event per step; a whole load runs them all and answers loadResult.
struct FakeDocument : Document {
    ProgressCallback callback = nullptr;
    void* context = nullptr;
    std::vector<std::function<void(FakeDocument*)>> events;
    std::size_t next = 0;
    int loadResult = 0;
    int loads = 0;
    // Reports through the installed callback; 0 without one.
    int report(int code, void* object, void* extra);
    // A picture of one layer (the layer's reference passes to the document).
    void addPicture(void* layer);
};
// Not complete, no pictures. Destroy with obj_Destroy.
FakeDocument* makeFakeDocument();

// A view with one device of the recording driver, its window laid out.
class RenderRig {
  public:
    explicit RenderRig(std::initializer_list<int> slots = {});
    ~RenderRig();
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    // Takes over the document and lays the device out for a window of width x height.
    void show(Document* document, int width, int height);
    OutputDevice* device() const;
    View* view() const { return view_; }
    RecordingDriver& driver() { return driver_; }
    int index() const { return index_; }

  private:
    RecordingDriver driver_;
    View* view_ = nullptr;
    Document* document_ = nullptr;
    int index_ = -1;
};

}  // namespace qvtest
