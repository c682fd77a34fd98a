// The playback of enhanced metafiles. Records are in the logical units of the metafile's own
// page (its map mode, window, viewport and the scale and offset of its world transform) on the
// reference device its header describes; playback maps the header's frame on that device to the
// output rectangle, and sets the playback DC's mapping to the whole chain, so every drawing call
// lands in place with pens and fonts scaled alike. Records are read only within their own size.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/win32/gdi_metafile.h"
#include "platform/win32/gdi_raster.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// A world transform: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Xform {
    // The defaults make the identity, so a fresh page and MWT_IDENTITY leave logical coordinates
    // as they are.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

// `first` applied before `then`.
Xform compose(const Xform& first, const Xform& then) {
    // This is the matrix product for row vectors, so the order of the arguments matters. Doubling
    // and then adding 10 takes 3 to 16, while adding 10 and then doubling takes it to 26.
    return {first.m11 * then.m11 + first.m12 * then.m21,
            first.m11 * then.m12 + first.m12 * then.m22,
            first.m21 * then.m11 + first.m22 * then.m21,
            first.m21 * then.m12 + first.m22 * then.m22,
            first.dx * then.m11 + first.dy * then.m21 + then.dx,
            first.dx * then.m12 + first.dy * then.m22 + then.dy};
}

// The metafile's page on its reference device.
struct Page {
    int mapMode = MM_TEXT;
    // Apply divides by windowExt, which is why SetExtent and ScaleExtent refuse an extent of zero.
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    Xform world;
};

// The style word also carries end cap, join and type bits, which the mask strips. Styles above
// PS_INSIDEFRAME, such as user-defined dashes, are drawn solid.
int penStyle(std::uint32_t style) {
    int s = static_cast<int>(style & PS_STYLE_MASK);
    return s <= PS_INSIDEFRAME ? s : PS_SOLID;
}

// A path holds at most this many points; the rest of a longer one is left out.
constexpr size_t kMaxPathPoints = size_t(1) << 18;

// Points are in logical units. The closing edge is not stored as a point; DrawPath adds the first
// point again when it strokes a closed figure.
struct Figure {
    std::vector<POINT> points;
    bool closed = false;
};

// Plays one record at a time onto the DC. Begin has to run before the first Record, since it sets
// the scale and offset that Apply and ToOutput use. Page records change page_ and then call Apply,
// which turns the whole chain into the DC's own mapping, while drawing records pass their logical
// coordinates straight to GDI calls. The player holds references to the object table and the save
// stack, so both must outlive it.
class EmfPlayer {
  public:
    EmfPlayer(HDC hdc, GdiDC* dc, MetaObjects& objects, MetaSaves& saves)
        : hdc_(hdc), dc_(dc), objects_(objects), saves_(saves) {}

    // Reads the reference device and the frame from the header, and the output rectangle in
    // device pixels from the DC's mapping before playback.
    void Begin(const MetaBytes& header, const RECT& rect) {
        // Offsets count from the start of the header record: device size in pixels at 72 and 76,
        // the same size in millimetres at 80 and 84.
        deviceW_ = header.I32(72);
        deviceH_ = header.I32(76);
        mmW_ = header.I32(80);
        mmH_ = header.I32(84);
        // All four values are divisors later on. One bad value replaces the whole set, so that
        // pixels and millimetres keep describing the same device.
        if (deviceW_ <= 0 || deviceH_ <= 0 || mmW_ <= 0 || mmH_ <= 0) {
            deviceW_ = kScreenWidth;
            deviceH_ = kScreenHeight;
            mmW_ = kScreenWidthMM;
            mmH_ = kScreenHeightMM;
        }
        // The frame is in hundredths of a millimetre; without one the bounds (device pixels).
        double left = header.I32(24) * double(deviceW_) / (mmW_ * 100.0);
        // A frame edge at 10000 (100 mm) on a device 1000 pixels and 200 mm across lands on pixel
        // 10000 * 1000 / 20000 = 500.
        double top = header.I32(28) * double(deviceH_) / (mmH_ * 100.0);
        double right = header.I32(32) * double(deviceW_) / (mmW_ * 100.0);
        double bottom = header.I32(36) * double(deviceH_) / (mmH_ * 100.0);
        // An empty span on either axis discards the frame on both, so the two axes come from the
        // same rectangle.
        if (right == left || bottom == top) {
            left = header.I32(8);
            top = header.I32(12);
            right = header.I32(16);
            bottom = header.I32(20);
        }
        // These two conversions must come before Apply, which overwrites the DC mapping they
        // depend on.
        POINT a = gdi_ToDevice(dc_, rect.left, rect.top);
        POINT b = gdi_ToDevice(dc_, rect.right, rect.bottom);
        frameX_ = left;
        frameY_ = top;
        outX_ = a.x;
        outY_ = a.y;
        // The scale is output pixels per reference pixel: a frame 500 wide drawn into 250 pixels
        // gives 0.5. It is negative when the output rectangle runs backwards, which mirrors the
        // picture. The bounds can be empty too, and then 1 avoids a division by zero.
        scaleX_ = right != left ? (b.x - a.x) / (right - left) : 1;
        scaleY_ = bottom != top ? (b.y - a.y) / (bottom - top) : 1;
        Apply();
    }

    void Record(unsigned type, const MetaBytes& r);

