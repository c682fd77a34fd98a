// Shared by the window-manager tests: a fixture that checks every handle is gone at the end and
// resets the desktop, and a message log fed by recording window procedures.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/desktop.h"

namespace usertest {

struct Logged {
    std::string proc;
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged>& messageLog() {
    static std::vector<Logged> log;
    return log;
}

// The messages of the log (optionally of one procedure) in order.
inline std::vector<UINT> messages(const char* proc = nullptr) {
    std::vector<UINT> out;
    for (const Logged& l : messageLog())
        if (!proc || l.proc == proc) out.push_back(l.message);
    return out;
}

inline LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    messageLog().push_back(Logged{"base", hwnd, message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class UserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        messageLog().clear();
        WNDCLASSA wc{};
        wc.style = 0;
        wc.lpfnWndProc = recordingProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "UserTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        EXPECT_EQ(h32_LiveCount(H32_ANY), 0) << desk_ListGdiObjects();
        desk_ResetUser();
        desk_ClearFailures();
        messageLog().clear();
    }
    // A visible top-level window of the test class.
    HWND makeWindow(int width = 100, int height = 80, DWORD style = WS_VISIBLE) {
        return CreateWindowExA(0, "UserTest", "test", style, 10, 20, width, height, nullptr,
                               nullptr, nullptr, nullptr);
    }
};

}  // namespace usertest
