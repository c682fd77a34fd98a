// The common dialogs of the class library, over the system's dialogs.
#include <cstring>

#include "afxdlgs.h"

// Wraps the system's file and print dialogs. A constructor fills the structure that the system
// call reads, DoModal adds the owner window and runs the dialog, and the getters then read the
// answers from the same structure or its file name buffer. DoModal therefore has to come before
// the getters.
IMPLEMENT_DYNAMIC(CCommonDialog, CWnd)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog), m_szFileName{} {
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        // Turns "Text|*.txt||" into texts that each end in a null character, the form the system's
        // filter list needs.
        for (char& c : m_strFilter)
            if (c == '|') c = '\0';
        m_strFilter.push_back('\0');  // the list ends with an empty text in any case
    }
    if (lpszDefExt) m_strDefExt = lpszDefExt;
    if (lpszFileName) {
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
        m_szFileName[sizeof m_szFileName - 1] = '\0';
    }
    m_ofn.lStructSize = sizeof m_ofn;
    // Points into this object, so the dialog writes the chosen path straight into m_szFileName; a
    // copied object would still point at the first one's buffer.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.Flags = dwFlags;
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    m_ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
    m_ofn.lpstrDefExt = m_strDefExt.empty() ? nullptr : m_strDefExt.c_str();
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    // IDCANCEL covers a failed call as well as a cancelled dialog.
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
    return CString(m_szFileName);
}

CString CFileDialog::GetFileName() const {
    const char* slash = std::strrchr(m_szFileName, '/');
    const char* back = std::strrchr(m_szFileName, '\\');
    // The later separator wins: "C:/a\b.txt" gives "b.txt".
    if (back > slash) slash = back;
    return CString(slash ? slash + 1 : m_szFileName);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    const char* dot = std::strrchr(name, '.');
    // "a.tar.gz" gives "gz".
    return CString(dot ? dot + 1 : "");
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_pd{} {
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
}

INT_PTR CPrintDialog::DoModal() {
    m_pd.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    return ::PrintDlgA(&m_pd) ? IDOK : IDCANCEL;
}

HDC CPrintDialog::GetPrinterDC() const {
    return m_pd.hDC;
}