  private:
    // Device = a x + b along each axis for the page's logical x (or y).
    void Apply() {
        // Folds world transform, window, viewport, frame and output rectangle into one factor and
        // one offset per axis. In MM_TEXT with frameX_ 100, scaleX_ 0.5 and outX_ 10, a is 0.5 and
        // b is (0 - 100) * 0.5 + 10 = -40, so logical x 300 lands on pixel 110.
        const Page& p = page_;
        const double kx = double(p.viewportExt.cx) / p.windowExt.cx;
        const double ky = double(p.viewportExt.cy) / p.windowExt.cy;
        // Just the diagonal terms are used, because a window and viewport pair can't express
        // rotation or shear.
        double ax = p.world.m11 * kx * scaleX_;
        double ay = p.world.m22 * ky * scaleY_;
        // The world offset is in page units, so it joins the window origin before the scaling by
        // kx; the viewport origin and the frame are in reference pixels and come after it.
        double bx =
            ((p.world.dx - p.windowOrg.x) * kx + p.viewportOrg.x - frameX_) * scaleX_ + outX_;
        double by =
            ((p.world.dy - p.windowOrg.y) * ky + p.viewportOrg.y - frameY_) * scaleY_ + outY_;
        // A result that is infinite or not a number can't be turned into integers, so the DC keeps
        // the mapping it had.
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
            return;
        // Writes the factor as a fraction of two integers, viewport over window, with as many
        // digits as fit under 2^30. For 0.5 that is 2^29 over 2^30; for 3 the window is floor(2^30
        // / 3) = 357913941 and the viewport 1073741823.
        auto ratio = [](double a, LONG* window, LONG* viewport) {
            constexpr double kRange = double(1 << 30);
            a = std::clamp(a, -kRange, kRange);
            double w = std::fabs(a) >= 1 ? std::floor(kRange / std::fabs(a)) : kRange;
            long long v = std::llround(a * w);
            // A viewport extent of zero would collapse the axis, so a tiny factor becomes the
            // smallest step that keeps its sign.
            if (v == 0) v = a < 0 ? -1 : 1;
            *window = static_cast<LONG>(std::max(w, 1.0));
            *viewport = static_cast<LONG>(v);
        };
        GdiDCState& s = dc_->s;
        // MM_ANISOTROPIC takes both extents as they are given, independently on each axis. The
        // page's own map mode stays in page_ and is not passed to the DC.
        s.mapMode = MM_ANISOTROPIC;
        // The window origin is already folded into bx and by, so here it must be zero or it would
        // count twice.
        s.windowOrg = {0, 0};
        ratio(ax, &s.windowExt.cx, &s.viewportExt.cx);
        ratio(ay, &s.windowExt.cy, &s.viewportExt.cy);
        // The offsets are clamped while still doubles, since converting an out-of-range value to
        // an integer is undefined.
        constexpr double kLimit = kRasterLimit;
        s.viewportOrg = {static_cast<LONG>(std::llround(std::clamp(bx, -kLimit, kLimit))),
                         static_cast<LONG>(std::llround(std::clamp(by, -kLimit, kLimit)))};
    }

    // Reference-device pixels to output device pixels (brush origins, clip regions).
    POINT ToOutput(double x, double y) const {
        // Uses the same frame, scale and output origin as Apply, but leaves page_ out, because the
        // input is already past the page's mapping.
        constexpr double kLimit = kRasterLimit;
        return {static_cast<LONG>(
                    std::llround(std::clamp((x - frameX_) * scaleX_ + outX_, -kLimit, kLimit))),
                static_cast<LONG>(
                    std::llround(std::clamp((y - frameY_) * scaleY_ + outY_, -kLimit, kLimit)))};
    }

    // The page's own isotropic rule on the reference device.
    void AdjustIsotropic() {
        // Makes one logical unit equally long on both axes by shrinking the viewport extent of the
        // axis with the longer unit. With 0.25 mm pixels, a 100 by 100 window and a 400 by 200
        // viewport, the units are 1 mm and 0.5 mm, so the viewport width becomes 0.5 / 0.25 * 100
        // = 200.
        Page& p = page_;
        if (p.mapMode != MM_ISOTROPIC) return;
        // Millimetres per pixel are taken for each axis, because the pixels of the reference
        // device need not be square.
        const double mmX = double(mmW_) / deviceW_, mmY = double(mmH_) / deviceH_;
        const double ux = std::fabs(double(p.viewportExt.cx) / p.windowExt.cx) * mmX;
        const double uy = std::fabs(double(p.viewportExt.cy) / p.windowExt.cy) * mmY;
        // Keeps the rounded extent within LONG before the conversion.
        auto fit = [](double v) {
            return static_cast<LONG>(std::clamp(v, -2147483647.0, 2147483647.0));
        };
        if (ux > uy) {
            double cx = std::round(uy / mmX * std::fabs(double(p.windowExt.cx)));
            // The old sign is kept, so an axis that runs backwards still does so after the fit.
            p.viewportExt.cx = fit(p.viewportExt.cx < 0 ? -cx : cx);
        } else if (uy > ux) {
            double cy = std::round(ux / mmY * std::fabs(double(p.windowExt.cy)));
            p.viewportExt.cy = fit(p.viewportExt.cy < 0 ? -cy : cy);
        }
        // Rounding can bring a small extent down to 0, which would flatten that axis.
        if (p.viewportExt.cx == 0) p.viewportExt.cx = 1;
        if (p.viewportExt.cy == 0) p.viewportExt.cy = 1;
    }

    void PageMapMode(int mode) {
        Page& p = page_;
        // An unknown mode leaves the page untouched. The origins are not reset by any mode change.
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
        if (mode == MM_TEXT) {
            p.windowExt = {1, 1};
            p.viewportExt = {1, 1};
        } else if (mode != MM_ANISOTROPIC && !(mode == MM_ISOTROPIC && p.mapMode == mode)) {
            // This branch covers the metric, English and twips modes, and the switch into
            // MM_ISOTROPIC. MM_ANISOTROPIC keeps the extents of the mode before it, and choosing
            // MM_ISOTROPIC again keeps its own. The default of 10 units per millimetre serves
            // MM_LOMETRIC and MM_ISOTROPIC.
            double perMM = 10;
            switch (mode) {
                case MM_HIMETRIC:
                    perMM = 100;
                    break;
                case MM_LOENGLISH:
                    // An inch is 25.4 mm, so hundredths of an inch come to 100 / 25.4 units per
                    // millimetre.
                    perMM = 100 / 25.4;
                    break;
                case MM_HIENGLISH:
                    perMM = 1000 / 25.4;
                    break;
                case MM_TWIPS:
                    perMM = 1440 / 25.4;
                    break;
                default:
                    break;
            }
            // The window spans the whole device in the mode's units and the viewport spans it in
            // pixels. A device 320 mm and 1280 pixels wide in MM_LOMETRIC gives 3200 units over
            // 1280 pixels, or 0.4 pixels a unit.
            p.windowExt = {static_cast<LONG>(std::lround(mmW_ * perMM)),
                           static_cast<LONG>(std::lround(mmH_ * perMM))};
            // The negative height makes y grow upwards, as these modes require.
            p.viewportExt = {deviceW_, -deviceH_};
        }
        // The mode has to be stored first, since AdjustIsotropic tests it.
        p.mapMode = mode;
        AdjustIsotropic();
        Apply();
    }

    // In the other modes the extents follow from the mode itself, so records that set or scale
    // them have no effect.
    bool Scalable() const {
        return page_.mapMode == MM_ISOTROPIC || page_.mapMode == MM_ANISOTROPIC;
    }

    void SetExtent(SIZE* extent, int x, int y) {
        // The extent pointer refers to a member of page_, so the two calls at the end already work
        // with the new value. A zero on one axis rejects both.
        if (!Scalable() || x == 0 || y == 0) return;
        *extent = {x, y};
        AdjustIsotropic();
        Apply();
    }

