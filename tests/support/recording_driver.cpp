/*
 * Supplies an output driver for tests that writes down the calls it receives. The fill functions
 * put entries of kSlots into a driver table, and registerOn hands that table and the driver object
 * to a view. A called slot function finds its driver again through the device's context, gathers
 * its arguments in a Call and passes the result to record, which appends it and returns the answer
 * chosen for that slot. If keepFramebuffer was called, plain images and polygons are painted as
 * well, and pixel reads the result. The driver has to outlive the use of its table, which it
 * destroys itself.
 */
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "views/view.h"

namespace qvtest {

namespace {

constexpr std::uint32_t kMagic = 0x52435244;  // marks a live recording driver

// Gives at most six significant digits without trailing zeros: 3.0 becomes "3" and 1234567 becomes
// "1.23457e+06". The text of a call is thus rounded, while its list of numbers keeps the values as
// they came.
std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Builds one call's record and text.
class Call {
  public:
    // The text starts with the slot's name, and each argument then adds a space and a word.
    explicit Call(int slot) {
        call_.slot = slot;
        call_.text = RecordingDriver::slotName(slot);
    }
    Call& integer(int v) {
        call_.numbers.push_back(v);
        return word(number(v));
    }
    Call& real(double v) {
        call_.numbers.push_back(v);
        return word(number(v));
    }
    // A null point adds the word "null" and no numbers, so the numbers after it move two places
    // forward. A test that reads numbers by index has to allow for that.
    Call& point(const Point* p) {
        if (!p) return word("null");
        call_.points.push_back(*p);
        call_.numbers.push_back(p->x);
        call_.numbers.push_back(p->y);
        return word("(" + number(p->x) + "," + number(p->y) + ")");
    }
    // The count is recorded even when the array is null. Two points (1,2) and (3,4) give the
    // numbers 2, 1, 2, 3, 4 and the text "n=2 (1,2) (3,4)". A count of zero or less records no
    // points.
    Call& points(const Point* p, int n) {
        call_.numbers.push_back(n);
        word("n=" + number(n));
        for (int i = 0; p && i < n; ++i)
            point(&p[i]);
        return *this;
    }
    // The components are recorded as they came, without the limit to 0..255 that pack applies when
    // painting.
    Call& colour(const std::int32_t* rgb) {
        if (!rgb) return word("null");
        for (int i = 0; i < 3; ++i)
            call_.numbers.push_back(rgb[i]);
        return word("rgb(" + number(rgb[0]) + "," + number(rgb[1]) + "," + number(rgb[2]) + ")");
    }
    Call& rect(const double* r) {
        if (!r) return word("null");
        for (int i = 0; i < 4; ++i)
            call_.numbers.push_back(r[i]);
        return word("[" + number(r[0]) + "," + number(r[1]) + "," + number(r[2]) + "," +
                    number(r[3]) + "]");
    }
    // Only the pointer is kept, so it may be compared later but used only while its object lives.
    // The text names the kind of object instead of the address, which keeps logs equal from run to
    // run.
    Call& object(const void* o, const char* what) {
        call_.object = o;
        return word(o ? what : "null");
    }
    // The size goes into the text alone. The numbers of an image call therefore start with the
    // argument after the canvas.
    Call& canvas(const Canvas* c) {
        call_.object = c;
        if (!c) return word("null");
        return word("canvas " + number(c->width) + "x" + number(c->height));
    }
    // A null and an empty text both leave the string empty. They differ in the text of the call:
    // null against a pair of quotes.
    Call& text(const char* s) {
        call_.string = s ? s : "";
        return word(s ? "\"" + call_.string + "\"" : "null");
    }
    // The state is copied because the caller may change its own after the call. hasState tells a
    // null argument from a copied state.
    Call& state(const RenderState* s) {
        if (s) {
            call_.hasState = true;
            call_.state = *s;
        }
        return word(s ? "state" : "null");
    }
    // Ends the chain. The record is moved out, so this object must not be used again. Without a
    // driver the record is dropped and the slot answers 1, where a driver gives 0 for a slot
    // number outside the range.
    int to(RecordingDriver* driver) { return driver ? driver->record(std::move(call_)) : 1; }

