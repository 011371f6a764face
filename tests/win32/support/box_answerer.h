// Answers the message boxes this process shows, from a thread of its own:
// it records each box's caption and text (as UTF-8) and presses a button.
// Only windows with one of the given captions count: dialogs are windows
// of the same class.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkar::wintest {

struct SeenBox {
    std::string caption;
    std::string text;
};

class BoxAnswerer {
public:
    // answer: the button id to press (IDOK, IDCANCEL, IDYES, ...).
    BoxAnswerer(std::vector<std::string> captions, int answer = IDOK);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    void AnswerWith(int answer) { answer_ = answer; }
    std::vector<SeenBox> Seen();
    void Forget();

private:
    void Watch();

    std::vector<std::string> captions_;
    std::atomic<int> answer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SeenBox> seen_;
    std::thread thread_;
};

std::string Utf8(const std::wstring& wide);
std::string WindowTextUtf8(HWND window);

}  // namespace zelkar::wintest