    void ScaleExtent(SIZE* extent, int xNum, int xDenom, int yNum, int yDenom) {
        if (!Scalable() || xDenom == 0 || yDenom == 0) return;
        // The product is formed in 64 bits and the quotient truncates towards zero: 100 scaled by
        // 3/2 gives 150, and 1 scaled by 1/2 gives 0.
        long long cx = static_cast<long long>(extent->cx) * xNum / xDenom;
        long long cy = static_cast<long long>(extent->cy) * yNum / yDenom;
        // A result that is zero or does not fit a LONG on either axis leaves both extents as they
        // were, so the page is not half changed.
        if (cx == 0 || cy == 0 || cx != static_cast<LONG>(cx) || cy != static_cast<LONG>(cy))
            return;
        *extent = {static_cast<LONG>(cx), static_cast<LONG>(cy)};
        AdjustIsotropic();
        Apply();
    }

    // Only the scale and offset of a world transform move the picture; rotation and shear are
    // not drawn.
    void WorldTransform(const MetaBytes& r, unsigned mode) {
        // The six floats lie in the record in the order of the fields of Xform.
        const Xform xf = {r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
        // One bad element rejects the whole transform; once multiplied in, it would spoil the
        // later products as well.
        for (double v : {xf.m11, xf.m12, xf.m21, xf.m22, xf.dx, xf.dy})
            if (!std::isfinite(v)) return;
        switch (mode) {
            case 0:  // set
                page_.world = xf;
                break;
            case MWT_IDENTITY:
                page_.world = Xform{};
                break;
            case MWT_LEFTMULTIPLY:
                // The record's transform acts before the current one here, and after it for
                // MWT_RIGHTMULTIPLY. With a current offset of 10 and a record that doubles, x = 3
                // goes to 16 on the left and 26 on the right.
                page_.world = compose(xf, page_.world);
                break;
            case MWT_RIGHTMULTIPLY:
                page_.world = compose(page_.world, xf);
                break;
            default:
                return;
        }
        // The full matrix stays in page_.world even though Apply reads just its diagonal and
        // offsets. Two quarter turns therefore still multiply to m11 = m22 = -1, a half turn that
        // can be drawn.
        Apply();
    }

    // Point arrays: 32-bit (POINTL) or 16-bit (POINTS) pairs.
    static std::vector<POINT> Points(const MetaBytes& r, size_t at, size_t count, bool small) {
        // The caller must have checked that count points fit in the record, since this allocates
        // and reads that many. A pair takes 4 bytes in the small form and 8 in the other.
        std::vector<POINT> out(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = small ? POINT{r.I16(at + 4 * i), r.I16(at + 4 * i + 2)}
                           : POINT{r.I32(at + 8 * i), r.I32(at + 8 * i + 4)};
        return out;
    }

    // The points of a poly record (bounds, count, points), or none when they do not fit.
    static bool PolyPoints(const MetaBytes& r, bool small, std::vector<POINT>* out) {
        // The count is widened to 64 bits so that the size can't wrap: 0x20000000 points of 8
        // bytes would come to 0 in 32 bits and pass the check.
        const std::uint64_t count = r.U32(24);
        // Checking before Points allocates also bounds the memory by the size of the record.
        if (!r.Has(28, count * (small ? 4 : 8))) return false;
        *out = Points(r, 28, size_t(count), small);
        return true;
    }

    void Poly(unsigned kind, const MetaBytes& r, bool small) {
        std::vector<POINT> pts;
        if (!PolyPoints(r, small, &pts) || pts.empty()) return;
        const int n = static_cast<int>(std::min<size_t>(pts.size(), INT32_MAX));
        // Inside a path nothing is drawn. The points go into figures, to be drawn later by
        // DrawPath.
        if (inPath_) {
            switch (kind) {
                case EMR_POLYGON:
                case EMR_POLYLINE:
                    // Shapes with their own first point open a new figure; the kinds ending in TO
                    // carry on from the current one through EnsureFigure.
                    StartFigure(pts[0]);
                    AddPoints(pts.begin() + 1, pts.end());
                    if (kind == EMR_POLYGON) current().closed = true;
                    break;
                case EMR_POLYBEZIER:
                    StartFigure(pts[0]);
                    // The first point is the start of the curve, so the control points begin at
                    // the second.
                    AddBeziers(pts.data() + 1, pts.size() - 1);
                    break;
                case EMR_POLYLINETO:
                    EnsureFigure();
                    AddPoints(pts.begin(), pts.end());
                    break;
                case EMR_POLYBEZIERTO:
                    EnsureFigure();
                    AddBeziers(pts.data(), pts.size());
                    break;
            }
            // The DC's current position is moved although nothing is drawn, because EnsureFigure
            // starts a figure there.
            if (kind == EMR_POLYLINETO || kind == EMR_POLYBEZIERTO || kind == EMR_POLYBEZIER)
                MoveToEx(hdc_, pts.back().x, pts.back().y, nullptr);
            return;
        }
        switch (kind) {
            case EMR_POLYGON:
                Polygon(hdc_, pts.data(), n);
                break;
            case EMR_POLYLINE:
                Polyline(hdc_, pts.data(), n);
                break;
            case EMR_POLYBEZIER:
            case EMR_POLYBEZIERTO:
            case EMR_POLYLINETO: {
                const bool to = kind != EMR_POLYBEZIER;
                // These three kinds share PolyDraw, with one type byte for each point. For the TO
                // kinds every point gets the same type, and drawing starts at the current
                // position.
                const BYTE step = kind == EMR_POLYLINETO ? PT_LINETO : PT_BEZIERTO;
                std::vector<BYTE> types(pts.size(), step);
                POINT start{};
                GetCurrentPositionEx(hdc_, &start);
                if (!to) {
                    types[0] = PT_MOVETO;
                    // A Bezier run needs one start point plus three for each curve: 7 points make
                    // two curves, while 6 leave a remainder of 2 and nothing is drawn.
                    if ((pts.size() - 1) % 3 != 0) return;
                }
                PolyDraw(hdc_, pts.data(), types.data(), n);
                // PolyDraw moves the current position, but a plain EMR_POLYBEZIER has to leave it
                // alone, so the one read beforehand is put back.
                if (!to) MoveToEx(hdc_, start.x, start.y, nullptr);
                break;
            }
        }
    }

    void PolyPoly(bool closed, const MetaBytes& r, bool small) {
        // The record holds the number of polygons, the total of points, one 32-bit count for each
        // polygon and then all the points in one run.
        const std::uint64_t polys = r.U32(24), total = r.U32(28);
        if (polys == 0 || !r.Has(32, polys * 4)) return;
        // With 3 polygons the points begin at 32 + 12 = 44.
        const size_t at = 32 + size_t(polys) * 4;
        if (!r.Has(at, total * (small ? 4 : 8))) return;
        std::vector<INT> counts(static_cast<size_t>(polys));
        std::uint64_t sum = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            std::uint32_t c = r.U32(32 + 4 * i);
            sum += c;
            // The counts come from the record and may disagree with its total. Stopping as soon as
            // the sum passes the total keeps the later reads inside the range checked above.
            if (c > INT32_MAX || sum > total) return;
            counts[i] = static_cast<INT>(c);
        }
        std::vector<POINT> pts = Points(r, at, size_t(sum), small);
        if (inPath_) {
            size_t base = 0;
            for (INT c : counts) {
                // An empty polygon is skipped because pts[base] would belong to the next one, or
                // lie past the end if it is the last.
                if (c > 0) {
                    StartFigure(pts[base]);
                    AddPoints(pts.begin() + base + 1, pts.begin() + base + c);
                    current().closed = closed;
                }
                base += size_t(c);
            }
            return;
        }
        if (closed) {
            PolyPolygon(hdc_, pts.data(), counts.data(), static_cast<int>(counts.size()));
            return;
        }
        size_t base = 0;
        for (INT c : counts) {
            // A run of one point has no line to draw, but base still moves past it so that the
            // following runs stay aligned.
            if (c >= 2) Polyline(hdc_, pts.data() + base, c);
            base += size_t(c);
        }
    }

    void PolyDrawRecord(const MetaBytes& r, bool small) {
        std::vector<POINT> pts;
        if (!PolyPoints(r, small, &pts) || pts.empty()) return;
        // One type byte for each point follows the array: with 5 small points the types begin at
        // 28 + 20 = 48.
        const size_t typesAt = 28 + pts.size() * (small ? 4 : 8);
        if (!r.Has(typesAt, pts.size())) return;
        const BYTE* types = r.p + typesAt;
        if (!inPath_) {
            PolyDraw(hdc_, pts.data(), types, static_cast<int>(pts.size()));
            return;
        }
        for (size_t i = 0; i < pts.size(); ++i) {
            // The close flag is combined with the type of a point, so it is removed for the
            // comparison and tested on its own below.
            BYTE t = types[i] & ~PT_CLOSEFIGURE;
            if (t == PT_MOVETO) {
                StartFigure(pts[i]);
            } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
                EnsureFigure();
                AddBeziers(pts.data() + i, 3);
                // The curve used three points. Skipping two here and one in the loop header moves
                // past them, and it leaves i on the last of the three, whose close flag is then
                // tested.
                i += 2;
            } else {
                // Plain lines come here, and so does a Bezier type with fewer than three points
                // left, which is drawn as straight lines.
                EnsureFigure();
                AddPoint(pts[i]);
            }
            if (types[i] & PT_CLOSEFIGURE) CloseFigure();
        }
        MoveToEx(hdc_, pts.back().x, pts.back().y, nullptr);
    }

