// The application object, the module's instance handle, the library entry point that starts
// and ends the application in a library, and the idle-time cleanup of temporary objects.
#include <vector>

#include "afx_handles.h"
#include "afxwin.h"

namespace {

// Null-initialized before any constructor runs, so a CWinApp defined as a global object can
// register itself in its own constructor.
CWinApp* theApp = nullptr;

// The list is built on first use, so static initializers elsewhere can register sweeps whatever
// order they run in.
std::vector<AfxSweepFn>& sweeps() {
    static std::vector<AfxSweepFn> registered;
    return registered;
}

}  // namespace

void afx_RegisterTempSweep(AfxSweepFn sweep) {
    sweeps().push_back(sweep);
}

// Runs the sweeps in registration order. A sweep must not register another, as growing the vector
// would invalidate this loop's iterators.
void afx_SweepTemps(bool all) {
    for (AfxSweepFn sweep : sweeps())
        sweep(all);
}

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName) {
    // The first application constructed wins; a later one leaves the pointer alone, and its
    // destructor does too.
    if (!theApp) theApp = this;
}

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}
int CWinApp::ExitInstance() {
    return 0;
}

BOOL CWinApp::OnIdle(LONG) {
    afx_SweepTemps(true);
    return FALSE;
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
    return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
}
HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const {
    return ::LoadCursor(AfxGetResourceHandle(), lpszResourceName);
}
HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
    return ::LoadCursor(nullptr, lpszCursorName);
}

CWinApp* AFXAPI AfxGetApp() {
    return theApp;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    if (theApp && theApp->m_hInstance) return theApp->m_hInstance;
    // Before DllMain has stored a handle, the address of theApp identifies the module this code is
    // linked into, which may be a library and not the host program. The reference count is
    // unchanged, so no caller has to release the handle.
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&theApp), &module);
    return module;
}

HINSTANCE AFXAPI AfxGetResourceHandle() {
    return AfxGetInstanceHandle();
}

// Called by LoadLibraryA and FreeLibrary for the library this is linked into.
extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE hInstance,
                                                                      DWORD dwReason, LPVOID) {
    CWinApp* app = AfxGetApp();
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!app) return TRUE;
        app->m_hInstance = hInstance;
        // A FALSE from InitInstance makes the library load fail.
        return app->InitInstance();
    }
    if (dwReason == DLL_PROCESS_DETACH) {
        if (app) app->ExitInstance();
        // Sweeping after ExitInstance also covers temporaries created during it.
        afx_SweepTemps(true);
    }
    return TRUE;
}
