#ifndef KV_TESTS_FAKES_RECORDING_VIEW_EVENTS_H_
#define KV_TESTS_FAKES_RECORDING_VIEW_EVENTS_H_

#include <string>
#include <vector>

#include "platform/ui/connection_view.h"

namespace kv {

// Notes, by name, what a real form reports to the window's logic. Focus
// arriving in a detail box is never noted; a detail box's changes only when
// the test asks for them.
class RecordingViewEvents : public ConnectionViewEvents {
 public:
  enum class DetailChanges { kNoted, kIgnored };
  explicit RecordingViewEvents(DetailChanges details = DetailChanges::kNoted)
      : details_(details) {}

  void OnEntryChosen() override { seen.push_back("entry chosen"); }
  void OnDetailChanged(DetailField) override {
    if (details_ == DetailChanges::kNoted) seen.push_back("detail changed");
  }
  void OnDetailFocused(DetailField) override {}
  void OnAutoUpdateClicked() override { seen.push_back("check box"); }
  void OnOptionsClicked() override { seen.push_back("options"); }
  void OnCloseClicked() override { seen.push_back("close"); }
  void OnActionClicked() override { seen.push_back("action"); }
  void OnWindowClosing() override { seen.push_back("window closing"); }
  void OnDefaultKey() override { seen.push_back("default key"); }
  void OnCancelKey() override { seen.push_back("cancel key"); }

  std::vector<std::string> seen;

 private:
  DetailChanges details_;
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_RECORDING_VIEW_EVENTS_H_
