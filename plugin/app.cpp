#include "plugin/app.h"

BEGIN_MESSAGE_MAP(CPluginApp, CWinApp)
END_MESSAGE_MAP()

// Made when the library is loaded, destroyed when it is unloaded.
CPluginApp theApp;
