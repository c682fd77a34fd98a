// The windowed part of the class library: points, sizes and rectangles; drawing objects and
// device contexts; menus; command targets with message maps; windows with subclassing; and the
// application object.
#pragma once

#include "afx.h"

// Wraps the Win32 handles for drawing, menus and windows in C++ objects, and turns window messages
// into calls of member functions. Geometry classes add operators to the Win32 structs, so they
// pass straight into the calls declared here. A class that handles messages has a static table of
// entries, linked to the table of its base class; a search starts at the most derived table
// through the virtual GetMessageMap. The entry's thunk casts the target back to the class that
// declared the table and unpacks wParam and lParam. Objects made by FromHandle may last only until
// idle time, so code must not keep them between messages.
class CDC;
class CWnd;
class CMenu;
class CScrollBar;
struct CCreateContext;

// Geometry

class CSize : public SIZE {
  public:
    // A bare SIZE declared as a local has undefined contents; this constructor makes the default a
    // defined zero size.
    CSize() : SIZE{0, 0} {}
    CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
    CSize(SIZE initSize) : SIZE(initSize) {}
    // Reads a displacement as an extent, x into cx and y into cy: the point (30, 12) becomes 30
    // wide and 12 high.
    CSize(POINT initPt) : SIZE{initPt.x, initPt.y} {}
    // Takes a plain SIZE by value, so a CSize compares with a SIZE from Win32 without a conversion
    // at the call.
    bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const { return !(*this == size); }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    // The result may be negative, as nothing is clamped: (3, 4) less (10, 4) is (-7, 0).
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
};

