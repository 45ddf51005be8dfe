// windows_update_bench: the same update through KORVANDEL.exe under Wine
// and through the Linux program, taking turns, each against its own
// loopback web and FTP servers with a package of the same size. Each round
// times, for both programs:
//   - the update: from answering Yes until the new client is in place
//     (download, unpack, verify, replace), and until it has started;
//   - the start to the question (process start, both probes);
//   - a start with nothing new (both probes, no question) and a start
//     with updating off (no probe): their difference is the probe pair;
// and a pair of `curl -I` runs for the same two packages as the probes'
// yardstick. Prints medians and the ratios Wine / Linux; the update's
// target is within 1.5x.
//
// usage: windows_update_bench <KORVANDEL (Linux)> <Windows build folder> [size-MB=50] [runs=3]
// Needs DISPLAY (run it through scripts/lib/with-display.sh), wine, xdotool and
// evilwm (started when the display has no window manager);
// everything it makes lives in one temp folder, the Wine prefix included.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/update/update_bench_setup.h"
#include "bench/windows/leftover_guard.h"
#include "support/ftp_test_server.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Content;
using bench::kPassword;
using bench::kUser;
using bench::Median;
using bench::ReadWholeFile;
using bench::SecondsSince;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "windows_update_bench: %s\n", why.c_str());
  // The guard's destructor ends the servers and Wine on the way out.
  std::exit(1);
}

// Everything the bench starts ends with it, however it ends.
bench::LeftoverGuard& Guard() {
  static bench::LeftoverGuard guard;
  return guard;
}

// Starts `argv` with its output and errors discarded (the servers', Wine's
// and xdotool's chatter would bury the figures).
pid_t Start(const std::vector<std::string>& argv) {
  const pid_t pid = Guard().Spawn(argv, true);
  if (pid < 0) Fail("cannot start " + argv[0]);
  return pid;
}

int Wait(pid_t pid) { return Guard().Wait(pid); }

int Run(const std::vector<std::string>& argv) { return Wait(Start(argv)); }

