/*
 * Handles the FTP component's notifications for the progress window and the cancel request.
 * Progress reports pass through the throttle, and the latest one it refuses waits in held_back_
 * until the next shown report or the next idle call shows it. Every shown report, cancellation or
 * error clears that held report first, so a stale count never appears after them.
 */
#include "launcher/ftp_notifications.h"

#include "common/error_numbers.h"

namespace kv {
namespace {

constexpr char kCr = '\r';

}  // namespace

// Dropping the held report keeps a later OnIdle from writing an old byte count over the
// cancellation text.
void FtpNotifications::OnCancelled() {
  held_back_.reset();
  progress_.SetTransferText("Update cancelled.");
  pump_.PumpMessages();
}

std::string FtpNotifications::ErrorPrompt(std::int32_t code, const std::string& description) {
  std::string prompt = "Error: " + std::to_string(code) + " - " + description;
  if (code == kErrConnectionTimedOut) {
    prompt += kCr;
    prompt += kCr;
    prompt +=
        "This feature does require an active Internet connection that supports FTP (Port 21) "
        "transfers.";
    prompt += kCr;
    prompt += "Firewall settings must allow this traffic.";
  }
  return prompt;
}

void FtpNotifications::OnError(std::int32_t code, const std::string& description) {
  held_back_.reset();
  boxes_.Show(ErrorPrompt(code, description), MessageButtons::kOk, MessageIcon::kNone, "");
}

void FtpNotifications::Show(const Report& report) {
  held_back_.reset();
  progress_.SetBarValue(report.position);
  progress_.SetTransferText(" Receiving bytes " + std::to_string(report.received) + " of " +
                            std::to_string(report.size));
}

void FtpNotifications::OnProgress(std::int32_t, std::int32_t size, std::int32_t received,
                                  std::int32_t position) {
  // A refused report replaces any earlier held one, so only the newest is shown at idle.
  if (throttle_.ShouldShow(received, size)) {
    Show({size, received, position});
    pump_.PumpMessages();
  } else {
    held_back_ = Report{size, received, position};
  }
  // The cancel check runs whether the report was shown or held back.
  if (state_.cancel_transfer) host_.FtpClient().Cancel();
}

void FtpNotifications::OnIdle() {
  if (held_back_) Show(*held_back_);
  pump_.PumpMessages();
  if (state_.cancel_transfer) host_.FtpClient().Cancel();
}

}  // namespace kv