// Adds neither data nor virtual functions to POINT, so the address of a CPoint, or of an array of
// them, can go wherever an LPPOINT is expected, as in LPtoDP. Adding a member would break that for
// arrays.
class CPoint : public POINT {
  public:
    CPoint() : POINT{0, 0} {}
    CPoint(int initX, int initY) : POINT{initX, initY} {}
    CPoint(POINT initPt) : POINT(initPt) {}
    CPoint(SIZE initSize) : POINT{initSize.cx, initSize.cy} {}
    // From the packed coordinates of a mouse message (signed 16-bit x and y).
    explicit CPoint(LPARAM dwPoint)
        : POINT{static_cast<SHORT>(LOWORD(dwPoint)), static_cast<SHORT>(HIWORD(dwPoint))} {}
    // Moves the point in place, unlike operator+, which leaves its operands alone and answers a
    // new point.
    void Offset(int xOffset, int yOffset) {
        x += xOffset;
        y += yOffset;
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    bool operator==(POINT point) const { return x == point.x && y == point.y; }
    bool operator!=(POINT point) const { return !(*this == point); }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    // The difference of two positions comes back as a CPoint, not a CSize; use the CSize
    // constructor that takes a POINT where an extent is needed.
    CPoint operator-(POINT point) const { return CPoint(x - point.x, y - point.y); }
    // Answers the point itself, so the result can be used further in the same expression.
    CPoint& operator+=(POINT point) {
        Offset(point);
        return *this;
    }
    // Subtracts by offsetting with both coordinates negated: (10, 10) -= (3, 4) calls Offset(-3,
    // -4) and leaves (7, 6).
    CPoint& operator-=(POINT point) {
        Offset(-point.x, -point.y);
        return *this;
    }
};

// Holds the four sides of a RECT and nothing more, so it can be passed as one. The right and
// bottom sides lie just outside the area, which is why Width is right - left with no 1 added.
// Constructors store the sides as given and do not order them.
class CRect : public RECT {
  public:
    CRect() : RECT{0, 0, 0, 0} {}
    // The last two arguments are the right and bottom sides, not a width and height; the
    // constructor from a POINT and a SIZE serves that case.
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& srcRect) : RECT(srcRect) {}
    // Copies through the pointer at once, so it must not be null; later changes to the source do
    // not reach this rectangle.
    CRect(LPCRECT lpSrcRect) : RECT(*lpSrcRect) {}
    // Adds the size to the corner: the point (10, 20) with the size (30, 40) gives the sides 10,
    // 20, 40, 60.
    CRect(POINT point, SIZE size) : RECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    // The corners are stored as they come. After a drag up and to the left, from (50, 50) to (20,
    // 10), Width is -30 and Height is -40 until NormalizeRect is called.
    CRect(POINT topLeft, POINT bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction towards zero: sides 1 and 4 give 2, while sides -3 and 0
    // give -1. The sum of the sides is formed first and must fit in a LONG.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // True also when the sides are crossed (right <= left or bottom <= top), so normalise a
    // dragged rectangle before testing it. The leading :: is needed because the member hides the
    // Win32 function of the same name.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty, as all four sides must be zero: {5, 5, 5, 5} is empty but not
    // null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // Left and top count as inside, right and bottom as outside: {0, 0, 10, 10} holds (9, 9) but
    // not (10, 10). A rectangle with crossed sides holds no point.
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }
    void SetRect(int x1, int y1, int x2, int y2) { ::SetRect(this, x1, y1, x2, y2); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
    BOOL EqualRect(LPCRECT lpRect) const { return ::EqualRect(this, lpRect); }
    // Each side moves outwards, so the width grows by twice x: {10, 10, 20, 20} inflated by 2 and
    // 3 becomes {8, 7, 22, 23}.
    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    // Nothing stops the sides from crossing: {0, 0, 10, 10} deflated by 6 becomes {6, 6, 4, 4},
    // which IsRectEmpty reports as empty.
    void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(POINT point) { ::OffsetRect(this, point.x, point.y); }
    // Swaps the sides so that left <= right and top <= bottom.
    void NormalizeRect();
    // Stores the common part here and answers whether there is one: {0, 0, 10, 10} and {5, 5, 20,
    // 20} give {5, 5, 10, 10}. Without an overlap the rectangle becomes all zero and the answer is
    // FALSE.
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) {
        return ::IntersectRect(this, lpRect1, lpRect2);
    }
    // An empty rectangle is left out of the union, so a bounding box can start empty and grow from
    // the first real rectangle instead of always reaching to the origin.
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::UnionRect(this, lpRect1, lpRect2); }

    // The pointer is to this object itself, so a call that takes an LPRECT writes straight into
    // it, and the pointer is good only while the rectangle lives.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    bool operator==(const RECT& rect) const { return ::EqualRect(this, &rect) != FALSE; }
    bool operator!=(const RECT& rect) const { return !(*this == rect); }
    void operator+=(POINT point) { OffsetRect(point); }
    // Calls the Win32 function with both coordinates negated, moving the rectangle without
    // changing its size.
    void operator-=(POINT point) { ::OffsetRect(this, -point.x, -point.y); }
    // The rectangle is both a source and the destination; it ends up all zero when the two do not
    // overlap.
    void operator&=(const RECT& rect) { ::IntersectRect(this, this, &rect); }
    void operator|=(const RECT& rect) { ::UnionRect(this, this, &rect); }
};

// Drawing objects. An object owns its handle (deleted with the object) once created or
// attached; FromHandle answers the object that owns a handle, or a temporary one that the
// library deletes later (after its handle is gone, or at idle time).

class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
  public:
    // Null while there is no object. The derived classes cast it to their own handle type without
    // a check, so a handle of another kind attached here would go unnoticed.
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    // Win32 does not delete a pen or brush that is still selected into a DC, so select the earlier
    // object back before this one goes.
    ~CGdiObject() override;
    operator HGDIOBJ() const { return m_hObject; }
    // Answers null for an object without a handle, but reads the member, so it must not be called
    // through a null pointer.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
    // Hands the handle over to this object; the caller must no longer delete it.
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    // windows.h defines GetObject as a macro for the A or W name, and the member takes that name
    // too. Code that calls it must be built with the same character setting as the library, or it
    // will not link. The same goes for other members named like Win32 text functions.
    int GetObject(int nCount, LPVOID lpObject) const;
};

