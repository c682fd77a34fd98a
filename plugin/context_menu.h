// The viewer window's context menu: the command identifiers (menu item ids and WM_COMMAND ids)
// and the pop-up menu built afresh from the state of the view at each right-button press.
#pragma once

// The record kinds come first: the system headers define OBJ_ macros of the same names.
#include "kernel/services/object.h"

#include <afxwin.h>

class CViewerWnd;

constexpr unsigned CMD_DITHERED = 1000;
constexpr unsigned CMD_PRIVATE_PALETTE = 1001;
constexpr unsigned CMD_ZOOM_OUT = 1002;
constexpr unsigned CMD_ABOUT = 1003;
constexpr unsigned CMD_ACTUAL_SIZE = 1004;
constexpr unsigned CMD_SCALED = 1005;
constexpr unsigned CMD_FIT_TO_WINDOW = 1006;
constexpr unsigned CMD_VIEW_IMAGE = 1007;
constexpr unsigned CMD_SAVE_IMAGE_AS = 1008;
constexpr unsigned CMD_COPY_IMAGE_LOCATION = 1009;
constexpr unsigned CMD_PREV_PICTURE = 1011;
constexpr unsigned CMD_NEXT_PICTURE = 1012;
constexpr unsigned CMD_ROTATE_0 = 1013;
constexpr unsigned CMD_ROTATE_90 = 1014;
constexpr unsigned CMD_ROTATE_180 = 1015;
constexpr unsigned CMD_ROTATE_270 = 1016;
constexpr unsigned CMD_RESERVED = 1017;  // no menu item; the command does nothing
constexpr unsigned CMD_VERTICAL_FLIP = 1018;
constexpr unsigned CMD_BACK = 1019;
constexpr unsigned CMD_FORWARD = 1020;

// Menu texts are ANSI; 0xB0 is the degree sign of the Windows code page.
constexpr char MENU_ABOUT_FORMAT[] = "About Velunza Inline %s...";
constexpr char MENU_VIEW_IMAGE_FORMAT[] = "View this Image (%s)";
constexpr int MENU_VIEW_IMAGE_BUFFER = 256;
// The save dialog's filter, with its tab, as the class library takes it ('|'-separated).
constexpr char MENU_SAVE_FILTER[] = "All Files (*.*) | *.*\t||";
constexpr unsigned MENU_BUSY_BEEP_HZ = 300;
constexpr unsigned MENU_BUSY_BEEP_MS = 300;

// Fills an empty pop-up menu with the viewer's items, checks and greys. FALSE when a submenu
// could not be made or an item not appended (the menu is then not to be shown).
BOOL menu_BuildContextMenu(CMenu* menu, CViewerWnd* viewer);
