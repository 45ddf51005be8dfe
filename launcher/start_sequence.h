#ifndef KV_LAUNCHER_START_SEQUENCE_H_
#define KV_LAUNCHER_START_SEQUENCE_H_

#include <string>
#include <vector>

#include "launcher/shared_state.h"
#include "platform/run_log.h"

namespace kv {

class Application;
class ComponentHost;
class FileSystem;
class MainModule;
class MessageBoxes;
class MessagePump;
class ProcessLauncher;
class ProgressWindow;

// Texts of the start sequence.
inline constexpr const char* kStartingText = "Starting your system. Please wait...";
inline constexpr const char* kUpdatingText =
    "Your software is being updated with the latest version. Please wait.";
// Presses of the message pump after a launch that followed an update.
inline constexpr int kPostLaunchPumps = 5000;
// How long one try for the installation lock waits before the window's
// messages are handled again.
inline constexpr int kLockWaitStepMs = 100;

struct StartSequenceSettings {
  std::string support_email;
  std::string support_telephone;
  // The program's own arguments, passed to the client unchanged.
  std::vector<std::string> arguments;
  // Names the host folder beside a drive path in a box; may be left null.
  FileSystem* files = nullptr;
};

struct StartSequenceParts {
  SharedState& state;
  MainModule& main;
  ProgressWindow& progress;
  MessageBoxes& boxes;
  MessagePump& pump;
  ProcessLauncher& launcher;
  ComponentHost& connection_window;
  Application& application;
  RunLog& log = NoLog();
};

// The progress window's activation handler: closes running clients, checks
// for updates, installs them on Yes, starts the client and ends the process
// on every path. Runs on the first activation only.
class StartSequence {
 public:
  StartSequence(StartSequenceParts parts, StartSequenceSettings settings);

  // Activation handler. Ends the process (through the application or the
  // connection window) the first time; later activations do nothing.
  void OnActivate();

 private:
  // Returns true when the client was started (by this launcher, or by the
  // one it waited for).
  bool Run();
  // Waits while another launcher holds the installation lock; true when
  // it had to, so this one is a second start of the same installation.
  bool WaitedForAnotherLauncher();
  void End(bool client_started);

  StartSequenceParts parts_;
  StartSequenceSettings settings_;
  bool activated_ = false;
};

}  // namespace kv

#endif  // KV_LAUNCHER_START_SEQUENCE_H_