    // Paths: figures are collected between the begin and end records and drawn by the fill and
    // stroke records.
    Figure& current() { return path_.back(); }

    void StartFigure(POINT p) {
        if (pathPoints_ >= kMaxPathPoints) return;
        // A figure that holds just its start point is reused, so a row of moves leaves one figure
        // with the last position. A closed figure is left as it is and a new one is opened.
        if (path_.empty() || current().points.size() > 1 || current().closed) path_.emplace_back();
        current().points.assign(1, p);
        current().closed = false;
        // The counter also grows when a start point is replaced, so it can exceed the number of
        // points stored.
        ++pathPoints_;
    }

    // Points join the current figure while the path has room for them.
    void AddPoint(POINT p) {
        // Points beyond the limit are dropped without an error, and the part already collected can
        // still be drawn.
        if (path_.empty() || pathPoints_ >= kMaxPathPoints) return;
        current().points.push_back(p);
        ++pathPoints_;
    }
    template <class It>
    void AddPoints(It from, It to) {
        for (; from != to; ++from)
            AddPoint(*from);
    }

    void ClearPath() {
        path_.clear();
        // The counter must be reset with the figures, or the next path would begin with part of
        // its room used up.
        pathPoints_ = 0;
    }

    void EnsureFigure() {
        // After a figure is closed, the next line or curve begins a new one at the current
        // position, which CloseFigure has set to the start of the closed figure.
        if (!path_.empty() && !current().closed) return;
        POINT p{};
        GetCurrentPositionEx(hdc_, &p);
        StartFigure(p);
    }

    // Closing a figure moves the current position back to its start.
    void CloseFigure() {
        if (path_.empty()) return;
        current().closed = true;
        POINT first = current().points.front();
        MoveToEx(hdc_, first.x, first.y, nullptr);
    }

    // Cubic Beziers from the figure's last point, flattened in logical units.
    void AddBeziers(const POINT* p, size_t count) {
        // Each curve takes three points, and one or two left over at the end are ignored.
        for (size_t i = 0; i + 2 < count; i += 3) {
            // A current figure with a point must exist, so callers run StartFigure or EnsureFigure
            // first. Reading the last point again for each curve is what joins the curves end to
            // end.
            POINT p0 = current().points.back();
            // Sixteen chords stand for each curve. At k = 8 the weights are 1/8, 3/8, 3/8 and 1/8,
            // so x values 0, 10, 30 and 40 give 20; at k = 16 the result is the end point itself.
            for (int k = 1; k <= 16; ++k) {
                double t = k / 16.0, u = 1 - t;
                double x = u * u * u * p0.x + 3 * u * u * t * p[i].x + 3 * u * t * t * p[i + 1].x +
                           t * t * t * p[i + 2].x;
                double y = u * u * u * p0.y + 3 * u * u * t * p[i].y + 3 * u * t * t * p[i + 1].y +
                           t * t * t * p[i + 2].y;
                AddPoint({raster_Clamp(std::llround(x)), raster_Clamp(std::llround(y))});
            }
        }
    }

    void PathShape(const std::vector<POINT>& pts) {
        if (pts.empty()) return;
        StartFigure(pts[0]);
        AddPoints(pts.begin() + 1, pts.end());
        current().closed = true;
    }

