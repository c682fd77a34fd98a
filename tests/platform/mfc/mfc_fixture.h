// Shared by the class-library tests: a fixture that checks every handle is gone at the end and
// resets the desktop, a log of what handlers and procedures saw, and a plain window to subclass.
#pragma once

#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/desktop.h"

namespace mfctest {

inline std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

// The procedure of windows of the "Plain" class: logs what reaches it.
inline LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER || message == WM_LBUTTONDOWN || message == WM_SIZE ||
        message == WM_NCDESTROY || message == WM_COMMAND)
        calls().push_back("plain " + std::to_string(message));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MfcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calls().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = "Plain";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        EXPECT_EQ(h32_LiveCount(H32_ANY), 0) << desk_ListGdiObjects();
        desk_ResetUser();
        desk_ClearFailures();
        calls().clear();
    }
    HWND plainWindow(int width = 100, int height = 80) {
        return CreateWindowExA(0, "Plain", "", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    }
};

}  // namespace mfctest