// Like the other kinds of drawing object below, adds typed creation and a typed handle but no
// data; the handle lives in CGdiObject.
class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
  public:
    CPen() = default;
    // The result of CreatePen is dropped here. Code that must notice a failure makes an empty CPen
    // and calls CreatePen itself.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    // Hides the FromHandle of CGdiObject, so the caller gets a CPen without a cast.
    static CPen* PASCAL FromHandle(HPEN hPen);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
  public:
    CBrush() = default;
    // Explicit because COLORREF is a plain integer type; otherwise a number could turn into a
    // brush unnoticed where a CBrush is expected.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    CBrush(int nIndex, COLORREF crColor) { CreateHatchBrush(nIndex, crColor); }
    static CBrush* PASCAL FromHandle(HBRUSH hBrush);
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
  public:
    static CFont* PASCAL FromHandle(HFONT hFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                    BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                    BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                    LPCSTR lpszFacename);
    BOOL CreateFontIndirect(const LOGFONTA* lpLogFont);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
  public:
    static CBitmap* PASCAL FromHandle(HBITMAP hBitmap);
    // Pass the DC of a window or printer, not a fresh memory DC: that one starts with a monochrome
    // bitmap, and a bitmap compatible with it is monochrome too.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

// Goes into a DC through CDC::SelectPalette. SelectObject would still compile, by way of its
// CGdiObject overload, but the GDI call of that name does not select palettes.
class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
  public:
    static CPalette* PASCAL FromHandle(HPALETTE hPalette);
    BOOL CreatePalette(LPLOGPALETTE lpLogPalette);
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                           LPPALETTEENTRY lpPaletteColors) const;
    UINT SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors);
    UINT GetNearestPaletteIndex(COLORREF crColor) const;
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
  public:
    static CRgn* PASCAL FromHandle(HRGN hRgn);
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

// Device contexts. A CDC owns its DC (deleted with the object) once created or attached;
// CPaintDC and CClientDC give theirs back to the window instead.

class CDC : public CObject {
    // Can be made dynamically because it has a default constructor; Construct needs one.
    DECLARE_DYNCREATE(CDC)
  public:
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;  // the DC attributes and measurements are read from

    CDC() = default;
    ~CDC() override;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* PASCAL FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    // Answers a number for the saved state, to be given to RestoreDC; it brings back the selected
    // objects and attributes together, so they need not be restored one by one.
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    // Objects
    CPen* SelectObject(CPen* pPen);
    // Answers the object selected before. Keep it for the length of the drawing and select it back
    // before the new one is destroyed.
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Answers a region code instead of the earlier region, because GDI selects a copy: the CRgn
    // can be changed or deleted afterwards, and there is nothing to select back.
    int SelectObject(CRgn* pRgn);
    // Chosen when the pointer is a plain CGdiObject*, as SelectStockObject answers, so that result
    // can be selected back without a cast. A bare nullptr is ambiguous among these overloads.
    CGdiObject* SelectObject(CGdiObject* pObject);
    CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    // Comes after SelectPalette: selecting alone does not map the logical palette's colours to the
    // device.
    UINT RealizePalette();

    // Attributes
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    int SetROP2(int nDrawMode);
    int GetROP2() const;
    int SetStretchBltMode(int nStretchMode);
    int GetStretchBltMode() const;
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    int SetPolyFillMode(int nPolyFillMode);
    int GetPolyFillMode() const;
    CPoint SetBrushOrg(int x, int y);

    // Coordinates
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    CSize GetViewportExt() const;
    // Multiplies before dividing: an x extent of 100 with xNum 3 and xDenom 2 becomes 150. The
    // denominators must not be zero.
    CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint GetWindowOrg() const;
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    CSize GetWindowExt() const;
    CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    // Converts the points in place; nCount must not exceed the length of the array. The default of
    // 1 suits the address of a single POINT.
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    // Converts the two corners in place. In a mapping mode whose y axis points up, top comes out
    // greater than bottom, so normalise before testing or intersecting the result.
    void DPtoLP(LPRECT lpRect) const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;

    // Clipping
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int SelectClipRgn(CRgn* pRgn);
    int GetClipBox(LPRECT lpRect) const;