    static std::vector<POINT> EllipsePoints(const RECT& b) {
        std::vector<POINT> out;
        const double cx = (double(b.left) + b.right) / 2, cy = (double(b.top) + b.bottom) / 2;
        const double rx = (double(b.right) - b.left) / 2, ry = (double(b.bottom) - b.top) / 2;
        for (int k = 0; k < 64; ++k) {
            // The points run from the right edge over the top, as y is subtracted. In a box from
            // (0, 0) to (100, 50), k = 0 gives (100, 25) and k = 16 gives (50, 0).
            double a = k * 6.283185307179586 / 64;
            out.push_back({raster_Clamp(std::llround(cx + rx * std::cos(a))),
                           raster_Clamp(std::llround(cy - ry * std::sin(a)))});
        }
        return out;
    }

    void DrawPath(bool fill, bool stroke) {
        std::vector<POINT> pts;
        std::vector<INT> counts;
        for (const Figure& f : path_) {
            // A figure with a single point comes from a move with nothing after it and has no area
            // or line. The stroke loop below skips it in the same way.
            if (f.points.size() < 2) continue;
            pts.insert(pts.end(), f.points.begin(), f.points.end());
            counts.push_back(static_cast<INT>(f.points.size()));
        }
        // All figures go into one call, so that where they overlap the DC's polygon fill mode
        // decides what is filled, and inner figures can make holes.
        if (fill && !counts.empty()) {
            // PolyPolygon outlines with the selected pen as well. The null pen suppresses that,
            // and the real pen has to be back before the stroke below.
            HGDIOBJ pen = SelectObject(hdc_, GetStockObject(NULL_PEN));
            PolyPolygon(hdc_, pts.data(), counts.data(), static_cast<int>(counts.size()));
            SelectObject(hdc_, pen);
        }
        if (stroke) {
            for (const Figure& f : path_) {
                if (f.points.size() < 2) continue;
                std::vector<POINT> line = f.points;
                // Polyline does not close its shape, so the first point is repeated to draw the
                // last edge.
                if (f.closed) line.push_back(line.front());
                Polyline(hdc_, line.data(), static_cast<int>(line.size()));
            }
        }
        // Drawing uses up the path, so a second fill or stroke record after this one finds no
        // figures.
        ClearPath();
    }

    void Text(const MetaBytes& r, bool wide) {
        const int x = r.I32(36), y = r.I32(40);
        // Both the string and the spacing array are found through offsets that count from the
        // start of the record.
        const std::uint64_t count = r.U32(44), stringAt = r.U32(48);
        const UINT options = r.U32(52);
        // The length test also covers the multiplication for wide text, as count is held in 64
        // bits. Text that does not fit is not drawn at all.
        if (!r.Has(stringAt, count * (wide ? 2 : 1)) || count > INT32_MAX) return;
        std::vector<char> text;
        if (wide)
            text = meta_Latin1FromUtf16(r.Sub(stringAt, count * 2), size_t(count));
        else
            text.assign(r.p + stringAt, r.p + stringAt + count);
        const RECT rect = {r.I32(56), r.I32(60), r.I32(64), r.I32(68)};
        const bool pdy = (options & ETO_PDY) != 0;
        // With ETO_PDY each character has a pair of advances, x and then y, so entries are 8 bytes
        // apart and just the x value is read.
        const std::uint64_t dxAt = r.U32(72), step = pdy ? 8 : 4;
        std::vector<INT> dx;
        // Spacing that is absent or does not fit in the record is left out, and the text is then
        // drawn with the font's own advances.
        if (dxAt != 0 && count > 0 && r.Has(dxAt, count * step)) {
            dx.resize(size_t(count));
            for (size_t i = 0; i < dx.size(); ++i)
                dx[i] = r.I32(dxAt + step * i);
        }
        // ETO_PDY must not be passed on, because dx now holds one value for each character. Other
        // option bits are dropped too.
        UINT drawn = options & (ETO_OPAQUE | ETO_CLIPPED | ETO_GLYPH_INDEX);
        // The rectangle matters to the opaque and clipped options alone, so without them a null
        // pointer is passed.
        ExtTextOutA(hdc_, x, y, drawn, (drawn & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr,
                    text.data(), UINT(text.size()), dx.empty() ? nullptr : dx.data());
    }

    void MakeFont(const MetaBytes& r) {
        // The structure starts zeroed, which also supplies the terminator of the face name.
        LOGFONTA lf{};
        // Height and width stay in logical units; the mapping set by Apply scales the font along
        // with the rest of the picture.
        lf.lfHeight = r.I32(12);
        lf.lfWidth = r.I32(16);
        lf.lfEscapement = r.I32(20);
        lf.lfOrientation = r.I32(24);
        lf.lfWeight = r.I32(28);
        lf.lfItalic = static_cast<BYTE>(r.U8(32));
        lf.lfUnderline = static_cast<BYTE>(r.U8(33));
        lf.lfStrikeOut = static_cast<BYTE>(r.U8(34));
        lf.lfCharSet = static_cast<BYTE>(r.U8(35));
        lf.lfOutPrecision = static_cast<BYTE>(r.U8(36));
        lf.lfClipPrecision = static_cast<BYTE>(r.U8(37));
        lf.lfQuality = static_cast<BYTE>(r.U8(38));
        lf.lfPitchAndFamily = static_cast<BYTE>(r.U8(39));
        // The face name takes 64 bytes, or 32 UTF-16 units, and ends at 104, the minimum size
        // required for this record.
        std::vector<char> face = meta_Latin1FromUtf16(r.Sub(40, 64), LF_FACESIZE - 1);
        for (size_t i = 0; i < face.size() && face[i]; ++i)
            lf.lfFaceName[i] = face[i];
        Put(r.U32(8), CreateFontIndirectA(&lf));
    }

    void MakePalette(const MetaBytes& r) {
        // The count has 16 bits, so the buffer below holds at most 65535 entries.
        const size_t count = r.U16(14);
        if (count == 0 || !r.Has(16, 4 * count)) return;
        // One 4-byte word holds the version and the count, and each entry takes another.
        std::vector<std::uint32_t> buffer(1 + count);  // LOGPALETTE, 4-byte aligned
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
        const WORD head[2] = {0x300, static_cast<WORD>(count)};
        std::memcpy(bytes, head, sizeof head);
        std::memcpy(bytes + 4, r.p + 16, 4 * count);
        Put(r.U32(8), CreatePalette(reinterpret_cast<const LOGPALETTE*>(bytes)));
    }

    // Index 0 stands for the metafile itself.
    void Put(std::uint32_t index, HGDIOBJ object) {
        // The object has already been created at this point, so it is still handed to objects_
        // rather than dropped here.
        objects_.Put(index == 0 ? objects_.Size() : index, object);
    }

    HGDIOBJ Object(std::uint32_t index) const {
        // The high bit marks a stock object and the other bits are its number: 0x80000005 asks for
        // stock object 5, NULL_BRUSH.
        if (index & ENHMETA_STOCK_OBJECT) return GetStockObject(int(index & ~ENHMETA_STOCK_OBJECT));
        // The result may be null, so callers test it before selecting.
        return index == 0 ? nullptr : objects_.At(index);
    }

    // Clip regions arrive in reference-device pixels.
    void SelectClipRegion(const MetaBytes& r) {
        const std::uint64_t size = r.U32(8);
        const unsigned mode = r.U32(12);
        // A copy with no region data removes the clip altogether, which is different from a region
        // with no rectangles.
        if (mode == RGN_COPY && size == 0) {
            SelectClipRgn(hdc_, nullptr);
            return;
        }
        // Just replacing and intersecting are handled; other modes leave the clip as it was. The
        // data must hold at least its own 32-byte header.
        if ((mode != RGN_COPY && mode != RGN_AND) || !r.Has(16, size) || size < 32) return;
        const std::uint64_t count = r.U32(24);
        // The rectangles start at 48, after 16 bytes of record fields and the 32-byte region
        // header. They must fit both the record and the stated size: two rectangles need a size of
        // at least 64.
        if (!r.Has(48, count * 16) || 32 + count * 16 > size) return;
        std::vector<RECT> rects;
        for (size_t i = 0; i < size_t(count); ++i) {
            size_t at = 48 + 16 * i;
            POINT a = ToOutput(r.I32(at), r.I32(at + 4));
            POINT b = ToOutput(r.I32(at + 8), r.I32(at + 12));
            // A negative scale swaps the corners, so they are sorted again. Rectangles that scale
            // down to nothing are then left out.
            RECT d = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                      std::max(a.y, b.y)};
            if (d.left < d.right && d.top < d.bottom) rects.push_back(d);
        }
        GdiDCState& s = dc_->s;
        // Intersecting can yield up to one rectangle for each pair from the two lists, so the room
        // is tested before any work is done.
        if (mode == RGN_AND && s.clipped && !meta_ClipHasRoom(hdc_, rects.size())) return;
        // Without a clip so far, intersecting with everything is the same as replacing.
        if (mode == RGN_COPY || !s.clipped) {
            s.clip = std::move(rects);
        } else {
            std::vector<RECT> next;
            for (const RECT& c : s.clip)
                for (const RECT& d : rects)
                    if (RECT i = gdi_Intersect(c, d); i.left < i.right && i.top < i.bottom)
                        next.push_back(i);
            s.clip = std::move(next);
        }
        // This is set even when the list came out empty; an empty list with the flag set means
        // that nothing shows.
        s.clipped = true;
    }

