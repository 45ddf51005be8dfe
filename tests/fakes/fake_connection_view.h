/*
 * A ConnectionView held in memory: each call the form logic makes is kept in public fields for
 * tests to inspect. A changed detail text is reported back through the registered
 * ConnectionViewEvents. Type sends simulated typing through the same setter, so the logic sees
 * user input and its own writes alike. Status texts and focus requests are kept as histories, and
 * a control that was never set reads as disabled.
 */
#ifndef KV_TESTS_FAKES_FAKE_CONNECTION_VIEW_H_
#define KV_TESTS_FAKES_FAKE_CONNECTION_VIEW_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/connection_view.h"

namespace kv {

// The sign-on form in memory. Like a real text box, setting a detail to a
// different text reports the change. Every control starts disabled, so a
// test sees only what the logic enabled; EnableAll() gives the form as
// designed, every control enabled.
class FakeConnectionView : public ConnectionView {
 public:
  void SetEvents(ConnectionViewEvents* new_events) override { events = new_events; }

  void AddEntry(const std::string& name) override { entries.push_back(name); }
  std::string EntryText() override { return entry_text; }
  void SetEntryText(const std::string& text) override { entry_text = text; }

  // operator[] inserts an empty text for a field never set, so the read returns "".
  std::string DetailText(DetailField field) override { return details[field]; }
  void SetDetailText(DetailField field, const std::string& text) override {
    // Writing the text already held returns here without an event, so a handler that writes the
    // same text back does not trigger itself again.
    if (details[field] == text) return;
    details[field] = text;
    // With no events registered, the text changes but nothing is notified.
    if (events) events->OnDetailChanged(field);
  }
  void SelectDetailText(DetailField field, std::int32_t start, std::int32_t length) override {
    selection = {field, start, length};
  }

  void SetStatus(const std::string& text) override {
    status = text;
    status_history.push_back(text);
  }

  bool AutoUpdateChecked() override { return auto_update; }
  void SetAutoUpdateChecked(bool checked) override { auto_update = checked; }

  void SetEnabled(FormControl control, bool enabled) override { enabled_[control] = enabled; }
  bool IsEnabled(FormControl control) override {
    auto it = enabled_.find(control);
    return it != enabled_.end() && it->second;
  }
  void EnableAll() {
    // Walks the enum values from 0 to kProxyPort, so this relies on FormControl being numbered
    // contiguously from zero with kProxyPort last.
    for (int control = 0; control <= static_cast<int>(FormControl::kProxyPort); ++control) {
      enabled_[static_cast<FormControl>(control)] = true;
    }
  }

  void SetActionCaption(const std::string& caption) override { action_caption = caption; }

  void SetTabOrder(const std::vector<FormControl>& order) override { tab_order = order; }
  void Focus(FormControl control) override { focus_requests.push_back(control); }
  int FocusRequestsFor(FormControl control) const {
    int count = 0;
    // Counts every request for the control, repeats included.
    for (const FormControl requested : focus_requests) count += requested == control ? 1 : 0;
    return count;
  }

  bool IsVisible() override { return visible; }
  void Show() override { visible = true; }
  void SetOuterHeightTwips(std::int32_t twips) override { outer_height_twips = twips; }
  // Closing also hides the window, so IsVisible is false afterwards.
  void CloseWindow() override {
    closed = true;
    visible = false;
  }

  // The user types a whole new text into a detail box.
  void Type(DetailField field, const std::string& text) { SetDetailText(field, text); }

  struct Selection {
    DetailField field = DetailField::kPhoneNumber;
    // -1 marks that no selection has been made yet.
    std::int32_t start = -1;
    std::int32_t length = -1;
  };

  ConnectionViewEvents* events = nullptr;
  std::vector<std::string> entries;
  std::string entry_text;
  std::map<DetailField, std::string> details;
  Selection selection;
  // These are the texts a fresh form shows before the logic sets any.
  std::string status = "Disconnected";
  std::vector<std::string> status_history;
  bool auto_update = false;
  std::string action_caption = "Connect and Sign On";
  std::vector<FormControl> tab_order;
  std::vector<FormControl> focus_requests;
  bool visible = false;
  std::int32_t outer_height_twips = 0;
  bool closed = false;

 private:
  std::map<FormControl, bool> enabled_;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_CONNECTION_VIEW_H_
