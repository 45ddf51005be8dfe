#ifndef KV_TESTS_FAKES_FAKE_PROGRESS_VIEW_H_
#define KV_TESTS_FAKES_FAKE_PROGRESS_VIEW_H_

#include <cstdint>
#include <string>

#include "platform/ui/progress_view.h"

namespace kv {

// Shows nothing and keeps nothing, so long transfers cost no memory for a
// log (FakeProgressWindow keeps one).
class QuietProgressView : public ProgressView {
 public:
  void SetStatusText(const std::string&) override {}
  void SetCounterText(const std::string&) override {}
  void SetTransferText(const std::string&) override {}
  void SetTransferStripVisible(bool) override {}
  void SetBarValue(std::int32_t) override {}
  void SetBarVisible(bool) override {}
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_PROGRESS_VIEW_H_