    void Dib(const MetaBytes& r, size_t infoAt, size_t bitsAt, UINT usage, int xDest, int yDest,
             int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc, DWORD rop,
             int rows = 0, int firstRow = 0) {
        // infoAt and bitsAt are the positions of two offset and size pairs in the record, one for
        // the bitmap header with its colours and one for the pixels. Both ranges must lie within
        // the record or the bitmap is skipped.
        const std::uint64_t offInfo = r.U32(infoAt), sizeInfo = r.U32(infoAt + 4);
        const std::uint64_t offBits = r.U32(bitsAt), sizeBits = r.U32(bitsAt + 4);
        if (!r.Has(offInfo, sizeInfo) || !r.Has(offBits, sizeBits)) return;
        MetaDib dib{r.Sub(offInfo, sizeInfo), r.Sub(offBits, sizeBits)};
        meta_DrawDib(hdc_, dib, usage, xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc, rop,
                     rows, firstRow);
    }

    void Blt(const MetaBytes& r, bool stretch) {
        const int x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
        const DWORD rop = r.U32(40);
        // The field at 88 is the size of the bitmap header, so zero means that the record brings
        // no source.
        if (r.U32(88) == 0) {  // no source bitmap: the brush alone
            PatBlt(hdc_, x, y, cx, cy, rop);
            return;
        }
        const int sx = r.I32(44), sy = r.I32(48);
        // An EMR_BITBLT record may end at 100 and has no source size of its own, so the
        // destination size serves for both. The two extra fields are read for EMR_STRETCHBLT
        // alone.
        const int scx = stretch ? r.I32(100) : cx, scy = stretch ? r.I32(104) : cy;
        Dib(r, 84, 92, r.U32(80), x, y, cx, cy, sx, sy, scx, scy, rop);
    }

    HDC hdc_;
    // The state behind hdc_. Apply and SelectClipRegion write to it directly instead of going
    // through GDI calls.
    GdiDC* dc_;
    MetaObjects& objects_;
    MetaSaves& saves_;
    Page page_;
    // One page for each successful save of the DC, pushed and popped together with saves_.
    std::vector<Page> saved_;
    int deviceW_ = 0, deviceH_ = 0, mmW_ = 0, mmH_ = 0;
    // Reference pixels become output pixels as (x - frameX_) * scaleX_ + outX_, and likewise for
    // y.
    double frameX_ = 0, frameY_ = 0, outX_ = 0, outY_ = 0, scaleX_ = 1, scaleY_ = 1;
    // True between the begin and end records. path_ outlives it, since fill and stroke records
    // come after the end.
    bool inPath_ = false;
    std::vector<Figure> path_;
    size_t pathPoints_ = 0;
};

// The smallest size of each record that is played, so that its fixed fields are all there.
size_t minimumSize(unsigned type) {
    switch (type) {
        case EMR_SAVEDC:
        case EMR_REALIZEPALETTE:
        case EMR_BEGINPATH:
        case EMR_ENDPATH:
        case EMR_CLOSEFIGURE:
        case EMR_ABORTPATH:
            // Just the type and the size, 4 bytes each.
            return 8;
        case EMR_SETMAPMODE:
        case EMR_SETBKMODE:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETROP2:
        case EMR_SETSTRETCHBLTMODE:
        case EMR_SETTEXTALIGN:
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
        case EMR_RESTOREDC:
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
        case EMR_SELECTPALETTE:
            return 12;
        case EMR_SETWINDOWEXTEX:
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTEXTEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_SETBRUSHORGEX:
        case EMR_MOVETOEX:
        case EMR_LINETO:
        case EMR_EXTSELECTCLIPRGN:
            return 16;
        case EMR_SETPIXELV:
        case EMR_CREATEPALETTE:
            // For a palette this covers the index, the version, the count and one entry.
            return 20;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
        case EMR_EXCLUDECLIPRECT:
        case EMR_INTERSECTCLIPRECT:
        case EMR_ELLIPSE:
        case EMR_RECTANGLE:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH:
            return 24;
        case EMR_CREATEPEN:
            return 28;
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            // This reaches past the bounds and the count; whether the points fit is tested later,
            // in PolyPoints.
            return 28;
        case EMR_SETWORLDTRANSFORM:
            return 32;
        case EMR_ROUNDRECT:
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            return 32;
        case EMR_MODIFYWORLDTRANSFORM:
            return 36;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
            return 40;
        case EMR_EXTCREATEPEN:
            return 52;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            return 76;
        case EMR_SETDIBITSTODEVICE:
            return 76;
        case EMR_STRETCHDIBITS:
            return 80;
        case EMR_BITBLT:
            return 100;
        case EMR_STRETCHBLT:
            return 108;
        case EMR_EXTCREATEFONTINDIRECTW:
            return 104;
        default:
            // Record reads zero as a sign to skip the record, so a type handled in its switch
            // needs an entry here as well.
            return 0;  // not played
    }
}

