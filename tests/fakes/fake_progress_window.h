/*
 * Keeps each control's latest state in public fields and adds a "what: value" entry to log for
 * every call, so tests can check both the final state and the order of changes. ShowModal returns
 * at once after running on_show, which lets a test act while the window counts as shown. Close
 * only sets closed.
 */
#ifndef KV_TESTS_FAKES_FAKE_PROGRESS_WINDOW_H_
#define KV_TESTS_FAKES_FAKE_PROGRESS_WINDOW_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/progress_window.h"

namespace kv {

// Keeps the controls' state and a log of every change, in order.
class FakeProgressWindow : public ProgressWindow {
 public:
  // The assignment comes first and its result is logged, so the field and the log entry always
  // hold the same text.
  void SetStatusText(const std::string& text) override { Note("status", status = text); }
  void SetCounterText(const std::string& text) override { Note("counter", counter = text); }
  void SetTransferText(const std::string& text) override { Note("strip", strip = text); }
  void SetTransferStripVisible(bool visible) override {
    strip_visible = visible;
    Note("strip visible", visible ? "1" : "0");
  }
  void SetBarValue(std::int32_t value) override {
    bar = value;
    Note("bar", std::to_string(value));
  }
  void SetBarVisible(bool visible) override {
    bar_visible = visible;
    Note("bar visible", visible ? "1" : "0");
  }
  void ShowModal() override {
    Note("show", "");
    if (on_show) on_show();
  }
  void Close() override {
    closed = true;
    Note("close", "");
  }

  std::string status, counter, strip;
  bool strip_visible = false, bar_visible = false, closed = false;
  std::int32_t bar = 0;
  std::vector<std::string> log;
  std::function<void()> on_show;

 private:
  void Note(const std::string& what, const std::string& value) { log.push_back(what + ": " + value); }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_PROGRESS_WINDOW_H_
