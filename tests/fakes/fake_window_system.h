/*
 * Windows live in a map keyed by handle, and each parent keeps a vector of its children. Process
 * records are keyed by id and made on first mention. Enumeration is FirstChild followed by
 * NextSibling calls. A FirstChild of the desktop starts a round: it raises any armed error, then
 * drops the windows of ended processes. Process handles from OpenProcess hold a reference back to
 * this fake, so Terminate and WaitGone read and change its process records, and the handles must
 * not outlive it.
 */
#ifndef KV_TESTS_FAKES_FAKE_WINDOW_SYSTEM_H_
#define KV_TESTS_FAKES_FAKE_WINDOW_SYSTEM_H_

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "platform/window_system.h"

namespace kv {

// An in-memory window tree with processes. Children are kept top of the
// stacking order first. Terminating a process removes its windows, after
// `linger_rounds` further desktop enumerations when set.
class FakeWindowSystem : public WindowSystem {
 public:
  // Window handles count up from here, so 0 stays free to mean "no window".
  static constexpr WindowHandle kDesktop = 1;

  struct Process {
    bool openable = true;
    bool terminate_fails = false;
    // Counted down once per desktop round after the process ends. A value of 1 keeps the windows
    // through one round, and they go in the next.
    int linger_rounds = 0;      // enumerations its windows survive its end
    bool window_stays = false;  // its windows never go (a stale owner)
    int terminate_calls = 0;
    bool alive = true;
  };

  // Adds a window below the existing children of `parent` (so the latest
  // added is the lowest in the stacking order) and returns its handle.
  WindowHandle AddWindow(const std::string& title, const std::string& class_name, ProcessId process,
                         WindowHandle parent = kDesktop) {
    const WindowHandle handle = next_handle_++;
    windows_[handle] = Window{title, class_name, process, parent};
    children_[parent].push_back(handle);
    // Makes a default, live, openable record only when none exists, so settings made earlier
    // through process() are kept.
    processes_.try_emplace(process);
    return handle;
  }

  // An unknown id gets a default record, so a test can configure a process before adding its
  // windows.
  Process& process(ProcessId id) { return processes_[id]; }
  bool Exists(WindowHandle window) const { return windows_.count(window) != 0; }
  int open_calls() const { return open_calls_; }
  // Raises the error from the next FirstChild of the desktop.
  void FailNextEnumeration(int number) { fail_number_ = number; }

  WindowHandle DesktopWindow() override { return kDesktop; }

  WindowHandle FirstChild(WindowHandle parent) override {
    // The round runs before the first child is read, so windows dropped in it are never returned
    // by this enumeration.
    if (parent == kDesktop) BeginDesktopRound();
    const auto it = children_.find(parent);
    return it == children_.end() || it->second.empty() ? 0 : it->second.front();
  }

  WindowHandle NextSibling(WindowHandle window) override {
    const auto w = windows_.find(window);
    // A removed window answers 0, which ends a walk that was resting on it.
    if (w == windows_.end()) return 0;
    const auto& siblings = children_[w->second.parent];
    const auto pos = std::find(siblings.begin(), siblings.end(), window);
    return pos == siblings.end() || pos + 1 == siblings.end() ? 0 : *(pos + 1);
  }

  std::string WindowTitle(WindowHandle window) override {
    const auto it = windows_.find(window);
    return it == windows_.end() ? "" : it->second.title;
  }
  std::string ClassName(WindowHandle window) override {
    const auto it = windows_.find(window);
    return it == windows_.end() ? "" : it->second.class_name;
  }
  ProcessId WindowProcessId(WindowHandle window) override {
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.process;
  }

  std::unique_ptr<ProcessHandle> OpenProcess(ProcessId id) override {
    // Counted before the checks, so refused opens count too.
    ++open_calls_;
    const auto it = processes_.find(id);
    // Once Terminate has succeeded, the process can no longer be opened.
    if (it == processes_.end() || !it->second.openable || !it->second.alive) return nullptr;
    return std::make_unique<Handle>(*this, id);
  }

 private:
  struct Window {
    std::string title;
    std::string class_name;
    ProcessId process = 0;
    WindowHandle parent = 0;
  };

  class Handle : public ProcessHandle {
   public:
    Handle(FakeWindowSystem& owner, ProcessId id) : owner_(owner), id_(id) {}
    bool Terminate(std::uint32_t) override {
      // After Close, Terminate does nothing and is not counted.
      if (closed_) return false;
      Process& p = owner_.processes_[id_];
      ++p.terminate_calls;
      if (p.terminate_fails) return false;
      p.alive = false;
      return true;
    }
    // The timeout is ignored. This is true only while the handle is open and after a successful
    // Terminate.
    bool WaitGone(std::int32_t) override { return !closed_ && !owner_.processes_[id_].alive; }
    void Close() override { closed_ = true; }

   private:
    FakeWindowSystem& owner_;
    ProcessId id_;
    bool closed_ = false;
  };

  void BeginDesktopRound() {
    if (fail_number_ != 0) {
      const int number = fail_number_;
      fail_number_ = 0;
      Raise(number);
    }
    // Handles are collected first because Remove erases from windows_, and erasing during this
    // loop would break the iteration.
    std::vector<WindowHandle> gone;
    for (const auto& [handle, window] : windows_) {
      Process& p = processes_[window.process];
      if (p.alive || p.window_stays) continue;
      // Checked before the countdown below. With linger_rounds 1, the first round keeps the
      // windows and sets the count to 0, and the second round removes them.
      if (p.linger_rounds > 0) continue;
      gone.push_back(handle);
    }
    for (auto& [id, p] : processes_) {
      if (!p.alive && p.linger_rounds > 0) --p.linger_rounds;
    }
    for (const WindowHandle handle : gone) Remove(handle);
  }

  void Remove(WindowHandle handle) {
    // Iterates over a copy, because each recursive Remove erases entries from this parent's child
    // list.
    for (const WindowHandle child : std::vector<WindowHandle>(children_[handle])) Remove(child);
    children_.erase(handle);
    auto& siblings = children_[windows_[handle].parent];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    windows_.erase(handle);
  }

  WindowHandle next_handle_ = kDesktop + 1;
  std::map<WindowHandle, Window> windows_;
  std::map<WindowHandle, std::vector<WindowHandle>> children_;
  std::map<ProcessId, Process> processes_;
  int open_calls_ = 0;
  int fail_number_ = 0;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_WINDOW_SYSTEM_H_