// Unknown and short records are skipped without stopping playback. After the size check, the cases
// can read their fixed fields directly; offsets and counts found in the record are checked by the
// methods that use them.
void EmfPlayer::Record(unsigned type, const MetaBytes& r) {
    const size_t minimum = minimumSize(type);
    if (minimum == 0 || r.n < minimum) return;
    auto box = [&](size_t at) {
        return RECT{r.I32(at), r.I32(at + 4), r.I32(at + 8), r.I32(at + 12)};
    };
    switch (type) {
        case EMR_SETMAPMODE:
            PageMapMode(r.I32(8));
            break;
        case EMR_SETWINDOWEXTEX:
            SetExtent(&page_.windowExt, r.I32(8), r.I32(12));
            break;
        case EMR_SETVIEWPORTEXTEX:
            SetExtent(&page_.viewportExt, r.I32(8), r.I32(12));
            break;
        case EMR_SETWINDOWORGEX:
            // Origins may change in any map mode and don't affect the extents, so no isotropic fit
            // is needed.
            page_.windowOrg = {r.I32(8), r.I32(12)};
            Apply();
            break;
        case EMR_SETVIEWPORTORGEX:
            page_.viewportOrg = {r.I32(8), r.I32(12)};
            Apply();
            break;
        case EMR_SCALEWINDOWEXTEX:
            ScaleExtent(&page_.windowExt, r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            break;
        case EMR_SCALEVIEWPORTEXTEX:
            ScaleExtent(&page_.viewportExt, r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            break;
        case EMR_SETWORLDTRANSFORM:
            WorldTransform(r, 0);
            break;
        case EMR_MODIFYWORLDTRANSFORM:
            WorldTransform(r, r.U32(32));
            break;
        case EMR_SETBRUSHORGEX: {
            // The brush origin is in device pixels, which the DC mapping does not touch, so it has
            // to be converted here.
            POINT p = ToOutput(r.I32(8), r.I32(12));
            SetBrushOrgEx(hdc_, p.x, p.y, nullptr);
            break;
        }
        case EMR_SETBKMODE:
            SetBkMode(hdc_, r.I32(8));
            break;
        case EMR_SETPOLYFILLMODE:
            SetPolyFillMode(hdc_, r.I32(8));
            break;
        case EMR_SETROP2:
            SetROP2(hdc_, r.I32(8));
            break;
        case EMR_SETSTRETCHBLTMODE:
            SetStretchBltMode(hdc_, r.I32(8));
            break;
        case EMR_SETTEXTALIGN:
            SetTextAlign(hdc_, r.U32(8));
            break;
        case EMR_SETTEXTCOLOR:
            SetTextColor(hdc_, r.U32(8));
            break;
        case EMR_SETBKCOLOR:
            SetBkColor(hdc_, r.U32(8));
            break;
        case EMR_SAVEDC:
            // The page is pushed just when the DC save succeeded, or the two stacks would drift
            // apart.
            if (saves_.Save()) saved_.push_back(page_);
            break;
        case EMR_RESTOREDC:
            // Every save of the DC has its page beside it.
            if (int dropped = saves_.Restore(r.I32(8));
                dropped > 0 && size_t(dropped) <= saved_.size()) {
                // With 3 saved pages and 2 levels dropped, keep is 1: page_ becomes saved_[1], the
                // page at the older of the two dropped saves, and one entry remains.
                size_t keep = saved_.size() - size_t(dropped);
                page_ = saved_[keep];
                saved_.resize(keep);
                objects_.Sweep();
                Apply();
            }
            break;
        case EMR_SELECTOBJECT:
            // Palettes are kept out because GDI selects them through SelectPalette, which has its
            // own record and the opposite test.
            if (HGDIOBJ o = Object(r.U32(8)); o && !h32_Get(o, H32_PALETTE))
                objects_.Select(hdc_, o);
            break;
        case EMR_SELECTPALETTE:
            if (auto p = static_cast<HPALETTE>(Object(r.U32(8))); p && h32_Get(p, H32_PALETTE))
                objects_.Released(SelectPalette(hdc_, p, FALSE));
            break;
        case EMR_REALIZEPALETTE:
            RealizePalette(hdc_);
            break;
        case EMR_DELETEOBJECT:
            // Neither stock objects nor index 0, the metafile itself, may be deleted by a record.
            if (!(r.U32(8) & ENHMETA_STOCK_OBJECT) && r.U32(8) != 0) objects_.Delete(r.U32(8));
            break;
        case EMR_CREATEPEN:
            // The width is a point in the record, and its y part at 20 is not used.
            Put(r.U32(8), CreatePen(penStyle(r.U32(12)), r.I32(16), r.U32(24)));
            break;
        case EMR_EXTCREATEPEN: {
            const std::uint32_t style = r.U32(28);
            const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
            // A pen made from a null brush leaves no mark, which PS_NULL expresses.
            const bool hollow = r.U32(36) == BS_NULL;
            // A cosmetic pen gets width 0, which GDI draws one pixel wide whatever the mapping; a
            // geometric width is in logical units and scales.
            Put(r.U32(8), CreatePen(hollow ? PS_NULL : penStyle(style), geometric ? r.I32(32) : 0,
                                    r.U32(40)));
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            LOGBRUSH lb = {r.U32(12), r.U32(16), r.U32(20)};
            Put(r.U32(8), CreateBrushIndirect(&lb));
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
            MakeFont(r);
            break;
        case EMR_CREATEPALETTE:
            MakePalette(r);
            break;
        case EMR_MOVETOEX:
            MoveToEx(hdc_, r.I32(8), r.I32(12), nullptr);
            if (inPath_) StartFigure({r.I32(8), r.I32(12)});
            break;
        case EMR_LINETO:
            if (inPath_) {
                // This has to come before MoveToEx, because a new figure starts at the old current
                // position.
                EnsureFigure();
                AddPoint({r.I32(8), r.I32(12)});
                MoveToEx(hdc_, r.I32(8), r.I32(12), nullptr);
            } else {
                LineTo(hdc_, r.I32(8), r.I32(12));
            }
            break;
        case EMR_SETPIXELV:
            SetPixel(hdc_, r.I32(8), r.I32(12), r.U32(16));
            break;
        case EMR_EXCLUDECLIPRECT: {
            RECT b = box(8);
            // Cutting a hole can split one clip rectangle into as many as four, so the room is
            // tested first.
            if (meta_ClipHasRoom(hdc_)) ExcludeClipRect(hdc_, b.left, b.top, b.right, b.bottom);
            break;
        }
        case EMR_INTERSECTCLIPRECT: {
            RECT b = box(8);
            // Unlike the rectangles of EMR_EXTSELECTCLIPRGN, these are in logical units, so the DC
            // mapping converts them.
            IntersectClipRect(hdc_, b.left, b.top, b.right, b.bottom);
            break;
        }
        case EMR_EXTSELECTCLIPRGN:
            SelectClipRegion(r);
            break;
        case EMR_RECTANGLE: {
            RECT b = box(8);
            // In a path the rectangle becomes a closed figure of four corners, and the current
            // position stays where it is.
            if (inPath_)
                PathShape(
                    {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}});
            else
                Rectangle(hdc_, b.left, b.top, b.right, b.bottom);
            break;
        }
        case EMR_ELLIPSE: {
            RECT b = box(8);
            if (inPath_)
                PathShape(EllipsePoints(b));
            else
                Ellipse(hdc_, b.left, b.top, b.right, b.bottom);
            break;
        }
        case EMR_ROUNDRECT: {
            RECT b = box(8);
            RoundRect(hdc_, b.left, b.top, b.right, b.bottom, r.I32(24), r.I32(28));
            break;
        }
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE: {
            RECT b = box(8);
            // The three functions have the same signature, so one call serves them all.
            auto call = type == EMR_ARC ? Arc : type == EMR_CHORD ? Chord : Pie;
            call(hdc_, b.left, b.top, b.right, b.bottom, r.I32(24), r.I32(28), r.I32(32),
                 r.I32(36));
            break;
        }
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
            Poly(type, r, false);
            break;
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            // The 16-bit records follow their 32-bit ones at a fixed distance.
            Poly(type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER), r, true);
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
            PolyPoly(type == EMR_POLYPOLYGON, r, false);
            break;
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            PolyPoly(type == EMR_POLYPOLYGON16, r, true);
            break;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            PolyDrawRecord(r, type == EMR_POLYDRAW16);
            break;
        case EMR_BEGINPATH:
            // A path still pending from earlier records is discarded here.
            ClearPath();
            inPath_ = true;
            break;
        case EMR_ENDPATH:
            inPath_ = false;
            break;
        case EMR_CLOSEFIGURE:
            if (inPath_) CloseFigure();
            break;
        case EMR_ABORTPATH:
            ClearPath();
            inPath_ = false;
            break;
        case EMR_FILLPATH:
            // The path can be drawn once its end record has been played, not while it is still
            // being collected.
            if (!inPath_) DrawPath(true, false);
            break;
        case EMR_STROKEPATH:
            if (!inPath_) DrawPath(false, true);
            break;
        case EMR_STROKEANDFILLPATH:
            if (!inPath_) DrawPath(true, true);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            Text(r, type == EMR_EXTTEXTOUTW);
            break;
        case EMR_STRETCHDIBITS:
            // The destination size is stored at the end of the record, after the raster operation,
            // so the arguments don't follow the record's order.
            Dib(r, 48, 56, r.U32(64), r.I32(24), r.I32(28), r.I32(72), r.I32(76), r.I32(32),
                r.I32(36), r.I32(40), r.I32(44), r.U32(68));
            break;
        case EMR_SETDIBITSTODEVICE: {
            // This record has no destination size. One size serves for source and destination, in
            // logical units, so the image scales with the picture.
            const int cx = r.I32(40), cy = r.I32(44);
            const std::uint32_t first = r.U32(68), rows = r.U32(72);
            // Both values are narrowed to int below, so larger ones are refused first; with no
            // rows there is nothing to draw.
            if (rows == 0 || rows > INT32_MAX || first > INT32_MAX) break;
            Dib(r, 48, 56, r.U32(64), r.I32(24), r.I32(28), cx, cy, r.I32(32), r.I32(36), cx, cy,
                SRCCOPY, static_cast<int>(rows), static_cast<int>(first));
            break;
        }
        case EMR_BITBLT:
            Blt(r, false);
            break;
        case EMR_STRETCHBLT:
            Blt(r, true);
            break;
        default:
            break;
    }
}

}  // namespace

