// Drawing objects and device contexts of the class library, over the GDI calls.
#include <utility>

#include "afx_handles.h"
#include "afxwin.h"

namespace {

// Pairs C++ objects with GDI handles, so that drawing code works with objects while the system
// keeps the real pens, fonts and contexts. Attach records an object as the owner of its handle in
// a permanent map, Detach removes it, and the destructors free what is still attached. FromHandle
// looks for that owner first and otherwise hands out a temporary object that does not own the
// handle. The create methods feed a new handle to Attach, and the CDC methods pass their handles
// on to the system call of the same name. Results that name a previously selected object come back
// through FromHandle.
bool gdiAlive(void* h) {
    return GetObjectType(h) != 0;
}

// The system can reuse a handle value for another kind of object, so being a live GDI object is
// not enough here: the handle must still be a device context.
bool dcAlive(void* h) {
    int type = GetObjectType(h);
    return type == OBJ_DC || type == OBJ_MEMDC;
}

template <class T>
void setObject(T* object, void* h) {
    object->m_hObject = h;
}
template <class T>
void releaseObject(T* object) {
    object->m_hObject = nullptr;
}

// The object that owns `h` when it is a T, else a temporary T.
template <class T>
T* gdiFromHandle(HGDIOBJ h) {
    if (!h) return nullptr;
    CGdiObject* owner = AfxPermanentMap<CGdiObject>::find(h);
    // All the drawing classes share one permanent map, so the owner may be of another class than
    // T. A pen handle owned by a plain CGdiObject and asked for as a CPen fails this test and gets
    // a temporary CPen, which avoids a wrong downcast.
    if (owner && owner->IsKindOf(T::GetThisClass())) return static_cast<T*>(owner);
    // Each T has its own temporary map, so the same unowned handle can have one temporary CPen and
    // one temporary CGdiObject at the same time.
    return AfxTempMap<T, gdiAlive, setObject<T>, releaseObject<T>>::get(h);
}

// Takes a newly made handle, deleting it when the object already has one.
BOOL attachNew(CGdiObject* object, HGDIOBJ h) {
    if (object->Attach(h)) return TRUE;
    // Attach also refuses a null handle, which is what a failed create call returns; then there is
    // nothing to delete.
    if (h) ::DeleteObject(h);
    return FALSE;
}

// Both handles are set together: drawing calls use m_hDC, while most of the queries use
// m_hAttribDC.
void setDC(CDC* dc, void* h) {
    dc->m_hDC = static_cast<HDC>(h);
    dc->m_hAttribDC = static_cast<HDC>(h);
}
// Leaves the temporary context without a handle, so that ~CDC does not call DeleteDC on a context
// it does not own.
void releaseDC(CDC* dc) {
    dc->m_hDC = nullptr;
    dc->m_hAttribDC = nullptr;
}

}  // namespace

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

void CRect::NormalizeRect() {
    // Left 50 and right 10 become left 10 and right 50; an ordered pair stays as it is.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// Drawing objects

CGdiObject::~CGdiObject() {
    // Frees the handle that is still attached. Select the object out of every device context
    // first, because the system does not delete a pen or brush that is in use, and the handle is
    // already forgotten here by then.
    DeleteObject();
}

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) {
    return gdiFromHandle<CGdiObject>(hObject);
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    // An object holds one handle at a time; a second Attach fails and leaves the first handle in
    // place.
    if (!hObject || m_hObject) return FALSE;
    // The map refuses a handle that already has an owner. m_hObject is set after this succeeds, so
    // a refused object does not later delete a handle that belongs to another one.
    if (!AfxPermanentMap<CGdiObject>::add(hObject, this)) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    // The entry must go along with the handle: the system may give the same value to a new object,
    // and FromHandle would then find this one. From here on the caller owns the returned handle.
    if (h) AfxPermanentMap<CGdiObject>::remove(h);
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach runs first, as the argument, so the object is empty and out of the map even when the
    // system refuses the deletion.
    return ::DeleteObject(Detach());
}

// Stock objects are shared: attaching one keeps it from being deleted by the system anyway.
BOOL CGdiObject::CreateStockObject(int nIndex) {
    return Attach(::GetStockObject(nIndex));
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    // With a null lpObject the system answers with the size of the buffer it needs.
    return ::GetObject(m_hObject, nCount, lpObject);
}

