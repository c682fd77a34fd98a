// Menus of the class library.
#include "afx_handles.h"
#include "afxwin.h"

namespace {

// Pairs CMenu objects with menu handles. Attach makes an object the owner in the permanent map,
// and its destructor then destroys the menu, while FromHandle gives a temporary, non-owning object
// for a menu that has no owner. The item methods pass the held handle to the system call of the
// same name.
bool menuAlive(void* h) {
    return IsMenu(static_cast<HMENU>(h)) != FALSE;
}
void setMenu(CMenu* menu, void* h) {
    menu->m_hMenu = static_cast<HMENU>(h);
}
// Without this, deleting a temporary object would destroy the menu itself through ~CMenu.
void releaseMenu(CMenu* menu) {
    menu->m_hMenu = nullptr;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() {
    DestroyMenu();
}

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu) return nullptr;
    if (CMenu* owner = AfxPermanentMap<CMenu>::find(hMenu)) return owner;
    return AfxTempMap<CMenu, menuAlive, setMenu, releaseMenu>::get(hMenu);
}

BOOL CMenu::Attach(HMENU hMenu) {
    if (!hMenu || m_hMenu) return FALSE;
    // Fails when another object owns the menu; m_hMenu stays null, so this object will not destroy
    // it.
    if (!AfxPermanentMap<CMenu>::add(hMenu, this)) return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (h) AfxPermanentMap<CMenu>::remove(h);
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}
BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

// A submenu destroyed with its parent menu first is simply gone here.
BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    // With MF_POPUP in nFlags, nIDNewItem carries the handle of a submenu, which the system then
    // destroys together with this menu.
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    // Deleting an item that opens a submenu destroys the submenu too.
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    // The system's -1 for a missing item becomes 0xFFFFFFFF.
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}
UINT CMenu::GetMenuItemCount() const {
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}
UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::GetMenuState(m_hMenu, nID, nFlags);
}
int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuString(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}
CMenu* CMenu::GetSubMenu(int nPos) const {
    // An item without a submenu gives null.
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    // With TPM_RETURNCMD in nFlags the result is the chosen command's identifier, not just TRUE.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}
