#ifndef KV_LAUNCHER_FTP_NOTIFICATIONS_H_
#define KV_LAUNCHER_FTP_NOTIFICATIONS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/component_host.h"
#include "launcher/progress_throttle.h"
#include "platform/ui/progress_view.h"
#include "launcher/shared_state.h"
#include "platform/ftp_component.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"

namespace kv {

// The connection window's handlers of the FTP component's notifications:
// they show a transfer on the progress window (the first and last report of
// each transfer, and in between as often as the eye can follow: see
// ProgressThrottle), report errors in a box and carry out a cancel request,
// which every report checks. The host attaches them with
// FtpClient().SetEvents(&handlers).
class FtpNotifications : public FtpComponentEvents {
 public:
  FtpNotifications(ProgressView& progress, MessageBoxes& boxes, MessagePump& pump,
                   SharedState& state, ComponentHost& host,
                   ProgressThrottle::Clock clock = &std::chrono::steady_clock::now)
      : progress_(progress),
        boxes_(boxes),
        pump_(pump),
        state_(state),
        host_(host),
        throttle_(std::move(clock)) {}

  void OnCancelled() override;
  void OnError(std::int32_t code, const std::string& description) override;
  void OnProgress(std::int32_t first, std::int32_t size, std::int32_t received,
                  std::int32_t position) override;
  // Keeps the windows alive while the server sends nothing, shows the
  // report the throttle held back last (a burst's end must not wait for
  // the next burst on a trickling server), and carries out a cancel
  // request then too: a silent or trickling server must not keep the
  // user's cancel waiting for the next byte.
  void OnIdle() override;

  // The error box's prompt (10060 adds the connection and firewall lines).
  static std::string ErrorPrompt(std::int32_t code, const std::string& description);

 private:
  ProgressView& progress_;
  MessageBoxes& boxes_;
  MessagePump& pump_;
  SharedState& state_;
  ComponentHost& host_;
  struct Report {
    std::int32_t size;
    std::int32_t received;
    std::int32_t position;
  };
  void Show(const Report& report);

  ProgressThrottle throttle_;
  std::optional<Report> held_back_;
};

}  // namespace kv

#endif  // KV_LAUNCHER_FTP_NOTIFICATIONS_H_
