#ifndef KV_PLATFORM_UI_PROGRESS_VIEW_H_
#define KV_PLATFORM_UI_PROGRESS_VIEW_H_

#include <cstdint>
#include <string>

namespace kv {

// The progress window's controls as the launcher and the installer use
// them: texts, visibility and the bar's value.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // The main status line.
  virtual void SetStatusText(const std::string& text) = 0;
  // The line counting the files of an update.
  virtual void SetCounterText(const std::string& text) = 0;
  // The strip under the bar that tells what the transfer is doing.
  virtual void SetTransferText(const std::string& text) = 0;
  virtual void SetTransferStripVisible(bool visible) = 0;
  // The transfer's progress bar (0 to 100).
  virtual void SetBarValue(std::int32_t value) = 0;
  virtual void SetBarVisible(bool visible) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_UI_PROGRESS_VIEW_H_