    // Drawing
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    // lpPolyCounts has nCount numbers, and lpPoints holds the points of all polygons one after
    // another: counts {4, 3} with nCount 2 need 7 points.
    BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount);
    // lpTypes runs parallel to lpPoints, one type for each of the nCount points.
    BOOL PolyDraw(const POINT* lpPoints, const BYTE* lpTypes, int nCount);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and a height, while Rectangle and Ellipse take the opposite corner.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    // Draws by XOR, so a second call with the same rectangle removes the first. Keep the rectangle
    // last drawn and erase it before drawing another.
    void DrawFocusRect(LPCRECT lpRect);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                DWORD dwRop);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);

    // Text
    BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    BOOL GetTextMetrics(LPTEXTMETRICA lpMetrics) const;

    // Printing
    int StartDoc(LPDOCINFOA lpDocInfo);
    int StartDoc(LPCSTR lpszDocName);
    // Belongs between StartDoc and EndDoc, with an EndPage for each StartPage.
    int StartPage();
    int EndPage();
    int EndDoc();
    // Ends the job in place of EndDoc and discards it; do not call both.
    int AbortDoc();
};

// The DC of one paint: BeginPaint when made, EndPaint when gone.
class CPaintDC : public CDC {
    // No dynamic creation here: Construct needs a default constructor, and this class must be
    // given its window.
    DECLARE_DYNAMIC(CPaintDC)
  public:
    // Make one only while handling WM_PAINT. BeginPaint also validates the update region; a
    // handler that neither makes a CPaintDC nor passes the message on would be sent WM_PAINT again
    // and again.
    explicit CPaintDC(CWnd* pWnd);
    // Runs before the destructor of CDC, which deletes a DC it still owns, so the handle must be
    // out of m_hDC by the time this one ends.
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

  protected:
    // EndPaint needs the window as well as m_ps, so the handle is kept apart from the CWnd.
    HWND m_hWnd;
};

// A window's client-area DC: GetDC when made, ReleaseDC when gone.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
  public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

  protected:
    HWND m_hWnd;
};

// Menus; a CMenu destroys its menu (and the submenus still in it) when it goes.
class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
  public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    ~CMenu() override;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* PASCAL FromHandle(HMENU hMenu);
    BOOL Attach(HMENU hMenu);
    // Needed once another owner will destroy the menu, for example after it has become the menu
    // bar of a window, since Windows destroys that menu with its window.
    HMENU Detach();
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    // The id is pointer-sized because with MF_POPUP it carries the handle of a submenu. The
    // submenu then belongs to this menu, so a CMenu that made it must Detach it or it would be
    // destroyed twice.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    // nPosition is a command id unless nFlags has MF_BYPOSITION, because MF_BYCOMMAND is zero and
    // therefore the default.
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                    LPCSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// Message maps. Each entry names a message (and for WM_COMMAND a notification code and a
// range of command ids) and a handler thunk that calls the member function with its usual
// arguments, unpacked from wParam and lParam.
class CCmdTarget;
// One signature for all handlers lets a table be plain constant data; a lambda without captures
// converts to this pointer type.
typedef LRESULT (*AFX_PMSGHANDLER)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

// Only WM_COMMAND entries fill the code and id fields; the others leave them zero, so compare
// nMessage first.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    // First id of an inclusive range. A single command has the same value in nID and nLastID; a
    // range from 100 to 104 stores those two numbers and covers five ids.
    UINT nID;
    UINT nLastID;
    AFX_PMSGHANDLER pfn;  // null ends the entries
};

struct AFX_MSGMAP {
    // A function instead of a pointer to the base map, because each map is a static local built
    // when its function first runs. The link thus does not depend on the order in which source
    // files are initialised.
    const AFX_MSGMAP*(PASCAL* pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define CN_COMMAND 0

// Ends with public access, so members that follow it need their own label if they are not meant to
// be public. The override requires a class derived from CCmdTarget.
#define DECLARE_MESSAGE_MAP()                            \
  protected:                                             \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;    \
                                                         \
  public:

// Opens a function and an array that END_MESSAGE_MAP closes, so only entry macros may stand
// between them, without commas, as each brings its own. ThisClass is the name those macros cast
// to; it is marked unused for a map with no entries. Use it in one source file per class, since it
// defines member functions.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {      \
        return GetThisMessageMap();                          \
    }                                                        \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() { \
        using ThisClass [[maybe_unused]] = theClass;         \
        using TheBaseClass = baseClass;                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// The entry with a null handler stops a search and also keeps the array from being empty when a
// map has no entries. The map is static, so the returned pointer stays valid after the call.
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, nullptr }                                                                       \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

// The cast is unchecked and the handler is looked up in ThisClass at compile time. Handlers are
// not virtual, so a class that defines its own OnPaint must also list ON_WM_PAINT in its own map;
// an entry in a base map calls the base's version. Each body must return a value and must not
// contain a comma outside parentheses, which would split the macro's arguments.
#define AFX_MSG_ENTRY(message, body)                                                      \
    {message, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         ThisClass* pThis = static_cast<ThisClass*>(pTarget);                             \
         (void)wParam;                                                                    \
         (void)lParam;                                                                    \
         body                                                                             \
     }},

