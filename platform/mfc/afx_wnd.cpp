// Command targets and windows of the class library: message maps, the window procedure that
// routes messages to the objects, creation, subclassing, and the window helpers.
#include <cstdio>

#include "afx_handles.h"
#include "afxwin.h"

namespace {

// The message being handled, for Default().
struct CurrentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
CurrentMessage current{};

// The object whose CreateEx is making its window: it takes the window at the first message.
CWnd* creating = nullptr;

bool wndAlive(void* h) {
    // A window can be destroyed by others, so the sweep asks the system whether the handle still
    // names one.
    return IsWindow(static_cast<HWND>(h)) != FALSE;
}
template <class T>
void setWnd(T* wnd, void* h) {
    wnd->m_hWnd = static_cast<HWND>(h);
}
template <class T>
void releaseWnd(T* wnd) {
    // Empties the temporary object so that its destructor leaves the window alone.
    wnd->m_hWnd = nullptr;
}

// The class of the windows this module creates itself (one name per module, so that each
// module's procedure reaches its own objects).
LPCSTR afxWndClass() {
    // Static because the caller uses the returned pointer after this function ends; each call
    // writes the same text, made from the module's instance handle.
    static char name[40];
    std::snprintf(name, sizeof name, "AfxWnd:%p", static_cast<void*>(AfxGetInstanceHandle()));
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, name, &wc)) return name;
    // Without CS_DBLCLKS the system would not send double-click messages to these windows. No
    // background brush is set, so default erasing paints nothing.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) ? name : nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// Message maps

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    // The entry with a null function ends the table, and the null base function ends the walk in
    // FindMessageEntry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    // Starts at the map of the object's own class and moves towards the base classes, so a derived
    // class's entry wins over its base's. Within one map the first match wins.
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != nMessage) continue;
            // Commands must also match the notification code and fall in the identifier range:
            // with nID 100 and nLastID 109, 105 matches and 110 goes on searching. Other messages
            // are matched by number alone.
            if (nMessage == WM_COMMAND && (e->nCode != nCode || nID < e->nID || nID > e->nLastID))
                continue;
            return e;
        }
    }
    return nullptr;
}

// CWnd itself handles just the window's last message. A derived class that handles it too must
// call CWnd::OnNcDestroy, or the object stays attached to a dead handle.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

// The window procedure

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Messages come in here, go to the owning object's WindowProc, then through OnWndMsg to a
    // message map entry, and fall back to DefWindowProc when none matches. Temporary objects are
    // not looked up, so they get no messages this way.
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (!wnd && creating && !creating->m_hWnd) {
        CWnd* made = creating;
        // Cleared before the message is handled, so that a window created inside the handler is
        // not taken for this one.
        creating = nullptr;
        if (made->Attach(hWnd)) wnd = made;
    }
    if (!wnd) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    // Handlers can cause further messages before they return. If a WM_SIZE handler sends another
    // message, the inner call replaces current, and the saved copy brings WM_SIZE back for a later
    // Default(). The copy is on the stack because wnd may be deleted when WindowProc returns.
    CurrentMessage saved = current;
    current = CurrentMessage{hWnd, nMsg, wParam, lParam};
    LRESULT result = wnd->WindowProc(nMsg, wParam, lParam);
    current = saved;
    return result;
}

// Windows

CWnd::~CWnd() {
    // Destroying the window sends WM_NCDESTROY back to this object, and OnNcDestroy then detaches
    // it. The derived parts are already gone, so their handlers do not run; a class that needs
    // them must call DestroyWindow earlier.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
    // Reached with a handle only when the destruction above did not detach the object; the map
    // must not keep a pointer to a deleted object.
    if (m_hWnd) Detach();
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* owner = FromHandlePermanent(hWnd)) return owner;
    return AfxTempMap<CWnd, wndAlive, setWnd<CWnd>, releaseWnd<CWnd>>::get(hWnd);
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? AfxPermanentMap<CWnd>::find(hWnd) : nullptr;
}

CScrollBar* AFXAPI AfxScrollBarFromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    CWnd* owner = CWnd::FromHandlePermanent(hWnd);
    // A temporary CWnd could not be cast to CScrollBar, so an unowned scroll bar gets its object
    // from a separate map of real CScrollBar objects.
    if (owner && owner->IsKindOf(RUNTIME_CLASS(CScrollBar))) return static_cast<CScrollBar*>(owner);
    return AfxTempMap<CScrollBar, wndAlive, setWnd<CScrollBar>, releaseWnd<CScrollBar>>::get(hWnd);
}

BOOL CWnd::Attach(HWND hWndNew) {
    // One window per object and one owning object per window; a refused call changes nothing.
    if (!hWndNew || m_hWnd || FromHandlePermanent(hWndNew)) return FALSE;
    if (!AfxPermanentMap<CWnd>::add(hWndNew, this)) return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) AfxPermanentMap<CWnd>::remove(h);
    m_hWnd = nullptr;
    return h;
}

