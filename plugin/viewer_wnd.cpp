/*
 * Draws a picture in a plug-in window, whether it is decoded step by step as it arrives or opened
 * from a file, and turns mouse, scroll, size and palette messages into calls on its view.
 * AttachStreamView or LoadFile supplies the view and registers a screen device whose driver
 * context is the window's screen attributes. StepIncremental then decodes a streamed picture and
 * Draw paints either kind, sharing one off-screen bitmap kept in those attributes. A change of
 * layout has to drop that bitmap, or old pixels would be copied back. ReleaseView undoes the setup
 * before another picture is taken.
 */
#include "plugin/viewer_wnd.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "documents/document.h"
#include "documents/refusal.h"
#include "kernel/raster/palette.h"
#include "kernel/services/object.h"
#include "plugin/context_menu.h"
#include "plugin/entry.h"
#include "plugin/gdi_driver.h"
#include "plugin/instance.h"
#include "plugin/resources.h"
#include "plugin/wnd_attr.h"
#include "views/device.h"
#include "views/layout.h"
#include "views/open.h"
#include "views/pictures.h"
#include "views/progress_draw.h"
#include "views/view.h"
#include "views/view_draw.h"

namespace {

// The document's progress reports reach the view's drawing, counted for the stepping loop.
// A picture that begins in the step that read its header is laid out before its first rows
// are drawn.
int countProgress(int code, void* context, void* image, void* extra) {
    auto* viewer = static_cast<CViewerWnd*>(context);
    // stepUntilProgress in the stream intake compares this count before and after a step, so a
    // step that took no bytes but reported something is not counted as idle.
    ++viewer->progressReports;
    if (code == PROGRESS_PICTURE_START) viewer->LayOutStream();
    return view_OnDocumentProgress(code, viewer->view, image, extra);
}

// One step of the streamed document, drawing what it decodes; 1 without a document.
int stepView(CViewerWnd* viewer) {
    Document* document = view_GetDocument(viewer->view);
    if (!document) return 1;
    // The viewer goes in as the callback's context, which countProgress casts back to reach the
    // counter and the view.
    doc_SetProgressCallback(document, countProgress, viewer);
    return doc_StepIncremental(document);
}

// Where the thumb sits: the position scaled from 0..max - page to 0..max.
int thumbPosition(int max, int pos, int page) {
    // Equal values would make the divisor max - page zero. Otherwise, with max 1000 and page 200,
    // position 400 gives 400 + 400 / 800 * 200 = 500, and the last position, 800, gives 1000, so
    // the thumb reaches the end of its range.
    if (page == max) return pos;
    double scaled = pos + std::trunc(static_cast<double>(pos) / (max - page) * page);
    // The sum is held within the int range first, because casting a double outside that range to
    // int is undefined.
    if (!(scaled > -2147483648.0)) return INT32_MIN;
    if (!(scaled < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(scaled);
}

CRect normalised(CPoint a, CPoint b) {
    CRect rect(a, b);
    rect.NormalizeRect();
    return rect;
}

// Tells a click from a drag. From (10,10) to (13,12) is 3 by 2 pixels and counts as a click; 4
// pixels in either direction make it a drag.
bool isSmallMove(CPoint a, CPoint b) {
    CRect rect = normalised(a, b);
    return rect.Width() < 4 && rect.Height() < 4;
}

// The view scroll code for a scroll-bar code, and whether the window is drawn again.
struct ScrollMapping {
    int viewCode;
    bool redraw;
};

// A code mapped to VIEW_SCROLL_NONE is still handed to view_Scroll; the flag alone decides whether
// the bars and the window are refreshed afterwards. Codes without a case, such as SB_ENDSCROLL,
// refresh nothing.
ScrollMapping mapScrollCode(UINT code) {
    switch (code) {
        case SB_LINEUP:
            return {VIEW_SCROLL_LINE_BACK, true};
        case SB_LINEDOWN:
            return {VIEW_SCROLL_LINE_FORWARD, true};
        case SB_PAGEUP:
            return {VIEW_SCROLL_PAGE_BACK, true};
        case SB_PAGEDOWN:
            return {VIEW_SCROLL_PAGE_FORWARD, true};
        case SB_THUMBPOSITION:
            return {VIEW_SCROLL_NONE, true};
        case SB_THUMBTRACK:
            return {VIEW_SCROLL_THUMB, true};
        case SB_TOP:
            return {VIEW_SCROLL_NONE, false};
        case SB_BOTTOM:
            return {VIEW_SCROLL_NONE, true};
        default:
            return {VIEW_SCROLL_NONE, false};
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CViewerWnd, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_QUERYNEWPALETTE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_COMMAND(CMD_DITHERED, OnDithered)
ON_COMMAND(CMD_PRIVATE_PALETTE, OnPrivatePalette)
ON_COMMAND(CMD_ZOOM_OUT, OnZoomOut)
ON_COMMAND(CMD_ABOUT, OnAbout)
ON_COMMAND(CMD_ACTUAL_SIZE, OnActualSize)
ON_COMMAND(CMD_SCALED, OnScaled)
ON_COMMAND(CMD_FIT_TO_WINDOW, OnFitToWindow)
ON_COMMAND(CMD_VIEW_IMAGE, OnViewImage)
ON_COMMAND(CMD_SAVE_IMAGE_AS, OnSaveImageAs)
ON_COMMAND(CMD_COPY_IMAGE_LOCATION, OnCopyImageLocation)
ON_COMMAND(CMD_PREV_PICTURE, OnPrevPicture)
ON_COMMAND(CMD_NEXT_PICTURE, OnNextPicture)
ON_COMMAND(CMD_ROTATE_0, OnRotate0)
ON_COMMAND(CMD_ROTATE_90, OnRotate90)
ON_COMMAND(CMD_ROTATE_180, OnRotate180)
ON_COMMAND(CMD_ROTATE_270, OnRotate270)
ON_COMMAND(CMD_RESERVED, OnReserved)
ON_COMMAND(CMD_VERTICAL_FLIP, OnVerticalFlip)
ON_COMMAND(CMD_BACK, OnBack)
ON_COMMAND(CMD_FORWARD, OnForward)
END_MESSAGE_MAP()

CViewerWnd::CViewerWnd() {
    // The allocation may give null without throwing, so StepIncremental, Redraw, FollowSize and
    // RealizeViewPalette test the pointer before using it.
    screenAttrs = new (std::nothrow) CWndAttr;
    if (screenAttrs) {
        screenAttrs->privatePalette = 1;
        screenAttrs->forceBackground = 0;
    }
    printAttrs = new (std::nothrow) CWndAttr;
    if (CWinApp* app = AfxGetApp()) {
        zoomInCursor = app->LoadCursor(IDC_ZOOM_IN);
        zoomOutCursor = app->LoadCursor(IDC_ZOOM_OUT);
    }
}

CViewerWnd::~CViewerWnd() {
    // The output DC and the palette are let go while the attributes still exist. The attributes
    // are deleted after ReleaseView, since the registered device refers to them as its driver
    // context until then.
    if (screenAttrs) {
        screenAttrs->SetOutputDC(nullptr);
        screenAttrs->ReleasePalette();
    }
    ReleaseView();
    delete screenAttrs;
    delete printAttrs;
}

void CViewerWnd::ReleaseView() {
    if (!view) return;
    // A device index of -1 means that none is registered. The driver table is fetched before
    // unregistering, because the index is what leads to it, and is destroyed once the view no
    // longer lists the device.
    if (device >= 0) {
        DriverTable* table = dev_GetDriverTable(view, device);
        dev_Unregister(view, device);
        dev_DestroyDriverTable(table);
    }
    // The document is detached from the view first, then its stream is closed, then it is
    // destroyed, so the view is not left pointing at a destroyed document.
    if (Document* document = view_SetDocument(view, nullptr)) {
        doc_CloseStream(document);
        obj_Destroy(document);
    }
    view_Destroy(view);
    // A streamed view is shared with the instance. Its pointers are cleared here, so that later
    // stream calls find no receive buffer instead of one that went with the stream. An instance
    // that already holds a newer view keeps it.
    if (instance && instance->view == view) {
        instance->view = nullptr;
        instance->stream = nullptr;
        instance->rbuf = nullptr;
    }
    view = nullptr;
    stream = nullptr;
    device = -1;
    // Cleared so that LayOutStream lays out the next streamed picture too.
    streamLaidOut = 0;
    refusal[0] = '\0';
}

BOOL CViewerWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    // The window starts without scroll bars whatever the caller asks for; UpdateScrollBars brings
    // them in once a picture needs them.
    dwStyle &= ~(WS_HSCROLL | WS_VSCROLL);
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

WNDPROC* CViewerWnd::GetSuperWndProcAddr() {
    // Kept per window: two instances may subclass windows of different procedures.
    return &m_pfnSuper;
}

void CViewerWnd::SetInstance(PluginInstance* inst) {
    instance = inst;
}

void CViewerWnd::ShowHelpText() {
    // A stored refusal takes precedence over the help text, so the reason returns to the status
    // line whenever the mouse moves outside a drag or the window is painted.
    NPN_Status(npp, refusal[0] ? refusal : VIEWER_HELP_TEXT);
}

void CViewerWnd::NoteRefusal(const char* reason) {
    refusal[0] = '\0';
    Document* document = view ? view_GetDocument(view) : nullptr;
    // The message names the picture by the stream's address if there is one, else by the
    // document's own name. When doc_DescribeRefusal answers 0, the status line and the window are
    // left as they are.
    const char* name = instance && instance->url[0] ? instance->url : nullptr;
    if (!name && document) name = obj_GetName(document);
    if (!doc_DescribeRefusal(document, name, reason, refusal, sizeof refusal)) return;
    NPN_Status(npp, refusal);
    Redraw(nullptr, TRUE);
}

// Needs the view to be set already. The index kept here is what Draw uses to find the attributes
// again and what ReleaseView uses to unregister the device.
void CViewerWnd::RegisterScreenDevice() {
    device = gdi_RegisterDevice(view);
    dev_SetDriverContext(view, device, screenAttrs);
    view_SetCentred(view, 1);
    WorkOutColorMode();
}

void CViewerWnd::WorkOutColorMode() {
    if (!instance) return;
    CClientDC dc(this);
    int bits = dc.GetDeviceCaps(BITSPIXEL);
    // The mode is 2 on a display with 8 bits per pixel when the instance's palette mode is 0, and
    // 0 otherwise. At 24 bits it is 0 whatever the palette mode.
    instance->colorMode = bits == 8 && instance->paletteMode == 0 ? 2 : 0;
}

int CViewerWnd::AttachStreamView(PluginInstance* inst) {
    // Both NPP_NewStream and inst_AttachPendingStream may attach the same view. The second call
    // has to stop here, since ReleaseView would otherwise destroy the very view being taken over.
    if (!inst || !inst->view || inst->view == view) return 0;
    // A picture streamed before this one goes with its view.
    ReleaseView();
    view = inst->view;
    stream = inst->stream;
    RegisterScreenDevice();
    return 0;
}

// Answers 1 only when no view came out of the opening. A view without a document still answers 0,
// and the refusal text explains the empty window, so NPP_StreamAsFile shows its message box for
// the first case alone.
int CViewerWnd::LoadFile(const char* path) {
    ReleaseView();
    const int opened = view_OpenPath(&view, path, nullptr, 0);
    view_SetWinScroll(view, 1);
    view_CompleteLoad(view);
    if (!view) return 1;
    // An unknown type is reported without a reason of its own; a missing document after any other
    // result is put down to a file that could not be read.
    if (!view_GetDocument(view) && opened != VIEW_LOAD_UNKNOWN_TYPE)
        NoteRefusal("the file could not be read");
    else
        NoteRefusal();
    RegisterScreenDevice();
    if (instance) view_SetColourMode(view_GetPictureDisplay(view), instance->colorMode);
    if (view_GetDocumentKind(view) != OBJ_DOC_CGM && instance && instance->actualSize) {
        // The device gets the client size before view_ActualSize, and the view is then resized to
        // that same client area. CGM documents skip this step.
        view_SetDeviceWindow(view, device, clientWidth, clientHeight);
        view_ActualSize(view);
        view_Resize(view, clientWidth, clientHeight);
        actualSizeMode = 1;
    }
    UpdateScrollBars();
    Redraw(nullptr, TRUE);
    return 0;
}

int CViewerWnd::StepIncremental() {
    CClientDC dc(this);
    // Answers 0, not 1, because the callers take 1 to mean that the picture is complete and then
    // let go of the receive buffer.
    if (!view || !screenAttrs) return 0;
    CWndAttr* attrs = screenAttrs;
    CDC* previousOutput = attrs->SetOutputDC(&dc);
    // Laid out before the off-screen bitmap is made: showing a scroll bar changes the client size,
    // and the bitmap is made for that size.
    LayOutStream();
    int windowWidth = 0, windowHeight = 0;
    view_GetWindowSize(view, &windowWidth, &windowHeight);
    CDC* memDC = nullptr;
    CBitmap* previousBitmap = nullptr;
    if (windowWidth > 0 && windowHeight > 0) {
        memDC = new (std::nothrow) CDC;
        if (memDC && !memDC->CreateCompatibleDC(&dc)) {
            delete memDC;
            memDC = nullptr;
        }
        if (memDC) {
            attrs->SetMemDC(memDC);
            previousBitmap = attrs->EnsureOffscreen(&dc, clientWidth, clientHeight);
            // EnsureOffscreen answers null when a bitmap from an earlier step or paint is still
            // there. It is then selected into this step's memory DC here, so that new rows are
            // added to what it already shows.
            if (!previousBitmap && attrs->offscreen)
                previousBitmap = memDC->SelectObject(attrs->offscreen);
            if (!previousBitmap) {
                // No off-screen copy: the step draws on the window only.
                attrs->SetMemDC(nullptr);
                delete memDC;
                memDC = nullptr;
            }
        }
    }
    int result = stepView(this);
    attrs->ReleasePalette();
    if (memDC) {
        // The bitmap is taken out of the memory DC before the DC is deleted, since GDI lets a
        // bitmap be selected into only one DC at a time and the next step or paint selects it
        // again.
        memDC->SelectObject(previousBitmap);
        attrs->SetMemDC(nullptr);
        delete memDC;
    }
    // A size message during the step could not drop the bitmap while it was selected, so
    // FollowSize left this flag and the drop happens here, after the bitmap has been deselected.
    if (dropAfterStep) attrs->DropOffscreen();
    dropAfterStep = 0;
    attrs->SetOutputDC(previousOutput);
    return result;
}

void CViewerWnd::LayOutStream() {
    // Runs at the start of a step and again when a picture begins within one. Until the view can
    // draw it gives up without setting the flag, so a later call tries again; after that it works
    // once per view.
    if (streamLaidOut || !view) return;
    view_SetDeviceWindow(view, device, clientWidth, clientHeight);
    if (!view_CanDraw(view)) return;
    view_SetDeviceWindow(view, device, clientWidth, clientHeight);
    if (view_GetDocumentKind(view) != OBJ_DOC_CGM) {
        if (instance && instance->actualSize) {
            view_ActualSize(view);
            actualSizeMode = 1;
        }
        view_SetDeviceWindow(view, device, clientWidth, clientHeight);
    }
    if (instance) view_SetColourMode(view_GetPictureDisplay(view), instance->colorMode);
    ApplyEmbedAttributes();
    UpdateScrollBars();
    streamLaidOut = 1;
}

void CViewerWnd::ApplyEmbedAttributes() {
    if (!view || !instance) return;
    // Pictures count from 1; every number up to the count is shown.
    int count = view_GetPictureCount(view);
    if (instance->pictNum >= 1 && instance->pictNum <= count)
        view_GotoPicture(view, instance->pictNum);
    // Rotation and flip come after the choice of picture and before the zoom, so the area is
    // applied to the chosen picture as it is turned.
    view_SetRotation(view, instance->rotation);
    view_SetVFlip(view, instance->vflip);
    const InstRect& area = instance->zoomArea;
    // The page's numbers may span more than an int holds: the sizes are taken in 64 bits.
    auto span = [](std::int32_t from, std::int32_t to) {
        // From -2000000000 to 2000000000 the size is 4000000000, which is cut to 2147483647; a
        // subtraction in 32 bits would overflow.
        const std::int64_t size = std::int64_t(to) - from;
        return static_cast<int>(size > INT32_MAX ? INT32_MAX : size);
    };
    if (area.right > area.left && area.bottom > area.top)
        view_ZoomToRect(view, area.left, area.top, span(area.left, area.right),
                        span(area.top, area.bottom));
    UpdateScrollBars();
}

void CViewerWnd::Redraw(LPCRECT rect, BOOL erase) {
    // Without the drop, the next Draw would find the old bitmap and copy it to the window instead
    // of drawing the view again.
    if (screenAttrs) screenAttrs->DropOffscreen();
    InvalidateRect(rect, erase);
}

void CViewerWnd::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc, device, 0, 0, 0, clientWidth, clientHeight);
    // Nothing to draw: the background stays, and the status line keeps saying why.
    if (refusal[0]) ShowHelpText();
}

void CViewerWnd::Draw(CDC* dc, int deviceIndex, int printing, int left, int top, int right,
                      int bottom) {
    auto* attrs = static_cast<CWndAttr*>(dev_GetDriverContextAt(view, deviceIndex));
    if (!view || !attrs || !view_CanDraw(view) || right == left || bottom == top) return;
    int width = right - left, height = bottom - top;
    // The output DC lasts no longer than this call, so both ways out put the previous one back.
    CDC* previousOutput = attrs->SetOutputDC(dc);
    if (printing) {
        // The device is the target rectangle, in the map mode the caller set.
        view_SetDeviceRect(view, deviceIndex, left, top, width, height);
    } else {
        dc->SetMapMode(MM_TEXT);
        view_SetDeviceWindow(view, deviceIndex, width, height);
    }
    // A streamed picture got these attributes in LayOutStream. One fetched as a file gets them at
    // its first paint, and firstPaint keeps later paints from undoing the user's scrolling and
    // zooming.
    if (firstPaint && instance && instance->streamType == NP_ASFILE) ApplyEmbedAttributes();
    if (!printing) {
        UpdateScrollBars();
        // Showing or hiding a bar changed the client area: the picture is drawn for the new one.
        if (clientWidth != width || clientHeight != height) {
            // FollowSize has already stored the new client size, because the size message arrives
            // while the bar is being shown or hidden. A 400 pixel wide window that gains a 17
            // pixel vertical bar is drawn 383 wide.
            width = clientWidth;
            height = clientHeight;
            view_SetDeviceWindow(view, deviceIndex, width, height);
        }
    }
    view_SetPainting(view, 1);
    attrs->forceBackground = instance && instance->paletteMode == 0 ? 1 : 0;
    if (printing) {
        // No off-screen copy on paper: the printer attributes have no memory DC. The overlays
        // are drawn on paper only.
        gdi_SelectPicturePalette(view, attrs);
        // Overlays are switched on for paper here; the screen path switches them off again, as the
        // setting stays with the view.
        view_SetDrawOverlays(view, 1);
        view_DrawOnDevice(view, nullptr, deviceIndex);
        gdi_ReleasePicturePalette(view, attrs);
        view_SetPainting(view, 0);
        view_SetPainted(view, 1);
        firstPaint = 0;
        ShowHelpText();
        attrs->SetOutputDC(previousOutput);
        return;
    }
    view_SetDrawOverlays(view, 0);

    CDC* memDC = new (std::nothrow) CDC;
    if (memDC && !memDC->CreateCompatibleDC(dc)) {
        delete memDC;
        memDC = nullptr;
    }
    if (memDC) {
        attrs->SetMemDC(memDC);
        CBitmap* displaced = attrs->EnsureOffscreen(dc, width, height);
        // A displaced bitmap means that a new one was just made and selected. The whole view is
        // drawn, reaching the window and the bitmap together, so no copy follows.
        if (displaced) {
            gdi_SelectPicturePalette(view, attrs);
            view_DrawOnDevice(view, nullptr, deviceIndex);
            memDC->SelectObject(displaced);
        } else if (attrs->offscreen) {
            gdi_SelectPicturePalette(view, attrs);
            CBitmap* previous = memDC->SelectObject(attrs->offscreen);
            if (previous) {
                // The bitmap already holds the picture, including rows added by decoding steps, so
                // a repaint is a plain copy without drawing the view.
                dc->BitBlt(0, 0, width, height, memDC, 0, 0, SRCCOPY);
                memDC->SelectObject(previous);
            }
        } else {
            // No bitmap could be made: the window alone gets the picture.
            attrs->SetMemDC(nullptr);
            gdi_SelectPicturePalette(view, attrs);
            view_DrawOnDevice(view, nullptr, deviceIndex);
        }
        gdi_ReleasePicturePalette(view, attrs);
        attrs->SetMemDC(nullptr);
        delete memDC;
    }

    view_SetPainting(view, 0);
    view_SetPainted(view, 1);
    firstPaint = 0;
    ShowHelpText();
    attrs->SetOutputDC(previousOutput);
}

// Tells whether the whole picture would fit if the bars shown now were hidden. If the window or
// the bounds cannot be had, the answer is no and the bars stay.
bool CViewerWnd::BarsTakeTheRoom() {
    DWORD style = GetStyle();
    bool horizontal = (style & WS_HSCROLL) != 0, vertical = (style & WS_VSCROLL) != 0;
    if (!horizontal && !vertical) return false;
    int width = 0, height = 0;
    double window[4], extent[4];
    view_GetWindowSize(view, &width, &height);
    if (width <= 0 || height <= 0 || view_GetVisibleWindow(view, window) != 0 ||
        view_GetPictureBounds(view, extent) != 0)
        return false;
    // The shown part keeps its scale: in the whole window it grows with the window.
    double growW = static_cast<double>(width + (vertical ? GetSystemMetrics(SM_CXVSCROLL) : 0)) /
                   width;
    // With a 17 pixel vertical bar and 383 pixels left, the width grows by 400 / 383. A visible
    // span of 383 units then becomes 400, enough for a picture 400 units wide.
    double growH = static_cast<double>(height + (horizontal ? GetSystemMetrics(SM_CYHSCROLL) : 0)) /
                   height;
    int rotation = view_GetRotation(view);
    bool turned = rotation == 90 || rotation == 270;
    // At 90 or 270 degrees the picture's x axis runs along the window's height, so the two growth
    // factors change places.
    double spanX = (window[2] - window[0]) * (turned ? growH : growW);
    double spanY = (window[3] - window[1]) * (turned ? growW : growH);
    double sizeX = extent[2] - extent[0], sizeY = extent[3] - extent[1];
    // The small tolerance keeps a picture that fits exactly from failing through rounding in the
    // division and multiplication.
    return spanX >= sizeX * (1.0 - 1e-9) && spanY >= sizeY * (1.0 - 1e-9);
}

void CViewerWnd::UpdateScrollBars() {
    // While the bars are being hidden, the size messages only lay the picture out.
    if (!view || fittingBars) return;
    // Bars needed only for the room they take themselves go first; the size message that
    // follows lays the picture out for the whole window.
    if (BarsTakeTheRoom()) {
        // Hiding the bars sends a size message at once, which comes back through FollowSize. The
        // flag stops that nested call from working on the bars, while the view is still resized
        // for the whole window before its needs are asked below.
        fittingBars = 1;
        ShowScrollBar(SB_BOTH, FALSE);
        fittingBars = 0;
    }
    int needH = view_NeedsHScroll(view);
    int needV = view_NeedsVScroll(view);
    int min = 0, max = 0, pos = 0, page = 0;
    if (needH) {
        view_GetHScrollInfo(view, &min, &max, &pos, &page);
        // The range is set without repainting the bar; setting the position next paints it once
        // with both values.
        SetScrollRange(SB_HORZ, min, max, FALSE);
        SetScrollPos(SB_HORZ, thumbPosition(max, pos, page), TRUE);
    }
    if (needV) {
        view_GetVScrollInfo(view, &min, &max, &pos, &page);
        SetScrollRange(SB_VERT, min, max, FALSE);
        SetScrollPos(SB_VERT, thumbPosition(max, pos, page), TRUE);
    }
    if (!needH && !needV)
        ShowScrollBar(SB_BOTH, FALSE);
    else if (!needH)
        ShowScrollBar(SB_HORZ, FALSE);
    else if (!needV)
        ShowScrollBar(SB_VERT, FALSE);
}

// Nothing is released here: the view and its device go in ReleaseView, which the destructor calls.
void CViewerWnd::OnDestroy() {}
// WM_CLOSE stops here, as the default handling would destroy the window.
void CViewerWnd::OnClose() {}

void CViewerWnd::OnSize(UINT nType, int cx, int cy) {
    FollowSize(cx, cy);
    CWnd::OnSize(nType, cx, cy);
}

void CViewerWnd::FollowSize(int cx, int cy) {
    // Also before the first paint: the page may resize the window while it lays out, and the
    // first paint draws for the latest size. The size is that of the client area, without the
    // scroll bars shown.
    int changed = view_Resize(view, cx, cy);
    // Showing or hiding a scroll bar sends a size message of its own from inside
    // UpdateScrollBars: keep this size first, so the newer one is not overwritten with it.
    clientWidth = cx;
    clientHeight = cy;
    // A picture that needs a bar only while the other is hidden would show and hide them
    // without end: a few nested size messages settle it.
    if (sizeNesting < 4) {
        // The fifth size message, sent from inside the fourth, still resizes the view and stores
        // its size but leaves the bars alone, which ends the recursion.
        ++sizeNesting;
        UpdateScrollBars();
        --sizeNesting;
    }
    // A step drawing into the off-screen copy drops it when it is done.
    if (screenAttrs && screenAttrs->memDC)
        dropAfterStep = 1;
    else if (screenAttrs)
        screenAttrs->DropOffscreen();
    // A new layout: the whole picture is drawn again.
    if (changed) Invalidate(TRUE);
}

BOOL CViewerWnd::OnQueryNewPalette() {
    return RealizeViewPalette();
}

int CViewerWnd::RealizeViewPalette() {
    if (!screenAttrs) return 0;
    CClientDC dc(this);
    if (Palette* colours = view ? view_GetColourTable(view) : nullptr) {
        clr_SyncPalette(colours);
        screenAttrs->BuildPalette(colours);
    }
    screenAttrs->forceBackground = instance && instance->paletteMode == 0 ? 1 : 0;
    int changed = 0;
    if (screenAttrs->palette) {
        // With palette mode 0 the palette is selected as a background one, so it maps to colours
        // already in the system palette where it can.
        CPalette* previous = dc.SelectPalette(screenAttrs->palette, screenAttrs->forceBackground);
        // RealizePalette gives the number of entries whose mapping changed. Any change makes the
        // off-screen copy out of date, hence the full redraw.
        changed = dc.RealizePalette() != 0 ? 1 : 0;
        if (changed) Redraw(nullptr, TRUE);
        if (previous) dc.SelectPalette(previous, TRUE);
        dc.RealizePalette();
    }
    return changed;
}

void CViewerWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    Default();
    ShowHelpText();
    clickPending = 0;
    // Both keys are tested before Ctrl alone, which would otherwise catch this case. Ctrl and
    // Shift zoom out, Ctrl starts a zoom rectangle, and a plain press may become a click on the
    // link.
    if ((nFlags & MK_CONTROL) && (nFlags & MK_SHIFT)) {
        OnZoomOut();
    } else if (nFlags & MK_CONTROL) {
        dragStart = dragEnd = point;
        dragging = 1;
        CClientDC dc(this);
        CRect rect = normalised(dragStart, dragEnd);
        // DrawFocusRect inverts pixels, so drawing the same rectangle twice removes it. This first
        // one, of no size, gives the next mouse move something to take back.
        dc.DrawFocusRect(&rect);
    } else {
        clickPending = 1;
        dragStart = point;
    }
}

void CViewerWnd::OnMouseMove(UINT nFlags, CPoint point) {
    if (!dragging) {
        ShowHelpText();
    } else {
        CClientDC dc(this);
        // The rectangle last drawn ends at dragEnd, so it is removed from there before the new one
        // is drawn; dragEnd moves on only afterwards.
        CRect old = normalised(dragStart, dragEnd);
        dc.DrawFocusRect(&old);
        CRect now = normalised(dragStart, point);
        dc.DrawFocusRect(&now);
        dragEnd = point;
        char text[96];
        std::snprintf(text, sizeof text, VIEWER_ZOOM_TEXT, static_cast<int>(dragStart.x),
                      static_cast<int>(dragStart.y), static_cast<int>(point.x),
                      static_cast<int>(point.y));
        NPN_Status(npp, text);
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CViewerWnd::OnLButtonUp(UINT, CPoint point) {
    Default();
    if (dragging) {
        {
            CClientDC dc(this);
            // Removed at dragEnd, where it was last drawn, though the zoom below uses the point of
            // release. The inner block gives the DC back before the window is redrawn.
            CRect old = normalised(dragStart, dragEnd);
            dc.DrawFocusRect(&old);
        }
        if (!isSmallMove(dragStart, point)) {
            if (view) {
                CRect rect = normalised(dragStart, point);
                view_ZoomToRect(view, rect.left, rect.top, rect.Width(), rect.Height());
            }
            UpdateScrollBars();
            Redraw(nullptr, TRUE);
        }
    } else if (clickPending && isSmallMove(dragStart, point) && instance && instance->href[0]) {
        // Reached only by a plain press that hardly moved, on an instance with a link; a short
        // Ctrl drag neither zooms nor follows it. An empty target opens the link in the picture's
        // own frame.
        NPN_GetURL(npp, instance->href, instance->target[0] ? instance->target : "_self");
    }
    dragging = 0;
    clickPending = 0;
}

BOOL CViewerWnd::OnSetCursor(CWnd*, UINT, UINT) {
    if (dragging && zoomInCursor)
        ::SetCursor(zoomInCursor);
    else
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    // TRUE ends the handling of the message, so the default does not replace the cursor just set.
    return TRUE;
}

void CViewerWnd::Scroll(UINT code, UINT position, int horizontal) {
    ScrollMapping mapping = mapScrollCode(code);
    // The view moves first, so that UpdateScrollBars reads the new position for the thumb. The
    // redraw then leaves the background unerased.
    view_Scroll(view, mapping.viewCode, static_cast<int>(position), horizontal);
    if (mapping.redraw) {
        UpdateScrollBars();
        Redraw(nullptr, FALSE);
    }
}

void CViewerWnd::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    Scroll(nSBCode, nPos, 1);
    CWnd::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CViewerWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    Scroll(nSBCode, nPos, 0);
    CWnd::OnVScroll(nSBCode, nPos, pScrollBar);
}