// The handler's result goes back to Windows: -1 refuses the window, 0 lets creation go on.
#define ON_WM_CREATE() \
    AFX_MSG_ENTRY(WM_CREATE, return pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, pThis->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, pThis->OnNcDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, pThis->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, pThis->OnPaint(); return 0;)
// The DC belongs to the sender of the message and is wrapped only for the call. A nonzero result
// says the background has been erased.
#define ON_WM_ERASEBKGND()       \
    AFX_MSG_ENTRY(WM_ERASEBKGND, \
                  return pThis->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
// The new client size is unpacked as unsigned words: an lParam of 0x00F00140 gives cx 320 and cy
// 240.
#define ON_WM_SIZE()                                                                        \
    AFX_MSG_ENTRY(WM_SIZE,                                                                  \
                  pThis->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
                  return 0;)
// The position is a signed 16-bit word, widened through SHORT before it becomes a UINT: 0xFFF6
// arrives as 0xFFFFFFF6, which a handler reads as -10 by casting to int. Without that step it
// would read 65526.
#define AFX_SCROLL_ENTRY(message, handler)                                                         \
    AFX_MSG_ENTRY(message, pThis->handler(LOWORD(wParam),                                          \
                                          static_cast<UINT>(static_cast<SHORT>(HIWORD(wParam))),   \
                                          AfxScrollBarFromHandle(reinterpret_cast<HWND>(lParam))); \
                  return 0;)
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
// CPoint widens the coordinates with their sign, which matters while the mouse is captured outside
// the window: an lParam of 0xFFFB0003 gives (3, -5), not (3, 65531).
#define AFX_MOUSE_ENTRY(message, handler) \
    AFX_MSG_ENTRY(message, pThis->handler(static_cast<UINT>(wParam), CPoint(lParam)); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
// The hit code can be negative: HTERROR (-2) arrives as 0xFFFE and is widened to 0xFFFFFFFE, so it
// equals the constant converted to UINT.
#define ON_WM_SETCURSOR()                                                                          \
    AFX_MSG_ENTRY(WM_SETCURSOR,                                                                    \
                  return pThis->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),      \
                                            static_cast<UINT>(static_cast<SHORT>(LOWORD(lParam))), \
                                            HIWORD(lParam));)
// wParam names the window that caused the change. A handler must compare it with its own before
// realising a palette, or it would answer its own change without end.
#define ON_WM_PALETTECHANGED()                                                               \
    AFX_MSG_ENTRY(WM_PALETTECHANGED,                                                         \
                  pThis->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); \
                  return 0;)
#define ON_WM_QUERYNEWPALETTE() \
    AFX_MSG_ENTRY(WM_QUERYNEWPALETTE, return pThis->OnQueryNewPalette();)
// The point is in screen coordinates. A menu asked for from the keyboard has an lParam of -1,
// which the signed unpacking turns into (-1, -1), so the handler must choose a place itself.
#define ON_WM_CONTEXTMENU()                                                                     \
    AFX_MSG_ENTRY(                                                                              \
        WM_CONTEXTMENU,                                                                         \
        pThis->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam)); \
        return 0;)
// The low word of lParam is the repeat count and the high word holds the scan code and key flags:
// 0x001E0001 gives a count of 1 and flags 0x001E.
#define AFX_KEY_ENTRY(message, handler)                                                      \
    AFX_MSG_ENTRY(message,                                                                   \
                  pThis->handler(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); \
                  return 0;)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
// Here wParam is a character code, whereas for the two key messages above it is a virtual-key
// code.
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)

// Any message, to `LRESULT memberFxn(WPARAM, LPARAM)`.
#define ON_MESSAGE(message, memberFxn) \
    AFX_MSG_ENTRY(message, return pThis->memberFxn(wParam, lParam);)

