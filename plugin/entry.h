// The library's exported entry points, the plug-in function table it fills, the browser's table
// it keeps, and the few browser services the plug-in calls through that table.
#pragma once

#include <npapi.h>

// The browser's table, kept by NP_Initialize; null before it and after NP_Shutdown.
extern NPNetscapeFuncs* np_browserFuncs;
extern const char np_versionString[];
// The about page's query ("abt.cgi?" and the version), made by NPP_Initialize.
extern char np_aboutQuery[64];
// The product's web folder; the about page is this followed by np_aboutQuery.
extern const char np_webFolder[];