// Waits, with a generous limit, until `done` holds.
void AwaitOrFail(const std::function<bool()>& done, const std::string& what) {
  const auto limit = Clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (Clock::now() > limit) Fail(what + " never happened");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Wine waits up to 2 s for a window manager to confirm each window it
// hides, the question box closing on Yes among them. A desktop always has
// one; a bare test display has none, and every update timed on it would
// carry a wait that no user meets. So the bench brings a small one.
void EnsureWindowManager() {
  const auto has_one = [] {
    return Run({"/bin/sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) ==
           0;
  };
  if (has_one()) return;
  Start({"evilwm"});
  AwaitOrFail(has_one, "the window manager's start");
}

std::string WindowsPath(const fs::path& unix_path) {
  std::string text = "Z:" + unix_path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

void CopyOver(const fs::path& from, const fs::path& to) {
  // The client of the last round may still be running from `to`: a new
  // file beside it cannot fail as "text file busy" the way writing into it can.
  fs::remove(to);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// A web server for the probes and an FTP server for the download, both
// serving `root`'s package.
struct Servers {
  explicit Servers(const fs::path& root) : ftp([&] {
    FtpTestServer::Options options(root.string() + "/ftp");
    options.user = kUser;
    options.password = kPassword;
    return options;
  }()) {
    http_port = FreePort();
    http = Start({"/usr/bin/python3", "-m", "http.server", std::to_string(http_port), "--bind",
                  "127.0.0.1", "--directory", root.string() + "/web"});
    AwaitOrFail([&] { return Run({"curl", "-s", "-o", "/dev/null", Url("")}) == 0; },
                "the web server's start");
  }
  ~Servers() {
    kill(http, SIGTERM);
    Wait(http);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port) + "/" + path;
  }
  static int FreePort() {
    FILE* pipe = popen("/usr/bin/python3 -c 'import socket; s=socket.socket(); "
                       "s.bind((\"127.0.0.1\",0)); print(s.getsockname()[1])'",
                       "r");
    int port = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%d", &port) != 1) Fail("no free port");
    pclose(pipe);
    return port;
  }

  FtpTestServer ftp;
  int http_port = 0;
  pid_t http = -1;
};

std::string SettingsText(const Servers& servers, const std::string& public_pem,
                         const std::string& auto_update) {
  std::string key;
  std::size_t at = 0;
  while (at < public_pem.size()) {
    std::size_t end = public_pem.find('\n', at);
    if (end == std::string::npos) end = public_pem.size();
    const std::string line = public_pem.substr(at, end - at);
    if (line.find("-----") == std::string::npos) key += line;
    at = end + 1;
  }
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
         "\"AutoUpdate\"=\"" + auto_update + "\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]\r\n"
         "\"ServerHost\"=\"127.0.0.1\"\r\n"
         "\"HttpPort\"=\"" + std::to_string(servers.http_port) + "\"\r\n"
         "\"FtpPort\"=\"" + std::to_string(servers.ftp.Port()) + "\"\r\n"
         "\"FtpUser\"=\"" + kUser + "\"\r\n"
         "\"PublisherKey\"=\"-----BEGIN PUBLIC KEY-----" + key + "-----END PUBLIC KEY-----\"\r\n";
}

std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// One of the two programs with its installation folder, its servers and
// the way to run it.
struct Road {
  const char* name = "";
  fs::path folder;  // host folder of c:\program files\korvandel
  fs::path record;  // the client's record of its start
  fs::path version1;
  std::uintmax_t version2_size = 0;
  std::function<std::vector<std::string>()> command;
  std::function<void(bool)> set_updating;
  std::vector<double> update_s, installed_s, question_s, nothing_new_s, updating_off_s;

  void Reset() const {
    CopyOver(version1, folder / "kv32.exe");
    fs::remove(folder / "kv32.upd");
    fs::remove(folder / "kv32.upd.download");
  }

  // Starts the program and waits for its question, answers Yes, and
  // waits for the client.
  void TimeUpdate() {
    Reset();
    fs::remove(record);
    const auto start = Clock::now();
    const pid_t program = Start(command());
    if (Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Version Check"}) != 0) {
      Fail(std::string(name) + ": no question");
    }
    question_s.push_back(SecondsSince(start));
    const auto yes = Clock::now();
    if (Run({"xdotool", "key", "Return"}) != 0) Fail("xdotool key failed");
    // The new program is moved into place in one step: its size tells.
    AwaitOrFail(
        [&] {
          std::error_code ignored;
          return fs::file_size(folder / "kv32.exe", ignored) == version2_size;
        },
        std::string(name) + ": the new client in place");
    installed_s.push_back(SecondsSince(yes));
    AwaitOrFail([&] { return fs::exists(record); }, std::string(name) + ": the client's start");
    update_s.push_back(SecondsSince(yes));
    if (Wait(program) != 0) Fail(std::string(name) + " failed");
    if (fs::file_size(folder / "kv32.exe") == fs::file_size(version1)) {
      Fail(std::string(name) + ": the update did not arrive");
    }
  }

  // A start that asks nothing: the time to the client.
  double TimeStart() const {
    fs::remove(record);
    const auto start = Clock::now();
    const pid_t program = Start(command());
    AwaitOrFail([&] { return fs::exists(record); }, std::string(name) + ": the client's start");
    const double seconds = SecondsSince(start);
    if (Wait(program) != 0) Fail(std::string(name) + " failed");
    return seconds;
  }

  void TimeRound() {
    TimeUpdate();
    nothing_new_s.push_back(TimeStart());
    set_updating(false);
    updating_off_s.push_back(TimeStart());
    set_updating(true);
  }
};

// The package of `program` followed by `filler`, published for `root`;
// the size of that new client program.
std::uintmax_t Publish(const bench::UpdateBenchSetup& setup, const fs::path& root, const fs::path& program,
             const fs::path& filler) {
  fs::create_directories(root / "web" / "upd");
  fs::create_directories(root / "ftp" / "207033" / "html" / "upd");
  const fs::path content = root / "kv32-v2";
  {
    std::ofstream out(content, std::ios::binary);
    out << ReadWholeFile(program.string()) << ReadWholeFile(filler.string());
  }
  PackFile(content.string(), "kv32.exe", setup.keys.private_pem,
           (root / "web" / "upd" / "kv32.upd").string(), ReleaseNow(), /*replace=*/true);
  CopyOver(root / "web" / "upd" / "kv32.upd", root / "ftp" / "207033" / "html" / "upd" / "kv32.upd");
  const std::uintmax_t size = fs::file_size(content);
  fs::remove(content);
  return size;
}

int Main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <KORVANDEL> <Windows build folder> [size-MB] [runs]\n",
                 argv[0]);
    return 2;
  }
  const std::string linux_program = fs::absolute(argv[1]).string();
  const fs::path windows_build = fs::absolute(argv[2]);
  const std::size_t size_mb = argc > 3 ? std::stoul(argv[3]) : 50;
  const int runs = argc > 4 ? std::max(std::atoi(argv[4]), 1) : 3;
  const std::string scripts = std::string(KV_SOURCE_DIR) + "/scripts/lib";
  const fs::path windows_sample = windows_build / "sample" / "kv32_sample.exe";
  const fs::path korvandel_exe = windows_build / "app" / "windows" / "KORVANDEL.exe";
  for (const fs::path& needed : {windows_sample, korvandel_exe,
                                 windows_build / "sample" / "kv_store_credential.exe"}) {
    if (!fs::exists(needed)) Fail(needed.string() + " is missing: build the Windows programs");
  }

  Guard();
  bench::UpdateBenchSetup setup;
  const fs::path root = setup.root;
  // Ended on every way out, also when a signal cuts the bench short:
  // Wine's server and processes, then the temp folder they work in.
  Guard().AddCleanUp({scripts + "/wine-prefix.sh", "stop", (root / "prefix").string()});
  Guard().AddCleanUp({"/bin/rm", "-rf", root.string()});
  std::printf("packing a %zu MB client program for each system...\n", size_mb);
  bench::WriteContent((root / "filler").string(), size_mb, Content::kProgramLike);
  const std::uintmax_t linux_size = Publish(setup, root / "linux", KV32_SAMPLE, root / "filler");
  const std::uintmax_t windows_size =
      Publish(setup, root / "windows", windows_sample, root / "filler");
  fs::remove(root / "filler");
  std::printf("package: %.1f MB (Linux), %.1f MB (Windows)\n",
              static_cast<double>(fs::file_size(root / "linux/web/upd/kv32.upd")) / 1e6,
              static_cast<double>(fs::file_size(root / "windows/web/upd/kv32.upd")) / 1e6);
  EnsureWindowManager();
  Servers linux_servers(root / "linux");
  Servers windows_servers(root / "windows");

  // The Linux program: its drive c:, settings file and .netrc.
  const fs::path home = root / "home";
  fs::create_directories(home);
  std::ofstream(home / ".netrc") << "machine 127.0.0.1 login " << kUser << " password "
                                 << kPassword << "\n";
  fs::permissions(home / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path linux_settings = root / "registry.reg";
  const std::string public_pem = setup.keys.public_pem;
  const auto write_linux_settings = [&](bool on) {
    std::ofstream(linux_settings) << SettingsText(linux_servers, public_pem, on ? "1" : "0");
  };
  write_linux_settings(true);
  setenv("HOME", home.c_str(), 1);
  setenv("KORVANDEL_REGISTRY_FILE", linux_settings.c_str(), 1);
  setenv("KV32_EXIT_AFTER_MS", "300", 1);

  // KORVANDEL.exe: a private Wine prefix with the client in
  // C:\Program Files\KORVANDEL, the settings imported, the password stored.
  const std::string prefix = (root / "prefix").string();
  if (Run({scripts + "/wine-prefix.sh", "start", prefix}) != 0) Fail("no Wine prefix");
  const auto wine = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {scripts + "/wine-run.sh", prefix});
    return args;
  };
  const fs::path wine_folder = fs::path(prefix) / "drive_c" / "Program Files" / "KORVANDEL";
  fs::create_directories(wine_folder);
  const auto import_windows_settings = [&](bool on) {
    std::ofstream(root / "windows.reg", std::ios::binary)
        << Utf16Le(SettingsText(windows_servers, public_pem, on ? "1" : "0"));
    if (Run(wine({"reg", "import", WindowsPath(root / "windows.reg")})) != 0) {
      Fail("reg import failed");
    }
  };
  import_windows_settings(true);
  if (Run(wine({(windows_build / "sample" / "kv_store_credential.exe").string(),
                "KORVANDEL/ftp/127.0.0.1", kUser, kPassword})) != 0) {
    Fail("the credential was not stored");
  }

  // Each program's client records its start where that program's road looks.
  std::vector<Road> roads(2);
  Road& linux_road = roads[0];
  linux_road.name = "Linux program";
  linux_road.folder = setup.folder;
  linux_road.record = root / "linux-record";
  linux_road.version1 = KV32_SAMPLE;
  linux_road.version2_size = linux_size;
  linux_road.command = [&linux_road, linux_program] {
    setenv("KV32_ARGS_FILE", linux_road.record.c_str(), 1);
    return std::vector<std::string>{linux_program, "bench"};
  };
  linux_road.set_updating = write_linux_settings;
  Road& windows_road = roads[1];
  windows_road.name = "KORVANDEL.exe under Wine";
  windows_road.folder = wine_folder;
  windows_road.record = root / "windows-record";
  windows_road.version1 = windows_sample;
  windows_road.version2_size = windows_size;
  windows_road.command = [&windows_road, &wine, korvandel_exe] {
    setenv("KV32_ARGS_FILE", WindowsPath(windows_road.record).c_str(), 1);
    return wine({korvandel_exe.string(), "bench"});
  };
  windows_road.set_updating = import_windows_settings;

  std::vector<double> curl_pair_s;
  const auto time_curl_pair = [&] {
    const auto start = Clock::now();
    for (const char* name : {"upd/kv32.upd", "upd/_shell.upd"}) {
      Run({"curl", "-s", "-o", "/dev/null", "-I", linux_servers.Url(name)});
    }
    curl_pair_s.push_back(SecondsSince(start));
  };

  std::printf("warming up...\n");
  for (Road& road : roads) road.TimeRound();
  time_curl_pair();
  for (Road& road : roads) {
    road.update_s.clear();
    road.installed_s.clear();
    road.question_s.clear();
    road.nothing_new_s.clear();
    road.updating_off_s.clear();
  }
  curl_pair_s.clear();
  for (int run = 0; run < runs; ++run) {
    // Taking turns, each going first in every other round.
    roads[run % 2].TimeRound();
    roads[(run + 1) % 2].TimeRound();
    time_curl_pair();
    std::printf("round %d: in place after %.2f s (Wine) / %.2f s (Linux), client started after "
                "%.2f s / %.2f s\n",
                run + 1, roads[1].installed_s.back(), roads[0].installed_s.back(),
                roads[1].update_s.back(), roads[0].update_s.back());
  }
  Run({scripts + "/wine-prefix.sh", "stop", prefix});

  const Road& lin = roads[0];
  const Road& win = roads[1];
  const auto line = [](const char* what, double wine_s, double linux_s) {
    std::printf("%-46s %8.3f s %8.3f s %7.2fx\n", what, wine_s, linux_s, wine_s / linux_s);
  };
  std::printf("\nmedians of %d rounds, interleaved          KORVANDEL.exe    Linux    ratio\n",
              runs);
  line("update: Yes to the new client in place", Median(win.installed_s),
       Median(lin.installed_s));
  line("update: Yes to the new client started", Median(win.update_s), Median(lin.update_s));
  line("start to the question (start, both probes)", Median(win.question_s),
       Median(lin.question_s));
  line("start with nothing new (both probes)", Median(win.nothing_new_s),
       Median(lin.nothing_new_s));
  line("start with updating off (start cost)", Median(win.updating_off_s),
       Median(lin.updating_off_s));
  std::vector<double> win_probes, lin_probes;
  for (int i = 0; i < runs; ++i) {
    win_probes.push_back(win.nothing_new_s[i] - win.updating_off_s[i]);
    lin_probes.push_back(lin.nothing_new_s[i] - lin.updating_off_s[i]);
  }
  line("probe pair (nothing new - updating off)", Median(win_probes), Median(lin_probes));
  std::printf("%-46s %8.3f s   (probe pair under Wine: %.2fx)\n", "yardstick: two curl -I runs",
              Median(curl_pair_s), Median(win_probes) / Median(curl_pair_s));
  // Starting a program under Wine costs what starting it on Windows does
  // not: the update itself is judged up to the new client in place.
  const double ratio = Median(win.installed_s) / Median(lin.installed_s);
  std::printf("update ratio (to the new client in place) %.2f: %s the 1.5x target\n", ratio,
              ratio <= 1.5 ? "within" : "OUTSIDE");
  return 0;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  try {
    return kv::Main(argc, argv);
  } catch (const std::exception& error) {
    // Escaping, it would abort the bench without ending what it started.
    std::fprintf(stderr, "windows_update_bench: %s\n", error.what());
    return 1;
  }
}