  private:
    Call& word(const std::string& w) {
        call_.text += " " + w;
        return *this;
    }
    DriverCall call_;
};

// One function template per calling form; the slot number is the template's.
template <int S>
int plainSlot(View*, OutputDevice* d) {
    return Call(S).to(RecordingDriver::of(d));
}
template <int S>
int viewOnlySlot(View* v) {
    // This calling form has no device argument, so the driver is found through the view's current
    // device.
    return Call(S).object(v, "view").to(RecordingDriver::ofView(v));
}
template <int S>
int intSlot(View*, OutputDevice* d, int value) {
    return Call(S).integer(value).to(RecordingDriver::of(d));
}
template <int S>
int doubleSlot(View*, OutputDevice* d, double value) {
    return Call(S).real(value).to(RecordingDriver::of(d));
}
template <int S>
int colourSlot(View*, OutputDevice* d, const std::int32_t* rgb) {
    return Call(S).colour(rgb).to(RecordingDriver::of(d));
}
template <int S>
int pointSlot(View*, OutputDevice* d, const Point* p) {
    return Call(S).point(p).to(RecordingDriver::of(d));
}
template <int S>
int fontSlot(View*, OutputDevice* d, Font* font) {
    return Call(S).object(font, "font").to(RecordingDriver::of(d));
}
int beginPageSlot(View*, OutputDevice* d, double x, double y, double w, double h, RenderState* s) {
    return Call(DRV_BEGIN_PAGE).real(x).real(y).real(w).real(h).state(s).to(RecordingDriver::of(d));
}
int clipSlot(View*, OutputDevice* d, const double* r) {
    return Call(DRV_SET_CLIP).rect(r).to(RecordingDriver::of(d));
}
int paletteSlot(View*, OutputDevice* d, Palette* p) {
    return Call(DRV_SET_PALETTE).object(p, "palette").to(RecordingDriver::of(d));
}
template <int S>
int pointsSlot(View*, OutputDevice* d, const Point* p, int n, RenderState* s) {
    RecordingDriver* driver = RecordingDriver::of(d);
    // Lines and markers share this form but are only recorded; just the instance for DRV_POLYGON
    // paints. It does so whatever answer has been set for the slot.
    if (driver && S == DRV_POLYGON) driver->fillPolygon(p, n, s);
    return Call(S).points(p, n).state(s).to(driver);
}
int textSlot(View*, OutputDevice* d, int a, int b, int c) {
    return Call(DRV_TEXT).integer(a).integer(b).integer(c).to(RecordingDriver::of(d));
}
int restrictedTextSlot(View*, OutputDevice* d, const Point* p, int a, int b, double x, int e,
                       int f) {
    return Call(DRV_RESTRICTED_TEXT)
        .point(p)
        .integer(a)
        .integer(b)
        .real(x)
        .integer(e)
        .integer(f)
        .to(RecordingDriver::of(d));
}
int appendTextSlot(View*, OutputDevice* d, int a, int b) {
    return Call(DRV_APPEND_TEXT).integer(a).integer(b).to(RecordingDriver::of(d));
}
int polygonSetSlot(View*, OutputDevice* d, const Point* p, const int* flags, int n,
                   RenderState* s) {
    // The numbers are the count, then all coordinates, then the flags: for two points 2, x0, y0,
    // x1, y1, f0, f1. With null flags the list ends after the coordinates. Nothing is painted for
    // this slot.
    Call call(DRV_POLYGON_SET);
    call.points(p, n);
    for (int i = 0; flags && i < n; ++i)
        call.integer(flags[i]);
    return call.state(s).to(RecordingDriver::of(d));
}
int rectangleSlot(View*, OutputDevice* d, const Point* a, const Point* b, RenderState* s) {
    return Call(DRV_RECTANGLE).point(a).point(b).state(s).to(RecordingDriver::of(d));
}
int circleSlot(View*, OutputDevice* d, const Point* c, double r, RenderState* s) {
    return Call(DRV_CIRCLE).point(c).real(r).state(s).to(RecordingDriver::of(d));
}
int arc3Slot(View*, OutputDevice* d, const Point* a, const Point* b, const Point* c,
             RenderState* s) {
    return Call(DRV_ARC_3PT).point(a).point(b).point(c).state(s).to(RecordingDriver::of(d));
}
int arc3CloseSlot(View*, OutputDevice* d, const Point* a, const Point* b, const Point* c, int close,
                  RenderState* s) {
    return Call(DRV_ARC_3PT_CLOSE)
        .point(a)
        .point(b)
        .point(c)
        .integer(close)
        .state(s)
        .to(RecordingDriver::of(d));
}
int arcCentreSlot(View*, OutputDevice* d, const Point* c, double sx, double sy, double ex,
                  double ey, double r, RenderState* s) {
    return Call(DRV_ARC_CENTRE)
        .point(c)
        .real(sx)
        .real(sy)
        .real(ex)
        .real(ey)
        .real(r)
        .state(s)
        .to(RecordingDriver::of(d));
}
int arcCentreCloseSlot(View*, OutputDevice* d, const Point* c, double sx, double sy, double ex,
                       double ey, double r, int close, RenderState* s) {
    return Call(DRV_ARC_CENTRE_CLOSE)
        .point(c)
        .real(sx)
        .real(sy)
        .real(ex)
        .real(ey)
        .real(r)
        .integer(close)
        .state(s)
        .to(RecordingDriver::of(d));
}
int ellipseSlot(View*, OutputDevice* d, const Point* c, const Point* a, const Point* b,
                RenderState* s) {
    return Call(DRV_ELLIPSE).point(c).point(a).point(b).state(s).to(RecordingDriver::of(d));
}
int ellipticalArcSlot(View*, OutputDevice* d, const Point* c, const Point* a, const Point* b,
                      double sx, double sy, double ex, double ey, RenderState* s) {
    return Call(DRV_ELLIPTICAL_ARC)
        .point(c)
        .point(a)
        .point(b)
        .real(sx)
        .real(sy)
        .real(ex)
        .real(ey)
        .state(s)
        .to(RecordingDriver::of(d));
}
int ellipticalArcCloseSlot(View*, OutputDevice* d, const Point* c, const Point* a, const Point* b,
                           double sx, double sy, double ex, double ey, int close, RenderState* s) {
    return Call(DRV_ELLIPTICAL_ARC_CLOSE)
        .point(c)
        .point(a)
        .point(b)
        .real(sx)
        .real(sy)
        .real(ex)
        .real(ey)
        .integer(close)
        .state(s)
        .to(RecordingDriver::of(d));
}
int imageSlot(View*, OutputDevice* d, Canvas* image, const Point* p) {
    RecordingDriver* driver = RecordingDriver::of(d);
    // The pixels are copied during the call because the record keeps only the canvas pointer, and
    // the canvas may change or go afterwards. Null arguments are handled in paintImage.
    if (driver) driver->paintImage(image, p);
    return Call(DRV_IMAGE).canvas(image).point(p).to(driver);
}
int imageMappedSlot(View*, OutputDevice* d, Canvas* image, const Point* a, const Point* b,
                    const Point* c) {
    // Recorded only; the framebuffer does not show mapped or stretched images.
    return Call(DRV_IMAGE_MAPPED)
        .canvas(image)
        .point(a)
        .point(b)
        .point(c)
        .to(RecordingDriver::of(d));
}
int imageStretchSlot(View*, OutputDevice* d, Canvas* image, int sx, int sy, int sw, int sh, int dw,
                     int dh, int rotation, int vflip, const double* origin) {
    // The eight integers come first in the numbers, at 0 to 7, and the origin follows at 8 and 9.
    Call call(DRV_IMAGE_STRETCH);
    call.canvas(image).integer(sx).integer(sy).integer(sw).integer(sh).integer(dw).integer(dh);
    call.integer(rotation).integer(vflip);
    if (origin) {
        // The pair of doubles is turned into a point so that it is recorded and printed like the
        // points of other slots.
        Point o{origin[0], origin[1]};
        call.point(&o);
    } else {
        call.point(nullptr);
    }
    return call.to(RecordingDriver::of(d));
}
int deviceTextSlot(View*, OutputDevice* d, int character, const Point* p, double* ax, double* ay,
                   RenderState* s) {
    RecordingDriver* driver = RecordingDriver::of(d);
    // The advances are results for the caller and do not appear in the record. Without a driver,
    // both are left as the caller had them.
    if (driver && ax) *ax = driver->advanceX();
    if (driver && ay) *ay = driver->advanceY();
    return Call(DRV_DEVICE_TEXT).integer(character).point(p).state(s).to(driver);
}
int textBoxSlot(View*, OutputDevice* d, const char* text, const Point* p, RenderState* s) {
    return Call(DRV_TEXT_BOX).text(text).point(p).state(s).to(RecordingDriver::of(d));
}
int orientationSlot(View*, OutputDevice* d, const Point* up, const Point* base) {
    return Call(DRV_CHAR_ORIENTATION).point(up).point(base).to(RecordingDriver::of(d));
}
int alignmentSlot(View*, OutputDevice* d, int h, int v, double a, double b) {
    return Call(DRV_TEXT_ALIGNMENT)
        .integer(h)
        .integer(v)
        .real(a)
        .real(b)
        .to(RecordingDriver::of(d));
}
int patternSizeSlot(View*, OutputDevice* d, const Point* a, const Point* b) {
    return Call(DRV_PATTERN_SIZE).point(a).point(b).to(RecordingDriver::of(d));
}
int stringSlot(View*, OutputDevice* d, TextBlock* block) {
    return Call(DRV_STRING).object(block, "block").to(RecordingDriver::of(d));
}
int pointStateSlot(View*, OutputDevice* d, const Point* p, RenderState* s) {
    return Call(DRV_POINT).point(p).state(s).to(RecordingDriver::of(d));
}

// One row ties a slot number to its printed name and its function, the latter in the common
// pointer type of the driver table.
struct SlotEntry {
    int slot;
    const char* name;
    DriverFn function;
};

// The parameter has the exact function type that the slot declares, so a function with the wrong
// arguments does not compile. The cast drops that type, because the table holds a single pointer
// type, and a caller must convert it back to the slot's own type.
template <int S>
SlotEntry entry(const char* name, typename DrvSlotType<S>::Fn function) {
    return SlotEntry{S, name, reinterpret_cast<DriverFn>(function)};
}

// Where the function is a template, its slot number stands twice in the row and both must agree;
// otherwise the call would be recorded under another slot. A slot without a row is skipped by fill
// and named "?". The order here is the order of allSlots.
const SlotEntry kSlots[] = {
    entry<DRV_RESET>("RESET", plainSlot<DRV_RESET>),
    entry<DRV_BEGIN_PAGE>("BEGIN_PAGE", beginPageSlot),
    entry<DRV_END_PAGE>("END_PAGE", plainSlot<DRV_END_PAGE>),
    entry<DRV_SET_CLIP>("SET_CLIP", clipSlot),
    entry<DRV_SET_PALETTE>("SET_PALETTE", paletteSlot),
    entry<DRV_MARK_CIRCLE>("MARK_CIRCLE", pointSlot<DRV_MARK_CIRCLE>),
    entry<DRV_MARK_SQUARE>("MARK_SQUARE", pointSlot<DRV_MARK_SQUARE>),
    entry<DRV_BEGIN_OVERLAYS>("BEGIN_OVERLAYS", viewOnlySlot<DRV_BEGIN_OVERLAYS>),
    entry<DRV_END_OVERLAYS>("END_OVERLAYS", plainSlot<DRV_END_OVERLAYS>),
    entry<DRV_SET_XOR>("SET_XOR", intSlot<DRV_SET_XOR>),
    entry<DRV_POLYLINE>("POLYLINE", pointsSlot<DRV_POLYLINE>),
    entry<DRV_DISJOINT_POLYLINE>("DISJOINT_POLYLINE", pointsSlot<DRV_DISJOINT_POLYLINE>),
    entry<DRV_POLYMARKER>("POLYMARKER", pointsSlot<DRV_POLYMARKER>),
    entry<DRV_TEXT>("TEXT", textSlot),
    entry<DRV_RESTRICTED_TEXT>("RESTRICTED_TEXT", restrictedTextSlot),
    entry<DRV_APPEND_TEXT>("APPEND_TEXT", appendTextSlot),
    entry<DRV_POLYGON>("POLYGON", pointsSlot<DRV_POLYGON>),
    entry<DRV_POLYGON_SET>("POLYGON_SET", polygonSetSlot),
    entry<DRV_RECTANGLE>("RECTANGLE", rectangleSlot),
    entry<DRV_CIRCLE>("CIRCLE", circleSlot),
    entry<DRV_ARC_3PT>("ARC_3PT", arc3Slot),
    entry<DRV_ARC_3PT_CLOSE>("ARC_3PT_CLOSE", arc3CloseSlot),
    entry<DRV_ARC_CENTRE>("ARC_CENTRE", arcCentreSlot),
    entry<DRV_ARC_CENTRE_CLOSE>("ARC_CENTRE_CLOSE", arcCentreCloseSlot),
    entry<DRV_ELLIPSE>("ELLIPSE", ellipseSlot),
    entry<DRV_ELLIPTICAL_ARC>("ELLIPTICAL_ARC", ellipticalArcSlot),
    entry<DRV_ELLIPTICAL_ARC_CLOSE>("ELLIPTICAL_ARC_CLOSE", ellipticalArcCloseSlot),
    entry<DRV_IMAGE>("IMAGE", imageSlot),
    entry<DRV_IMAGE_MAPPED>("IMAGE_MAPPED", imageMappedSlot),
    entry<DRV_IMAGE_STRETCH>("IMAGE_STRETCH", imageStretchSlot),
    entry<DRV_DEVICE_TEXT>("DEVICE_TEXT", deviceTextSlot),
    entry<DRV_TEXT_BOX>("TEXT_BOX", textBoxSlot),
    entry<DRV_BEGIN_VIEW>("BEGIN_VIEW", plainSlot<DRV_BEGIN_VIEW>),
    entry<DRV_END_VIEW>("END_VIEW", plainSlot<DRV_END_VIEW>),
    entry<DRV_LINE_TYPE>("LINE_TYPE", intSlot<DRV_LINE_TYPE>),
    entry<DRV_LINE_WIDTH>("LINE_WIDTH", doubleSlot<DRV_LINE_WIDTH>),
    entry<DRV_LINE_COLOUR>("LINE_COLOUR", colourSlot<DRV_LINE_COLOUR>),
    entry<DRV_MARKER_TYPE>("MARKER_TYPE", intSlot<DRV_MARKER_TYPE>),
    entry<DRV_MARKER_SIZE>("MARKER_SIZE", doubleSlot<DRV_MARKER_SIZE>),
    entry<DRV_MARKER_COLOUR>("MARKER_COLOUR", colourSlot<DRV_MARKER_COLOUR>),
    entry<DRV_TEXT_FONT>("TEXT_FONT", fontSlot<DRV_TEXT_FONT>),
    entry<DRV_CHAR_EXPANSION>("CHAR_EXPANSION", doubleSlot<DRV_CHAR_EXPANSION>),
    entry<DRV_CHAR_SPACING>("CHAR_SPACING", doubleSlot<DRV_CHAR_SPACING>),
    entry<DRV_TEXT_COLOUR>("TEXT_COLOUR", colourSlot<DRV_TEXT_COLOUR>),
    entry<DRV_CHAR_HEIGHT>("CHAR_HEIGHT", doubleSlot<DRV_CHAR_HEIGHT>),
    entry<DRV_CHAR_ORIENTATION>("CHAR_ORIENTATION", orientationSlot),
    entry<DRV_TEXT_PATH>("TEXT_PATH", intSlot<DRV_TEXT_PATH>),
    entry<DRV_TEXT_ALIGNMENT>("TEXT_ALIGNMENT", alignmentSlot),
    entry<DRV_INTERIOR_STYLE>("INTERIOR_STYLE", intSlot<DRV_INTERIOR_STYLE>),
    entry<DRV_FILL_COLOUR>("FILL_COLOUR", colourSlot<DRV_FILL_COLOUR>),
    entry<DRV_HATCH_INDEX>("HATCH_INDEX", intSlot<DRV_HATCH_INDEX>),
    entry<DRV_PATTERN_INDEX>("PATTERN_INDEX", intSlot<DRV_PATTERN_INDEX>),
    entry<DRV_EDGE_TYPE>("EDGE_TYPE", intSlot<DRV_EDGE_TYPE>),
    entry<DRV_EDGE_WIDTH>("EDGE_WIDTH", doubleSlot<DRV_EDGE_WIDTH>),
    entry<DRV_EDGE_COLOUR>("EDGE_COLOUR", colourSlot<DRV_EDGE_COLOUR>),
    entry<DRV_EDGE_VISIBILITY>("EDGE_VISIBILITY", intSlot<DRV_EDGE_VISIBILITY>),
    entry<DRV_PATTERN_SIZE>("PATTERN_SIZE", patternSizeSlot),
    entry<DRV_TRANSPARENCY>("TRANSPARENCY", intSlot<DRV_TRANSPARENCY>),
    entry<DRV_AUXILIARY_COLOUR>("AUXILIARY_COLOUR", colourSlot<DRV_AUXILIARY_COLOUR>),
    entry<DRV_LINE_MODE>("LINE_MODE", intSlot<DRV_LINE_MODE>),
    entry<DRV_STRING>("STRING", stringSlot),
    entry<DRV_POINT>("POINT", pointStateSlot),
    entry<DRV_PREPARE_FONT>("PREPARE_FONT", fontSlot<DRV_PREPARE_FONT>),
};

// Searches from the start, so the first row for a slot counts. Null means that the table has no
// row for it.
const SlotEntry* find(int slot) {
    for (const SlotEntry& e : kSlots)
        if (e.slot == slot) return &e;
    return nullptr;
}

// Limits each component before it is shifted, so that a value out of range cannot spill into its
// neighbour: (300, -5, 16) gives 0xFF0010.
std::uint32_t pack(const std::int32_t* rgb) {
    auto c = [](std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
}

// The colour of one image pixel by the canvas's depth and polarity.
std::uint32_t imagePixel(const Canvas* image, int x, int y) {
    std::int32_t rgb[3] = {0, 0, 0};
    switch (canvas_GetDepth(image)) {
        case 32:
            canvas_GetRgb32(image, x, y, rgb);
            return pack(rgb);
        case 8: {
            // With grey polarity the value is the grey itself, so 127 gives 0x7F7F7F. With other
            // polarities it is an index into the colour table of the canvas's palette.
            int value = canvas_GetPixel(image, x, y);
            if (canvas_GetPolarity(image) == CANVAS_POL_GREY) {
                const std::int32_t grey[3] = {value, value, value};
                return pack(grey);
            }
            clr_GetColor(clr_GetTable(canvas_GetPalette(image)), value, rgb);
            return pack(rgb);
        }
        case 1: {
            bool set = canvas_GetPixel(image, x, y) != 0;
            // A set bit is white only with CANVAS_POL_WHITE; with other polarities it is black and
            // a clear bit is white.
            bool white = canvas_GetPolarity(image) == CANVAS_POL_WHITE ? set : !set;
            return white ? 0xFFFFFF : 0x000000;
        }
        default:
            // Other depths come out black instead of failing the test.
            return 0;
    }
}

}  // namespace

RecordingDriver::RecordingDriver() : magic_(kMagic), table_(dev_CreateDriverTable()) {}

RecordingDriver::~RecordingDriver() {
    magic_ = 0;
    // The table belongs to this object, so nothing may call through it once the driver is gone.
    dev_DestroyDriverTable(table_);
}

RecordingDriver& RecordingDriver::fill(std::initializer_list<int> slots) {
    // The list is turned into a vector to reach the other overload; passed on as it is, it would
    // call this function again without end.
    return fill(std::vector<int>(slots));
}

// Adds to what the table already holds, and slots filled earlier stay. Numbers without a row in
// kSlots are passed over silently.
RecordingDriver& RecordingDriver::fill(const std::vector<int>& slots) {
    for (int slot : slots)
        if (const SlotEntry* e = find(slot)) dev_SetDriverSlot(table_, e->function, slot);
    return *this;
}

RecordingDriver& RecordingDriver::fillAll() {
    return fill(allSlots());
}

// Puts a null function into the slot, for a test of a driver that lacks it. Called after fillAll,
// it removes a single slot, since the calls take effect in order.
RecordingDriver& RecordingDriver::empty(int slot) {
    dev_SetDriverSlot(table_, nullptr, slot);
    return *this;
}

// Changes only what the slot returns; the call is recorded all the same. A number outside the
// range is ignored, and record checks the same bounds before it reads the array.
RecordingDriver& RecordingDriver::answer(int slot, int value) {
    if (slot >= 0 && slot < DRV_SLOT_COUNT) answers_[slot] = value;
    return *this;
}

RecordingDriver& RecordingDriver::deviceTextAdvance(double x, double y) {
    advanceX_ = x;
    advanceY_ = y;
    return *this;
}

// Starts afresh: each call discards what was painted before. A negative size counts as 0 and
// leaves the framebuffer empty, which also turns painting off. The width is widened before the
// multiplication so that the product is not formed in int.
RecordingDriver& RecordingDriver::keepFramebuffer(int width, int height, std::uint32_t background) {
    fbWidth_ = std::max(width, 0);
    fbHeight_ = std::max(height, 0);
    framebuffer_.assign(static_cast<std::size_t>(fbWidth_) * fbHeight_, background);
    return *this;
}

// The driver object itself is the context that of() gets back from a device, so it has to stay at
// the same address while it is registered.
int RecordingDriver::registerOn(View* view) {
    return dev_Register(view, table_, this);
}

// Returns copies in the order of the calls, so they stay valid when further calls are recorded.
std::vector<DriverCall> RecordingDriver::callsTo(int slot) const {
    std::vector<DriverCall> out;
    for (const DriverCall& c : calls_)
        if (c.slot == slot) out.push_back(c);
    return out;
}

int RecordingDriver::count(int slot) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const DriverCall& c) { return c.slot == slot; }));
}

