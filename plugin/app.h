// The application object the class library requires of every module that uses it.
#pragma once

#include <afxwin.h>

class CPluginApp : public CWinApp {
  public:
    CPluginApp() = default;

    DECLARE_MESSAGE_MAP()
};