// WM_COMMAND from a menu or accelerator: `void memberFxn()`, or `void memberFxn(UINT nID)` for
// a range of ids.
#define ON_COMMAND(id, memberFxn)                                          \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                  \
         static_cast<ThisClass*>(pTarget)->memberFxn();                    \
         return 0;                                                         \
     }},
// The handler receives the id from the low word of wParam, so one function can serve the whole
// range and tell its commands apart. Both ends belong to the range.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                          \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast),           \
     [](CCmdTarget* pTarget, WPARAM wParam, LPARAM) -> LRESULT {                         \
         static_cast<ThisClass*>(pTarget)->memberFxn(static_cast<UINT>(LOWORD(wParam))); \
         return 0;                                                                       \
     }},

// An object that receives messages through its message map.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    CCmdTarget() = default;

  protected:
    // Written out instead of using DECLARE_MESSAGE_MAP, whose GetMessageMap is marked override:
    // CObject has no such function, so the chain of maps starts here.
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    // Virtual so that a search begun in CCmdTarget code starts from the map of the object's real
    // class.
    virtual const AFX_MSGMAP* GetMessageMap() const;

  public:
    // The entry of this object's map (or of its bases' maps) for the message, or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// Windows. A CWnd is attached to one window at a time; SubclassWindow also routes the window's
// messages through the object's message map, keeping the window's previous procedure where
// GetSuperWndProcAddr says (by default in the object itself), and Default() passes the message
// being handled on to that procedure.
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
  public:
    // Null while the object is not attached to a window.
    HWND m_hWnd = nullptr;

    CWnd() = default;
    ~CWnd() override;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* PASCAL FromHandle(HWND hWnd);
    static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID,
                        CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                          DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                          HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    // Takes a rectangle and a CWnd parent where the virtual one takes numbers and handles. A
    // derived class that overrides either overload hides the other unless it adds a using
    // declaration.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    // Answers the address of the place, not the procedure itself, so that an override can keep it
    // elsewhere, for instance in one static variable shared by the windows of a class.
    virtual WNDPROC* GetSuperWndProcAddr();

    // Has no parameters, as it works on the message being handled: changing the unpacked arguments
    // in a handler does not change what is passed on. Call it only from within a handler.
    LRESULT Default();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The return value says whether the message was handled, so the handler's own answer, which
    // may well be 0, needs pResult.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy();

    // The window
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    CWnd* GetParent() const;
    BOOL IsWindowVisible() const;
    BOOL ShowWindow(int nCmdShow);
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);

    // Painting
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    CDC* GetDC();
    // Gives back a DC from GetDC. Such a DC is released, not deleted, so pair the two calls for
    // the same window.
    int ReleaseDC(CDC* pDC);

    // Scroll bars
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);

    // Input, messages and the rest
    CWnd* SetCapture();
    static CWnd* PASCAL GetCapture();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Returns before the message is handled, unlike SendMessage, so lParam must not point to a
    // local variable of the caller.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
    BOOL OpenClipboard();

    // Handlers; each passes the message on (Default) unless a class overrides it.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnPaletteChanged(CWnd* pFocusWnd);
    afx_msg BOOL OnQueryNewPalette();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    // Gives derived classes a map to name as their base in BEGIN_MESSAGE_MAP. The macro leaves
    // access public, hence the label after it.
    DECLARE_MESSAGE_MAP()

  protected:
    // The window's previous procedure, null until one is stored.
    WNDPROC m_pfnSuper = nullptr;
};

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};

// The scroll-bar control of a scroll message, or null for a window's own bars.
CScrollBar* AFXAPI AfxScrollBarFromHandle(HWND hWnd);

// The procedure of every window the class library routes through message maps.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The application: one object per module, made when the module is loaded. In a library,
// InitInstance runs when the library is loaded (DllMain) and ExitInstance before it is unloaded.
class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
  public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;
    LPCSTR m_pszAppName;
    HINSTANCE m_hInstance = nullptr;

    // When run from DllMain the loader lock is held, so an override must not load libraries or
    // wait for other threads there.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Deletes the temporary objects of FromHandle; answers FALSE (no more idle work).
    virtual BOOL OnIdle(LONG lCount);

    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AFXAPI AfxGetApp();
// The module the class library is linked into, which holds its resources.
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