// Walks the records from the header to the end record and hands each to the player. Returns false
// when the DC is not valid, its state can't be saved, or a record has an impossible size; what was
// drawn before such a record stays.
bool meta_PlayEmf(HDC hdc, const GdiMetafile* mf, const RECT* rect) {
    const MetaBytes all{mf->bits.data(), mf->bits.size()};
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return false;
    // Index 0 of the object table is the metafile itself.
    MetaObjects objects(size_t(all.U16(56)));
    bool ended = true;
    {
        // The block ends the saves and the player before objects.Finish runs below; keep that
        // order.
        MetaSaves saves(hdc);
        if (!saves.Ok()) return false;
        EmfPlayer player(hdc, dc, objects, saves);
        // The header is the first record, and its size at 4 is also where the next record starts.
        player.Begin(all.Sub(0, all.U32(4)), *rect);
        size_t at = all.U32(4);
        while (all.Has(at, 8)) {
            const std::uint64_t type = all.U32(at), size = all.U32(at + 4);
            // A size below 8 can't even hold the type and the size, and a size of 0 would keep the
            // loop on the same record for ever.
            if (size < 8 || !all.Has(at, size)) {
                ended = false;
                break;
            }
            // Bytes after the end record are not read. Data that stops without one, with fewer
            // than 8 bytes left, still counts as played to the end.
            if (type == EMR_EOF) break;
            player.Record(static_cast<unsigned>(type), all.Sub(at, size_t(size)));
            // The step uses the record's stated size whether or not Record played it, so unknown
            // types are passed over cleanly.
            at += size_t(size);
        }
    }
    objects.Finish();
    return ended;
}