std::vector<int> RecordingDriver::slotSequence() const {
    std::vector<int> out;
    for (const DriverCall& c : calls_)
        out.push_back(c.slot);
    return out;
}

// One line for each call, oldest first, each ending in a newline. A circle of radius 2 at (5,5)
// with a state reads "CIRCLE (5,5) 2 state".
std::string RecordingDriver::log() const {
    std::ostringstream out;
    for (const DriverCall& c : calls_)
        out << c.text << '\n';
    return out.str();
}

std::uint32_t RecordingDriver::pixel(int x, int y) const {
    // Outside the framebuffer, or without one, the result is 0, which is also black. A test for
    // black should therefore make sure that its position is inside.
    if (x < 0 || y < 0 || x >= fbWidth_ || y >= fbHeight_) return 0;
    return framebuffer_[static_cast<std::size_t>(y) * fbWidth_ + x];
}

const char* RecordingDriver::slotName(int slot) {
    const SlotEntry* e = find(slot);
    // Never null, so the constructor of Call can store the result as a string for an unknown slot
    // too.
    return e ? e->name : "?";
}

std::vector<int> RecordingDriver::allSlots() {
    std::vector<int> out;
    for (const SlotEntry& e : kSlots)
        out.push_back(e.slot);
    return out;
}

RecordingDriver* RecordingDriver::of(OutputDevice* device) {
    auto* driver = static_cast<RecordingDriver*>(dev_GetDriverContext(device));
    // The context is an untyped pointer, and the mark tells whether it is one of these drivers.
    // With no context or another mark the result is null, and the slot function then answers
    // without recording.
    return driver && driver->magic_ == kMagic ? driver : nullptr;
}

