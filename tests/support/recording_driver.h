// A recording output driver for tests: fills a chosen set of DRV_ slots with functions that log
// each call with its decoded arguments and answer a chosen value per slot, and can paint the
// image and polygon slots into a framebuffer. A number that reaches a slot non-finite fails the
// running test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/model/point.h"
#include "views/device.h"
#include "views/render_state.h"

namespace qvtest {

// One slot call. `numbers` holds the numeric arguments in order (integers, doubles, the three
// words of a colour, both coordinates of every point, arrays expanded); `points` every point.
struct DriverCall {
    int slot = 0;
    std::string text;  // e.g. "POLYLINE n=2 (0,0) (10,5) state"
    std::vector<double> numbers;
    std::vector<Point> points;
    const void* object = nullptr;  // the palette, canvas, font, text block or view passed
    std::string string;            // DRV_TEXT_BOX's text
    bool hasState = false;
    RenderState state;  // a copy of the state argument (its pointers are not owned)
};

class RecordingDriver {
  public:
    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    // Fills the slots with the recording functions; numbers that are not DRV_ slots are ignored.
    RecordingDriver& fill(std::initializer_list<int> slots);
    RecordingDriver& fill(const std::vector<int>& slots);
    RecordingDriver& fillAll();
    RecordingDriver& empty(int slot);
    // The answer of a slot (0 unless set).
    RecordingDriver& answer(int slot, int value);
    // What DRV_DEVICE_TEXT reports as the character's advance.
    RecordingDriver& deviceTextAdvance(double x, double y);
    // Pixels 0xRRGGBB painted by DRV_IMAGE (the image at its destination) and DRV_POLYGON
    // (filled with the state's fill colour unless its interior style is hollow or empty).
    RecordingDriver& keepFramebuffer(int width, int height, std::uint32_t background = 0xFFFFFF);

    DriverTable* table() const { return table_; }
    // Registers the table on the view with this driver as the device's context (the slots find
    // the driver through it). The table stays this driver's: it is freed with it.
    int registerOn(View* view);

    const std::vector<DriverCall>& calls() const { return calls_; }
    std::vector<DriverCall> callsTo(int slot) const;
    int count(int slot) const;
    std::vector<int> slotSequence() const;
    // One call per line.
    std::string log() const;
    void clearCalls() { calls_.clear(); }

    bool hasFramebuffer() const { return !framebuffer_.empty(); }
    int framebufferWidth() const { return fbWidth_; }
    int framebufferHeight() const { return fbHeight_; }
    // 0xRRGGBB; 0 outside the framebuffer.
    std::uint32_t pixel(int x, int y) const;

    static const char* slotName(int slot);
    // Every slot number the driver can fill.
    static std::vector<int> allSlots();

    // Used by the slot functions.
    static RecordingDriver* of(OutputDevice* device);
    static RecordingDriver* ofView(View* view);
    int record(DriverCall call);
    void paintImage(const Canvas* image, const Point* destination);
    void fillPolygon(const Point* points, int n, const RenderState* state);
    double advanceX() const { return advanceX_; }
    double advanceY() const { return advanceY_; }

  private:
    std::uint32_t magic_;
    DriverTable* table_;
    std::vector<DriverCall> calls_;
    int answers_[DRV_SLOT_COUNT] = {};
    double advanceX_ = 0.0;
    double advanceY_ = 0.0;
    std::vector<std::uint32_t> framebuffer_;
    int fbWidth_ = 0;
    int fbHeight_ = 0;
};

}  // namespace qvtest