CPen* PASCAL CPen::FromHandle(HPEN hPen) {
    return gdiFromHandle<CPen>(hPen);
}
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    // As in the other create methods, a failed system call gives a null handle and so FALSE, and
    // an object that already has a handle keeps it while the new one is deleted.
    return attachNew(this, ::CreatePen(nPenStyle, nWidth, crColor));
}
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) {
    return attachNew(this, ::CreatePenIndirect(lpLogPen));
}

CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush) {
    return gdiFromHandle<CBrush>(hBrush);
}
BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return attachNew(this, ::CreateSolidBrush(crColor));
}
BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return attachNew(this, ::CreateHatchBrush(nIndex, crColor));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) {
    return attachNew(this, ::CreateBrushIndirect(lpLogBrush));
}

CFont* PASCAL CFont::FromHandle(HFONT hFont) {
    return gdiFromHandle<CFont>(hFont);
}
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                       LPCSTR lpszFacename) {
    return attachNew(this, ::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight,
                                        bItalic, bUnderline, cStrikeOut, nCharSet, nOutPrecision,
                                        nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}
BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) {
    return attachNew(this, ::CreateFontIndirect(lpLogFont));
}

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap) {
    return gdiFromHandle<CBitmap>(hBitmap);
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    // The bitmap takes its colour format from what pDC holds. A new memory context holds a
    // monochrome bitmap, so pass the window's or screen's context to get colours.
    return attachNew(this, ::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

CPalette* PASCAL CPalette::FromHandle(HPALETTE hPalette) {
    return gdiFromHandle<CPalette>(hPalette);
}
BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette) {
    return attachNew(this, ::CreatePalette(lpLogPalette));
}
UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                                 LPPALETTEENTRY lpPaletteColors) const {
    return ::GetPaletteEntries(*this, nStartIndex, nNumEntries, lpPaletteColors);
}
UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                                 LPPALETTEENTRY lpPaletteColors) {
    return ::SetPaletteEntries(*this, nStartIndex, nNumEntries, lpPaletteColors);
}
UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const {
    return ::GetNearestPaletteIndex(*this, crColor);
}

CRgn* PASCAL CRgn::FromHandle(HRGN hRgn) {
    return gdiFromHandle<CRgn>(hRgn);
}
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return attachNew(this, ::CreateRectRgn(x1, y1, x2, y2));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return attachNew(this, ::CreateRectRgnIndirect(lpRect));
}

// Device contexts

CDC::~CDC() {
    // The destructors of CPaintDC and CClientDC run before this one and detach their handles, so
    // DeleteDC is not called for contexts that must go back through EndPaint or ReleaseDC.
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC hDC) {
    if (!hDC) return nullptr;
    if (CDC* owner = AfxPermanentMap<CDC>::find(hDC)) return owner;
    // The temporary CDC does not own the context: whoever obtained hDC must still release or
    // delete it.
    return AfxTempMap<CDC, dcAlive, setDC, releaseDC>::get(hDC);
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC || m_hDC) return FALSE;
    // As with drawing objects, one context has at most one owner, and the handles are set only
    // once the map has accepted the pair.
    if (!AfxPermanentMap<CDC>::add(hDC, this)) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) AfxPermanentMap<CDC>::remove(h);
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    // Tested before the system call, because Attach would refuse the new context and nobody would
    // hold its handle.
    if (m_hDC) return FALSE;
    // With a null pDC the system makes a memory context that matches the screen.
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    // Detach clears both handles first, so the destructor does not delete the context a second
    // time.
    return ::DeleteDC(Detach());
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}
BOOL CDC::RestoreDC(int nSavedDC) {
    // A negative number counts back from the latest save: -1 restores the state of the last
    // SaveDC.
    return ::RestoreDC(m_hDC, nSavedDC);
}
int CDC::GetDeviceCaps(int nIndex) const {
    return ::GetDeviceCaps(m_hAttribDC, nIndex);
}

