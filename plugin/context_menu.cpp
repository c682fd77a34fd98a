/*
 * Fills the viewer window's right-click menu and carries out the commands chosen from it.
 * OnRButtonDown builds the menu afresh at each click, so its check marks and greyed items follow
 * the current view and screen attributes. The handlers change that same state and redraw, ask the
 * browser to load an address, or save the picture or copy its address. The layout handlers also
 * share actualSizeMode, which OnZoomOut reads to decide where the last unzoom returns to.
 */
#include "plugin/context_menu.h"

#include <afxdlgs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "plugin/entry.h"
#include "plugin/instance.h"
#include "plugin/viewer_wnd.h"
#include "plugin/wnd_attr.h"
#include "views/layout.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

// A single byte, the degree sign in the Windows-1252 code page, as the menu texts are ANSI
// strings.
constexpr char kDegree[] = "\xB0";

void appendItem(CMenu* menu, UINT id, const char* text, bool checked = false, bool grey = false) {
    UINT flags = MF_STRING | (checked ? MF_CHECKED : 0) | (grey ? MF_GRAYED : 0);
    menu->AppendMenu(flags, id, text);
}

void appendSeparator(CMenu* menu) {
    menu->AppendMenu(MF_SEPARATOR);
}

// The parent menu takes the submenu over and destroys it with itself; a submenu it refused is
// destroyed with its object.
void appendSubmenu(CMenu* menu, CMenu* sub, const char* text) {
    if (menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), text)) sub->Detach();
}

// The last element of the picture's address (freed with str_Free).
char* imageName(const PluginInstance* inst) {
    return path_BaseNameNew(inst ? inst->url : "");
}