WNDPROC* CWnd::GetSuperWndProcAddr() {
    // Gives the address, so that subclassing can store the previous procedure there and
    // DefWindowProc can read it.
    return &m_pfnSuper;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attached before the procedure is exchanged, so that the first message to reach AfxWndProc
    // already finds its object.
    if (!Attach(hWnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    if (!old) {
        // The exchange failed and the window keeps its own procedure, so the pairing is undone.
        Detach();
        return FALSE;
    }
    *GetSuperWndProcAddr() = old;
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    WNDPROC* super = GetSuperWndProcAddr();
    // Puts the previous procedure back before the object lets go, so the window goes on working
    // without it. The caller gets the live handle.
    if (*super) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*super));
    *super = nullptr;
    return Detach();
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    // Corners become a size: left 10 and right 110 give a width of 100. A child window's
    // identifier travels in the menu argument, and pContext reaches WM_CREATE as the creation
    // parameter.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// Without a class name the window is of this module's own class and every message, from the
// first, reaches the object; a window of another class is subclassed once it exists.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    bool own = lpszClassName == nullptr;
    LPCSTR cls = own ? afxWndClass() : lpszClassName;
    if (!cls) return FALSE;
    CWnd* outer = creating;
    // Lets AfxWndProc attach this object at the window's first message, which arrives before
    // CreateWindowExA returns.
    if (own) creating = this;
    HWND h = ::CreateWindowExA(dwExStyle, cls, lpszWindowName, dwStyle, x, y, nWidth, nHeight,
                               hWndParent, nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    // Also needed when creation fails before any message: a left-over pointer would claim the next
    // unknown window.
    if (own) creating = outer;
    // When OnCreate returns -1 the system destroys the window, and PostNcDestroy may already have
    // deleted this object, so no member is read before this return.
    if (!h) return FALSE;
    if (!own && !SubclassWindow(h)) {
        ::DestroyWindow(h);
        return FALSE;
    }
    // False when the object no longer holds the new window, or could not be attached to it.
    return m_hWnd == h ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // OnNcDestroy runs inside this call, so afterwards m_hWnd is normally null and the object
    // itself may be gone.
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::Default() {
    // Repeats the message as it arrived; changes a handler made to its own arguments are not
    // passed on.
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    UINT code = 0, id = 0;
    if (message == WM_COMMAND) {
        // A wParam of 0x00010064 gives code 1 and identifier 100.
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, code, id);
    if (!entry) return FALSE;
    // The handler may end the object (PostNcDestroy): nothing of it is touched after this.
    LRESULT result = entry->pfn(this, wParam, lParam);
    if (pResult) *pResult = result;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC super = *GetSuperWndProcAddr();
    // A stored AfxWndProc would lead straight back to this object and recurse without end.
    // CallWindowProcA is used because the stored value may be a special handle and not a plain
    // function address.
    if (super && super != AfxWndProc)
        return ::CallWindowProcA(super, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// The place for a derived class made with new to delete itself; nothing touches the object
// afterwards.
void CWnd::PostNcDestroy() {}

// The last message of the window: the previous procedure sees it too, then the object lets go.
void CWnd::OnNcDestroy() {
    // The order matters: Default needs the handle and the previous procedure, Detach gives up the
    // handle, and PostNcDestroy comes last because it may delete the object.
    Default();
    Detach();
    PostNcDestroy();
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}
CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}
void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}
// Converts the left-top and right-bottom corners as two points, each read from two neighbouring
// fields.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // A null pWndInsertAfter equals HWND_TOP and puts the window on top, unless nFlags holds
    // SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy,
                          nFlags);
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}
// Paints at once: WM_PAINT is handled before this returns, or is not sent when nothing is invalid.
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
CDC* CWnd::GetDC() {
    // The temporary CDC does not release the context, so each call needs a matching ReleaseDC.
    return CDC::FromHandle(::GetDC(m_hWnd));
}
int CWnd::ReleaseDC(CDC* pDC) {
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}
int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}
int CWnd::GetScrollPos(int nBar) const {
    return ::GetScrollPos(m_hWnd, nBar);
}
void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
    ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
}

CWnd* CWnd::SetCapture() {
    // Returns the window that had the mouse capture before, or null.
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* PASCAL CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Waits for the answer, whereas PostMessage queues the message and returns at once.
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}
int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}
BOOL CWnd::OpenClipboard() {
    // On success the clipboard stays closed to other programs until CloseClipboard is called.
    return ::OpenClipboard(m_hWnd);
}

int CWnd::OnCreate(LPCREATESTRUCT) {
    // The default handlers ignore their arguments and repeat the current message through
    // Default(), so call them only while that message is being handled. An override that returns
    // -1 stops the creation.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    // The system's default answer to WM_CLOSE destroys the window; an override that skips it keeps
    // the window open.
    Default();
}
void CWnd::OnPaint() {
    // An override must create a CPaintDC or call this, or the area stays invalid and WM_PAINT
    // keeps coming.
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    // Nonzero tells the system that the background has been erased.
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    // By default the parent window may choose the cursor first; nonzero ends the search.
    return static_cast<BOOL>(Default());
}
void CWnd::OnPaletteChanged(CWnd*) {
    Default();
}
BOOL CWnd::OnQueryNewPalette() {
    return static_cast<BOOL>(Default());
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