CPen* CDC::SelectObject(CPen* pPen) {
    // Returns the previously selected pen, so callers can select it back before deleting their
    // own. That object is often a temporary one, so use it soon and do not keep the pointer past
    // idle time. A failed selection, such as one with a null pPen, gives null.
    return CPen::FromHandle(
        static_cast<HPEN>(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
    return CBrush::FromHandle(
        static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* pFont) {
    return CFont::FromHandle(
        static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    // The system takes a bitmap into memory contexts only, and into one of them at a time, so
    // select it out of the first before using it in a second.
    return CBitmap::FromHandle(
        static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}
// A region is copied as the clip; the answer is the region kind.
int CDC::SelectObject(CRgn* pRgn) {
    // The system returns the kind as a handle-sized value, so it is cast to an integer of that
    // size before it is narrowed to int; it must not reach FromHandle.
    return static_cast<int>(
        reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    // For pens, brushes, fonts and bitmaps. A region needs the CRgn overload, because the system
    // then answers with a number and not with the previous object's handle.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int nIndex) {
    // The stock object gets no owner here, and it needs none, since stock objects do not have to
    // be deleted.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}
CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground) {
    HPALETTE h = pPalette ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr;
    // Palettes have their own system call, as SelectObject does not accept them. The colours take
    // effect in the device after RealizePalette.
    return CPalette::FromHandle(::SelectPalette(m_hDC, h, bForceBackground));
}
UINT CDC::RealizePalette() {
    return ::RealizePalette(m_hDC);
}

COLORREF CDC::SetBkColor(COLORREF crColor) {
    return ::SetBkColor(m_hDC, crColor);
}
COLORREF CDC::GetBkColor() const {
    // Settings are written through m_hDC and read through m_hAttribDC; Attach keeps the two equal,
    // so a getter sees what its setter stored.
    return ::GetBkColor(m_hAttribDC);
}
int CDC::SetBkMode(int nBkMode) {
    return ::SetBkMode(m_hDC, nBkMode);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hAttribDC);
}
int CDC::SetROP2(int nDrawMode) {
    return ::SetROP2(m_hDC, nDrawMode);
}
int CDC::GetROP2() const {
    return ::GetROP2(m_hAttribDC);
}
int CDC::SetStretchBltMode(int nStretchMode) {
    return ::SetStretchBltMode(m_hDC, nStretchMode);
}
int CDC::GetStretchBltMode() const {
    return ::GetStretchBltMode(m_hAttribDC);
}
COLORREF CDC::SetTextColor(COLORREF crColor) {
    return ::SetTextColor(m_hDC, crColor);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hAttribDC);
}
UINT CDC::SetTextAlign(UINT nFlags) {
    return ::SetTextAlign(m_hDC, nFlags);
}
UINT CDC::GetTextAlign() const {
    return ::GetTextAlign(m_hAttribDC);
}
int CDC::SetPolyFillMode(int nPolyFillMode) {
    return ::SetPolyFillMode(m_hDC, nPolyFillMode);
}
int CDC::GetPolyFillMode() const {
    return ::GetPolyFillMode(m_hAttribDC);
}
CPoint CDC::SetBrushOrg(int x, int y) {
    CPoint old;
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}

int CDC::SetMapMode(int nMapMode) {
    return ::SetMapMode(m_hDC, nMapMode);
}
int CDC::GetMapMode() const {
    return ::GetMapMode(m_hAttribDC);
}
CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old;
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    // The setters and the offset and scale calls return the former value, which lets a caller put
    // it back afterwards.
    return old;
}
CPoint CDC::GetViewportOrg() const {
    CPoint p;
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    // The offset is added to the present origin: from x 10 an offset of 5 leads to 15, and the
    // result holds 10.
    CPoint old;
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}
// Extents count in the isotropic and anisotropic mapping modes; the system ignores them in the
// others. In the isotropic mode set the window extent first, since the viewport extent is fitted
// to it. With both origins at 0, a window extent of 1000 and a viewport extent of 200 put logical
// 500 at device 100.
CSize CDC::SetViewportExt(int cx, int cy) {
    CSize old;
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return old;
}
CSize CDC::GetViewportExt() const {
    CSize s;
    ::GetViewportExtEx(m_hAttribDC, &s);
    return s;
}
CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    // Each extent is multiplied by its first number and then divided by the second: 200 with 3 and
    // 2 becomes 300, and the result holds 200.
    CSize old;
    ::ScaleViewportExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &old);
    return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint old;
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetWindowOrg() const {
    CPoint p;
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}
CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight) {
    CPoint old;
    ::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    CSize old;
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}
CSize CDC::GetWindowExt() const {
    CSize s;
    ::GetWindowExtEx(m_hAttribDC, &s);
    return s;
}
CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    CSize old;
    ::ScaleWindowExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &old);
    return old;
}
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const {
    ::DPtoLP(m_hAttribDC, lpPoints, nCount);
}
// A RECT is four coordinates in a row, so it is converted as two points, left-top and
// right-bottom. In a mapping mode whose y axis points up, top comes out greater than bottom;
// NormalizeRect puts such a rectangle in order.
void CDC::DPtoLP(LPRECT lpRect) const {
    ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const {
    ::LPtoDP(m_hAttribDC, lpPoints, nCount);
}
void CDC::LPtoDP(LPRECT lpRect) const {
    ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::IntersectClipRect(LPCRECT r) {
    // The rectangle is read here, so it must not be null.
    return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom);
}
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::SelectClipRgn(CRgn* pRgn) {
    // A null region removes the clip. The system copies the region, so pRgn may be deleted right
    // afterwards.
    return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}
int CDC::GetClipBox(LPRECT lpRect) const {
    return ::GetClipBox(m_hDC, lpRect);
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old;
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}
BOOL CDC::LineTo(int x, int y) {
    // Draws from the current position that MoveTo set, leaves out the end point itself, and moves
    // the position there.
    return ::LineTo(m_hDC, x, y);
}
BOOL CDC::Polyline(const POINT* lpPoints, int nCount) {
    return ::Polyline(m_hDC, lpPoints, nCount);
}
BOOL CDC::Polygon(const POINT* lpPoints, int nCount) {
    return ::Polygon(m_hDC, lpPoints, nCount);
}
BOOL CDC::PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount) {
    // nCount is the number of polygons, not of points: counts of 3 and 4 with nCount 2 read seven
    // points.
    return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
}
BOOL CDC::PolyDraw(const POINT* lpPoints, const BYTE* lpTypes, int nCount) {
    return ::PolyDraw(m_hDC, lpPoints, lpTypes, nCount);
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Rectangle(LPCRECT r) {
    return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom);
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Ellipse(LPCRECT r) {
    return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom);
}
// Takes its brush as an argument, so the brush selected in the context plays no part. The right
// and bottom edges are not painted.
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    // Uses a short-lived brush of its own, deleted after the fill, so the selected brush and the
    // background colour stay as they were. If no brush can be made, nothing is drawn.
    HBRUSH brush = ::CreateSolidBrush(clr);
    if (!brush) return;
    ::FillRect(m_hDC, lpRect, brush);
    ::DeleteObject(brush);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // Size becomes corners: x 10 with cx 30 gives a right edge of 40.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}