// The same file under both names: copying would empty it before reading it.
bool sameFile(const char* a, const char* b) {
    // The error_code form reports a failed lookup without throwing. A failure counts as different
    // files, so saving to a name that does not exist yet goes ahead.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

// The popups are created before any item is added, so a FALSE answer leaves the menu as it was
// passed in. The submenus are filled first and attached afterwards, because appendSubmenu detaches
// the CMenu object, which then no longer holds a handle.
BOOL menu_BuildContextMenu(CMenu* menu, CViewerWnd* viewer) {
    if (!menu || !viewer) return FALSE;
    View* view = viewer->view;
    CMenu rotation;
    CMenu pictures;
    int count = view_GetPictureCount(view);
    if (!rotation.CreatePopupMenu()) return FALSE;
    if (count > 1 && !pictures.CreatePopupMenu()) return FALSE;

    appendItem(menu, CMD_BACK, "Back");
    appendItem(menu, CMD_FORWARD, "Forward");
    appendSeparator(menu);

    // Without screen attributes the picture counts as dithered. Exactly one of the two items is
    // checked.
    int privatePalette = viewer->screenAttrs ? viewer->screenAttrs->privatePalette : 0;
    appendItem(menu, CMD_DITHERED, "Dithered", privatePalette == 0);
    appendItem(menu, CMD_PRIVATE_PALETTE, "Private Color Palette", privatePalette != 0);
    appendSeparator(menu);

    // Without a view the kind is -1: the size items are there.
    if (view_GetDocumentKind(view) != OBJ_DOC_CGM) {
        int actual = view_IsActualSize(view);
        appendItem(menu, CMD_ACTUAL_SIZE, "Actual Size", actual != 0);
        appendItem(menu, CMD_SCALED, "Scaled", actual == 0);
        appendSeparator(menu);
    }

    // An unzoomed picture that needs scrolling keeps the item enabled, because OnZoomOut then fits
    // it to the window.
    bool zoomGrey = !view || (!view_IsZoomed(view) && !view_NeedsScrolling(view));
    appendItem(menu, CMD_ZOOM_OUT, "Zoom Out", false, zoomGrey);
    appendItem(menu, CMD_FIT_TO_WINDOW, "Fit To Window");
    appendSeparator(menu);

    int degrees = view_GetRotation(view);
    const struct {
        UINT id;
        int degrees;
    } turns[] = {
        {CMD_ROTATE_0, 0}, {CMD_ROTATE_90, 90}, {CMD_ROTATE_180, 180}, {CMD_ROTATE_270, 270}};
    for (const auto& turn : turns) {
        std::string text = std::to_string(turn.degrees) + kDegree;
        appendItem(&rotation, turn.id, text.c_str(), turn.degrees == degrees);
    }
    appendSubmenu(menu, &rotation, "Rotation");
    appendItem(menu, CMD_VERTICAL_FLIP, "Vertical Flip", view_GetVFlip(view) != 0);
    appendSeparator(menu);

    // The same test as at the creation of the popup: with a single picture there is no submenu
    // handle to fill.
    if (count > 1) {
        appendItem(&pictures, CMD_PREV_PICTURE, "Prev Picture", false, !view_HasPrevPicture(view));
        appendItem(&pictures, CMD_NEXT_PICTURE, "Next Picture", false, !view_HasNextPicture(view));
        appendSubmenu(menu, &pictures, "Multi-Pic");
        appendSeparator(menu);
    }

    char text[MENU_VIEW_IMAGE_BUFFER];
    char* name = imageName(viewer->instance);
    // A name too long for the buffer is cut, and the text is still terminated.
    std::snprintf(text, sizeof text, MENU_VIEW_IMAGE_FORMAT, name ? name : "");
    str_Free(name);
    appendItem(menu, CMD_VIEW_IMAGE, text);
    appendItem(menu, CMD_SAVE_IMAGE_AS, "  Save this Image as...");
    appendItem(menu, CMD_COPY_IMAGE_LOCATION, "  Copy this Image Location");
    appendSeparator(menu);

    // The buffer can be reused because AppendMenu copied the earlier text into the menu.
    std::snprintf(text, sizeof text, MENU_ABOUT_FORMAT, np_versionString);
    appendItem(menu, CMD_ABOUT, text);
    return TRUE;
}

void CViewerWnd::OnRButtonDown(UINT, CPoint point) {
    Default();
    if (!instance) return;
    ShowHelpText();
    CMenu menu;
    if (!menu.CreatePopupMenu() || !menu_BuildContextMenu(&menu, this)) return;
    // The mouse message gives client coordinates, while TrackPopupMenu expects screen coordinates.
    ClientToScreen(&point);
    // The choice comes back as a WM_COMMAND to this window.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

// Ends the message here. The default window procedure would answer it with a WM_CONTEXTMENU.
void CViewerWnd::OnRButtonUp(UINT, CPoint) {}

void CViewerWnd::OnDithered() {
    if (screenAttrs) screenAttrs->privatePalette = 0;
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnPrivatePalette() {
    if (screenAttrs) screenAttrs->privatePalette = 1;
    Redraw(nullptr, TRUE);
}

// The mode is recorded even without a view. The view is given the client size again after the
// change, before the scroll bars are updated.
void CViewerWnd::OnActualSize() {
    actualSizeMode = 1;
    view_ActualSize(view);
    view_Resize(view, clientWidth, clientHeight);
    UpdateScrollBars();
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnScaled() {
    if (view) {
        actualSizeMode = 0;
        view_ActualSize(view);
        view_FitToWindow(view);
    }
    UpdateScrollBars();
    Redraw(nullptr, TRUE);
}

// Going through OnScaled also clears actualSizeMode, so a later zoom that is fully undone returns
// to the fitted layout.
void CViewerWnd::OnFitToWindow() {
    OnScaled();
}

// Unzooming the last level goes back to the layout the user last chose; an unzoomed picture
// larger than the window is fitted.
void CViewerWnd::OnZoomOut() {
    if (view) {
        // Both answers are taken before view_ZoomOut, which can change them; the choice below
        // depends on the state the user saw.
        int neededScrolling = view_NeedsScrolling(view);
        int wasZoomed = view_IsZoomed(view);
        view_ZoomOut(view);
        view_UpdateTransform(view);
        if (!view_IsZoomed(view)) {
            // The last zoom level was left while actual size was the chosen layout. OnActualSize
            // updates the scroll bars and redraws by itself, hence the return.
            if (wasZoomed && actualSizeMode) {
                view_FitToWindow(view);
                OnActualSize();
                return;
            }
            // Reached when the last zoom level was left in the scaled layout, or when an unzoomed
            // picture was larger than the window. In the second case an actual-size layout becomes
            // a scaled one. While zoom levels remain, only the scroll bars and the drawing are
            // refreshed.
            if (wasZoomed || neededScrolling) OnFitToWindow();
        }
    }
    UpdateScrollBars();
    Redraw(nullptr, TRUE);
}

// The four rotation handlers set an absolute angle and do not add to the present one. The next
// menu checks the item that equals view_GetRotation.
void CViewerWnd::OnRotate0() {
    view_SetRotation(view, 0);
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnRotate90() {
    view_SetRotation(view, 90);
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnRotate180() {
    view_SetRotation(view, 180);
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnRotate270() {
    view_SetRotation(view, 270);
    Redraw(nullptr, TRUE);
}

// One menu item serves both directions: each choice inverts the flag, and the check mark shows it.
void CViewerWnd::OnVerticalFlip() {
    view_SetVFlip(view, !view_GetVFlip(view));
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnPrevPicture() {
    view_PrevPicture(view);
    Redraw(nullptr, TRUE);
}

void CViewerWnd::OnNextPicture() {
    view_NextPicture(view);
    Redraw(nullptr, TRUE);
}

// The target _top replaces the whole page, including any frames around the picture.
void CViewerWnd::OnViewImage() {
    if (instance) NPN_GetURL(npp, instance->url, "_top");
}

// FALSE makes this a save dialog, with the last element of the address as the proposed name. The
// dialog keeps its own copy of that name, so it is freed before DoModal.
void CViewerWnd::OnSaveImageAs() {
    if (!instance) return;
    char* name = imageName(instance);
    CFileDialog dialog(FALSE, nullptr, name, OFN_HIDEREADONLY, MENU_SAVE_FILTER, this);
    str_Free(name);
    if (dialog.DoModal() != IDOK) return;
    // A streamed picture was copied as it arrived; a fetched one is the browser's file.
    const char* source =
        instance->streamType == NP_NORMAL ? instance->tempName : view_GetDocumentName(view);
    CString destination = dialog.GetPathName();
    // Without a source there is nothing to copy.
    if (!source || sameFile(destination, source)) return;
    path_CopyFile(destination, source);
}

void CViewerWnd::OnCopyImageLocation() {
    if (!instance) return;
    // Opening fails while another window holds the clipboard open. The user hears a beep and the
    // contents stay untouched.
    if (!OpenClipboard()) {
        ::Beep(MENU_BUSY_BEEP_HZ, MENU_BUSY_BEEP_MS);
        return;
    }
    // Emptied first: the address alone is on the clipboard, with no text of another owner
    // left beside it.
    ::EmptyClipboard();
    // CF_TEXT ends at a zero byte, so the terminator is copied too: an address of 20 characters
    // takes 21 bytes. SetClipboardData requires the block to be moveable, which is why it is
    // locked to be filled and unlocked before it is handed over.
    std::size_t length = std::strlen(instance->url);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, length + 1);
    if (block) {
        if (void* bytes = ::GlobalLock(block)) {
            std::memcpy(bytes, instance->url, length + 1);
            ::GlobalUnlock(block);
            // The clipboard owns the block once it took it.
            if (!::SetClipboardData(CF_TEXT, block)) ::GlobalFree(block);
        } else {
            ::GlobalFree(block);
        }
    }
    ::CloseClipboard();
}

// The plug-in keeps no history of its own: the browser runs the script in the frame that holds the
// picture.
void CViewerWnd::OnBack() {
    NPN_GetURL(npp, "javascript:history.back()", "_self");
}

void CViewerWnd::OnForward() {
    NPN_GetURL(npp, "javascript:history.forward()", "_self");
}

void CViewerWnd::OnAbout() {
    // The two parts are joined with nothing between them, so any separator has to be in one of
    // them.
    std::string url = std::string(np_webFolder) + np_aboutQuery;
    NPN_GetURL(npp, url.c_str(), "_current");
}

void CViewerWnd::OnReserved() {}
