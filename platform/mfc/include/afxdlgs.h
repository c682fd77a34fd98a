// The common dialogs of the class library: choosing a file, choosing a printer.
#pragma once

// windows.h first: the system's commdlg.h builds on its types.
#include "afxwin.h"

#include <commdlg.h>

#include <string>

class CCommonDialog : public CWnd {
    DECLARE_DYNAMIC(CCommonDialog)
  public:
    explicit CCommonDialog(CWnd* pParentWnd = nullptr) : m_pParentWnd(pParentWnd) {}
    // IDOK when the user confirmed, IDCANCEL otherwise.
    virtual INT_PTR DoModal() = 0;

  protected:
    CWnd* m_pParentWnd;
};

// An open or save dialog. The filter is a list of "text|pattern|" pairs ended by "|".
class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
  public:
    OPENFILENAMEA m_ofn;

    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                         LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;

  protected:
    BOOL m_bOpenFileDialog;
    std::string m_strFilter;  // the pairs with their '|' turned into zero bytes
    std::string m_strDefExt;
    char m_szFileName[MAX_PATH];
};

// A print dialog (or the print setup dialog); after IDOK the chosen printer's DC is the
// caller's to delete.
class CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
  public:
    PRINTDLGA m_pd;

    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    HDC GetPrinterDC() const;
};