// Drawn by exclusive or, so a second call with the same rectangle removes it.
void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::DrawFocusRect(m_hDC, lpRect);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    return ::SetPixel(m_hDC, x, y, crColor);
}
COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) {
    // A null source suits raster operations that read no source, such as BLACKNESS.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                    dwRop);
}
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    return ::TextOut(m_hDC, x, y, lpszString, nCount);
}
BOOL CDC::TextOut(int x, int y, const CString& str) {
    return ::TextOut(m_hDC, x, y, str, str.GetLength());
}
CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    // Measured with the font selected at the moment, so select the drawing font before asking.
    CSize size;
    ::GetTextExtentPoint(m_hAttribDC, lpszString, nCount, &size);
    return size;
}
BOOL CDC::GetTextMetrics(LPTEXTMETRICA lpMetrics) const {
    return ::GetTextMetrics(m_hAttribDC, lpMetrics);
}

int CDC::StartDoc(LPDOCINFOA lpDocInfo) {
    return ::StartDoc(m_hDC, lpDocInfo);
}
int CDC::StartDoc(LPCSTR lpszDocName) {
    // The zeroed structure leaves the output name null, which sends the job to the device of this
    // context and not to a file. After StartDoc, each page goes between StartPage and EndPage, and
    // EndDoc closes the job.
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = lpszDocName;
    return ::StartDoc(m_hDC, &info);
}
int CDC::StartPage() {
    return ::StartPage(m_hDC);
}
int CDC::EndPage() {
    return ::EndPage(m_hDC);
}
int CDC::EndDoc() {
    return ::EndDoc(m_hDC);
}
int CDC::AbortDoc() {
    return ::AbortDoc(m_hDC);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // BeginPaint also marks the window's update region as painted, so build this object only while
    // handling WM_PAINT. If it fails, Attach refuses the null handle and the destructor does
    // nothing.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hDC) {
        // Clears m_hDC so that ~CDC, which runs next, does not delete the context. EndPaint finds
        // it in m_ps, which must be the structure that BeginPaint filled.
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // A null window gives the context of the whole screen.
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    // Detach hands over the handle and empties the object, so the base destructor has nothing left
    // to delete.
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}
