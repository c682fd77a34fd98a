// The viewer window: takes over the browser's child window, holds the picture's view, and turns
// window messages into view operations (painting, scroll bars, zoom, the link, the palette).
#pragma once

// The kernel's record kinds first: the platform's OBJ_ macros share some of their names.
#include "kernel/services/object.h"

#include <afxwin.h>
#include <npapi.h>

#include <cstdint>

class CWndAttr;
struct PluginInstance;
struct Stream;
struct View;

constexpr char VIEWER_HELP_TEXT[] = "CONTROL-drag = Zoom.  CONTROL-SHIFT-click =  UnZoom";
constexpr int VIEWER_REFUSAL_MAX = 300;
constexpr char VIEWER_ZOOM_TEXT[] = "Zoom Rectangle (in pixels): (%4d,%4d),(%4d,%4d)";

class CViewerWnd : public CWnd {
  public:
    CViewerWnd();
    ~CViewerWnd() override;

    PluginInstance* instance = nullptr;
    View* view = nullptr;
    int device = -1;
    CWndAttr* screenAttrs = nullptr;
    CWndAttr* printAttrs = nullptr;
    int firstPaint = 1;
    CPoint dragStart;
    CPoint dragEnd;
    int dragging = 0;
    int clickPending = 0;
    int actualSizeMode = 0;
    NPP npp = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    Stream* stream = nullptr;
    int streamLaidOut = 0;
    // The window was resized during a step: its off-screen copy is dropped after the step.
    int dropAfterStep = 0;
    // Set while scroll bars that the picture does not need in the whole window are hidden.
    int fittingBars = 0;
    // How deep size messages are nested inside the scroll-bar updates they cause.
    int sizeNesting = 0;
    // Progress reports of the document during incremental steps (a step that reports nothing
    // and takes no bytes made no progress).
    long progressReports = 0;
    HCURSOR zoomInCursor = nullptr;
    HCURSOR zoomOutCursor = nullptr;
    // Why the file shows no picture; empty while it has one or is still arriving.
    char refusal[VIEWER_REFUSAL_MAX] = {};

    virtual void Draw(CDC* dc, int deviceIndex, int printing, int left, int top, int right,
                      int bottom);
    virtual void UpdateScrollBars();
    virtual void PrintDraw(CDC* dc, int x, int y, int width, int height, int fullPage);

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr) override;
    WNDPROC* GetSuperWndProcAddr() override;

    void SetInstance(PluginInstance* inst);
    int AttachStreamView(PluginInstance* inst);
    int LoadFile(const char* path);
    int StepIncremental();
    // The streamed picture's first layout, once it has an extent; tried until then.
    void LayOutStream();
    // When the loaded file shows no picture: the status line says why (the reason given, else
    // the reader's), and so does every later paint while there is no picture.
    void NoteRefusal(const char* reason = nullptr);
    void ApplyEmbedAttributes();
    void Redraw(LPCRECT rect, BOOL erase);
    int RealizeViewPalette();
    // Unregisters the screen device and destroys the view with its document.
    void ReleaseView();

    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // A new client size: kept for painting and, with a view, laid out for.
    void FollowSize(int cx, int cy);
    afx_msg BOOL OnQueryNewPalette();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

    // The context menu's commands; Zoom Out is also what CONTROL-SHIFT-click does.
    afx_msg void OnDithered();
    afx_msg void OnPrivatePalette();
    afx_msg void OnZoomOut();
    afx_msg void OnAbout();
    afx_msg void OnActualSize();
    afx_msg void OnScaled();
    afx_msg void OnFitToWindow();
    afx_msg void OnViewImage();
    afx_msg void OnSaveImageAs();
    afx_msg void OnCopyImageLocation();
    afx_msg void OnPrevPicture();
    afx_msg void OnNextPicture();
    afx_msg void OnRotate0();
    afx_msg void OnRotate90();
    afx_msg void OnRotate180();
    afx_msg void OnRotate270();
    afx_msg void OnVerticalFlip();
    afx_msg void OnBack();
    afx_msg void OnForward();
    afx_msg void OnReserved();

    DECLARE_MESSAGE_MAP()

  private:
    void RegisterScreenDevice();
    void WorkOutColorMode();
    void ShowHelpText();
    void Scroll(UINT code, UINT position, int horizontal);
    // Whether scroll bars are shown although the picture, at its scale, fits the window
    // without any.
    bool BarsTakeTheRoom();
};
