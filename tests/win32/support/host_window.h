// The IDE's window for a Windows test host: a real top-level window (never
// shown) that hands the driver's messages to the IDE's side through its
// window hooks. Messages the driver sends reach it at once; messages it
// posts reach it when the test pumps.
#pragma once

#include <windows.h>

#include "tests/common/fake_host.h"

namespace zelkar::wintest {

class HostWindow {
public:
    explicit HostWindow(host::FakeHost& host);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return window_; }
    // Delivers the messages posted to this thread so far.
    void Pump();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    host::FakeHost& host_;
    HWND window_ = nullptr;
};

}  // namespace zelkar::wintest