RecordingDriver* RecordingDriver::ofView(View* view) {
    return of(view_GetCurrentDevice(view));
}

// A number that is not finite fails the running test but does not end it, so the call is still
// recorded and answered.
int RecordingDriver::record(DriverCall call) {
    // Device coordinates, sizes and vectors reach a driver finite, whatever the picture held.
    for (double v : call.numbers)
        if (!std::isfinite(v)) ADD_FAILURE() << "non-finite number in " << call.text;
    int slot = call.slot;
    calls_.push_back(std::move(call));
    // The answer is read when the call arrives, so a later change by answer affects only the calls
    // that follow.
    return slot >= 0 && slot < DRV_SLOT_COUNT ? answers_[slot] : 0;
}

void RecordingDriver::paintImage(const Canvas* image, const Point* destination) {
    if (framebuffer_.empty() || !image || !destination) return;
    // The conversion cuts towards zero: 2.9 becomes 2, and -0.5 becomes 0.
    int x0 = static_cast<int>(destination->x), y0 = static_cast<int>(destination->y);
    for (int y = 0; y < canvas_GetHeight(image); ++y) {
        for (int x = 0; x < canvas_GetWidth(image); ++x) {
            int fx = x0 + x, fy = y0 + y;
            // Each pixel is clipped by itself, so an image partly outside still shows the rest.
            // Placed at x = -2, its column 2 lands in column 0.
            if (fx < 0 || fy < 0 || fx >= fbWidth_ || fy >= fbHeight_) continue;
            framebuffer_[static_cast<std::size_t>(fy) * fbWidth_ + fx] = imagePixel(image, x, y);
        }
    }
}

