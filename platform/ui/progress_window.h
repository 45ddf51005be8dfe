#ifndef KV_PLATFORM_UI_PROGRESS_WINDOW_H_
#define KV_PLATFORM_UI_PROGRESS_WINDOW_H_

#include "platform/ui/progress_view.h"

namespace kv {

// The progress window as a whole: its controls plus showing and closing.
class ProgressWindow : public ProgressView {
 public:
  // Shows the window modally; returns when it has closed. The backend runs
  // the start sequence on the window's first activation (the program wires
  // the two together).
  virtual void ShowModal() = 0;
  virtual void Close() = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_UI_PROGRESS_WINDOW_H_
