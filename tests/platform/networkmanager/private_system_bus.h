/*
 * Gives a test its own D-Bus system bus with a dbusmock NetworkManager on it. Child starts a
 * program with posix_spawn and ends it with SIGTERM on Stop or on destruction. PrivateSystemBus
 * writes a bus configuration into a new temporary folder, starts dbus-daemon with it and reads the
 * address the daemon prints. It then starts the mock pointed at that address, opens a named Qt
 * connection and waits until the service name appears. Its destructor undoes these steps in
 * reverse order.
 */
#ifndef KV_TESTS_PLATFORM_NETWORKMANAGER_PRIVATE_SYSTEM_BUS_H_
#define KV_TESTS_PLATFORM_NETWORKMANAGER_PRIVATE_SYSTEM_BUS_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kv::testing {

// A program started for the test and stopped (by its id) at the end.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts `argv` with `extra_env` added; its standard output goes to the
  // returned descriptor when `capture` is set, otherwise to /dev/null.
  int Start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            bool capture) {
    // stderr always goes to /dev/null, while stdout goes either to a pipe or to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (capture) {
      if (pipe(out) != 0) throw std::runtime_error("pipe");
      // In the child, the pipe's write end becomes stdout and the child's copy of the read end is
      // closed.
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The extra entries come before the inherited environment.
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    // The pointers are taken only after env_text has stopped growing, since a growing vector may
    // move its strings.
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
      throw std::runtime_error("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so reading the pipe reaches end of file once the child
    // closes its stdout.
    if (capture) close(out[1]);
    return capture ? out[0] : -1;
  }

  // A second call returns at once because pid_ is reset. waitpid reaps the child so that it does
  // not stay behind as a zombie.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A private system bus with the network service's mock on it.
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    namespace fs = std::filesystem;
    // The process id and a per-process counter keep folders apart, both between test processes and
    // between fixtures within one process.
    dir_ = fs::temp_directory_path() /
           ("kv-nm-bus-" + std::to_string(getpid()) + "-" + std::to_string(++counter_));
    fs::create_directories(dir_);
    const fs::path config = dir_ / "bus.conf";
    // A system-type bus that listens on a unix socket in the folder, with a policy letting any
    // user own, send and receive anything.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>system</type>"
                             "<listen>unix:dir="
                          << dir_.string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow user=\"*\"/>"
                             "<allow own=\"*\"/><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    // --print-address makes the daemon print its address as the first line of stdout, and --nofork
    // keeps it as the spawned child so Stop can end it.
    const int out = daemon_.Start(
        {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--print-address", "--nofork"},
        {}, true);
    FILE* stream = fdopen(out, "r");
    char line[1024] = {};
    if (stream == nullptr || fgets(line, sizeof line, stream) == nullptr) {
      throw std::runtime_error("the bus did not start");
    }
    // fclose also closes the pipe descriptor, since only the first line is needed.
    fclose(stream);
    address_ = line;
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
      address_.pop_back();
    }
    // The mock finds the system bus through DBUS_SYSTEM_BUS_ADDRESS, so it registers on this
    // private bus rather than the machine's.
    mock_.Start({"/usr/bin/python3", "-m", "dbusmock", "--template", "networkmanager"},
                {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, false);
    // The names have to differ between fixtures because Qt maps a connection name to one shared
    // connection.
    name_ = QString("kv-nm-test-%1").arg(counter_);
    bus_ = QDBusConnection::connectToBus(QString::fromStdString(address_), name_);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms for up to 60 seconds until the mock owns the service name, so tests never
    // call the service before it exists.
    while (!bus_.interface()->isServiceRegistered("org.freedesktop.NetworkManager").value()) {
      if (std::chrono::steady_clock::now() > give_up) {
        throw std::runtime_error("the network service mock did not appear");
      }
      QThread::msleep(20);
    }
  }

  ~PrivateSystemBus() {
    // The mock goes first while its bus still runs. The local copy of the connection is dropped
    // before disconnectFromBus closes the named one, and the daemon stops before its folder is
    // removed.
    mock_.Stop();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name_);
    daemon_.Stop();
    // Removal errors are ignored so that the destructor does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  QDBusConnection& Bus() { return bus_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
  Child daemon_;
  Child mock_;
  std::string address_;
  QString name_;
  // An empty name gives a disconnected placeholder until the constructor connects.
  QDBusConnection bus_{QString()};
};

}  // namespace kv::testing

#endif  // KV_TESTS_PLATFORM_NETWORKMANAGER_PRIVATE_SYSTEM_BUS_H_