// Even-odd fill of the pixels whose centres lie inside.
void RecordingDriver::fillPolygon(const Point* points, int n, const RenderState* state) {
    if (framebuffer_.empty() || !points || n < 3 || !state) return;
    // These two interior styles leave the framebuffer untouched. Every other style is painted as a
    // solid area in the fill colour, so a hatch or pattern does not show here.
    if (state->interiorStyle == 0 || state->interiorStyle == 4) return;
    std::uint32_t colour = pack(state->fillColour);
    for (int y = 0; y < fbHeight_; ++y) {
        double cy = y + 0.5;
        std::vector<double> crossings;
        for (int i = 0; i < n; ++i) {
            const Point& a = points[i];
            // The remainder joins the last point to the first, so the caller need not repeat the
            // first point.
            const Point& b = points[(i + 1) % n];
            // An edge counts only if exactly one of its ends lies at or above the line through the
            // pixel centres. This skips horizontal edges, so the division below is never by zero,
            // and a corner exactly on the line is not counted twice where the outline passes
            // through it.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            // Interpolates x along the edge: from (0,0) to (4,4), the line at 1.5 is crossed at x
            // = 1.5.
            crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        // The edges come in outline order, but the pairs below need the crossings from left to
        // right.
        std::sort(crossings.begin(), crossings.end());
        // A closed outline is crossed an even number of times. The inside lies between crossings 0
        // and 1, then 2 and 3, and the gap between two pairs stays unpainted.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            for (int x = 0; x < fbWidth_; ++x) {
                double cx = x + 0.5;
                // The left crossing is included and the right one is not, so two polygons with a
                // common edge do not both paint a centre lying on it. Crossings at 2 and 5 paint
                // columns 2, 3 and 4, whose centres are 2.5, 3.5 and 4.5.
                if (cx >= crossings[i] && cx < crossings[i + 1])
                    framebuffer_[static_cast<std::size_t>(y) * fbWidth_ + x] = colour;
            }
        }
    }
}

}  // namespace qvtest
