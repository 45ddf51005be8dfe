// The sample client as the launcher's tests and the demo meet it: its
// window's identity, the arguments it records, and how it ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

#include "platform/x11/x_fixture.h"
#include "sample/args_file.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class Kv32SampleTest : public XFixture {
 protected:
  // XFixture::SetUp runs first so the display exists before any child starts; the folder name
  // carries the process id, so test processes running side by side do not share a folder.
  void SetUp() override {
    XFixture::SetUp();
    folder_ = fs::temp_directory_path() / ("kv32_sample_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Children are ended before the folder is removed and the display goes, so no child outlives
    // the fixture.
    for (const pid_t child : children_) EndChild(child);
    fs::remove_all(folder_);
    XFixture::TearDown();
  }

  pid_t Start(const std::vector<std::string>& arguments, std::vector<std::string> environment,
              const std::string& program = KV32_SAMPLE) {
    // Only a positive pid is kept for cleanup; a failed start is returned unchanged for each
    // test's ASSERT_GT.
    const pid_t child = StartSampleClient(display_.name(), arguments, environment, program);
    if (child > 0) children_.push_back(child);
    return child;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Passed in the child's environment, this points the client's argument record into the test
  // folder.
  std::string ArgsFileSetting() const { return "KV32_ARGS_FILE=" + (folder_ / "args").string(); }

  static bool EndedNormally(pid_t child) {
    // True only for a normal exit with status 0; a missing status or an end by signal counts as
    // not ended normally.
    const auto status = WaitForExit(child);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

  fs::path folder_;
  std::vector<pid_t> children_;
};

TEST_F(Kv32SampleTest, ShowsTheClientsTitleClassAndProcess) {
  const pid_t plain = Start({}, {ArgsFileSetting()});
  const pid_t titled = Start({}, {ArgsFileSetting(), "KV32_TITLE=KORVANDEL™ Trips"});
  ASSERT_GT(plain, 0);
  ASSERT_GT(titled, 0);
  // The backend finds the window by the child's process id.
  const WindowHandle w = WindowOf(*windows_, plain);
  EXPECT_EQ(windows_->WindowTitle(w), "KORVANDEL™ Fleet Manager");
  EXPECT_EQ(windows_->ClassName(w), "ThunderRT6FormDC");
  EXPECT_EQ(windows_->WindowTitle(WindowOf(*windows_, titled)), "KORVANDEL™ Trips");
}

TEST_F(Kv32SampleTest, RecordsEachArgumentByteForByteEndedByANul) {
  // The arguments include an empty one, non-ASCII text, a quote, a backslash and a newline, each
  // of which must come back unchanged.
  const std::vector<std::string> arguments{"/auto", "two words", "", "Grüße™", "q\"b\\s\nl"};
  ASSERT_GT(Start(arguments, {ArgsFileSetting()}), 0);
  std::string expected;
  for (const std::string& a : arguments) expected += a + '\0';
  EXPECT_EQ(Read(folder_ / "args"), expected);
}

TEST_F(Kv32SampleTest, RecordsArgumentsBesideItselfByDefault) {
  const fs::path copy = folder_ / "kv32.exe";
  // The client is run from a copy, so its default record lands in the test folder beside that
  // copy.
  fs::copy_file(KV32_SAMPLE, copy);
  ASSERT_GT(Start({"-x"}, {}, copy.string()), 0);
  EXPECT_EQ(Read(folder_ / "kv32-args.txt"), std::string("-x") + '\0');
}

TEST_F(Kv32SampleTest, WritesIntoAPipeInPlaceInsteadOfReplacingIt) {
  const fs::path pipe = folder_ / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // The reader has to be started first, since opening a FIFO for writing blocks until a reader
  // opens it.
  std::thread reader([&] { received = Read(pipe); });
  const bool written = WriteArgsFile(pipe.string(), {"-x", "y"});
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, std::string("-x") + '\0' + "y" + '\0');
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  // No .partial file means the bytes went straight into the pipe rather than through a temporary
  // file renamed over it.
  EXPECT_FALSE(fs::exists(folder_ / "pipe.partial"));
}

TEST_F(Kv32SampleTest, EndsByItselfAfterTheGivenTime) {
  const pid_t child = Start({}, {ArgsFileSetting(), "KV32_EXIT_AFTER_MS=200"});
  ASSERT_GT(child, 0);
  EXPECT_TRUE(EndedNormally(child));
}

TEST_F(Kv32SampleTest, EndsWhenItsWindowIsClosed) {
  const pid_t child = Start({}, {ArgsFileSetting()});
  ASSERT_GT(child, 0);
  XEvent close{};
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is the request a window manager sends
  // to close a window.
  close.xclient.type = ClientMessage;
  close.xclient.window = static_cast<Window>(WindowOf(*windows_, child));
  close.xclient.message_type = AtomOf("WM_PROTOCOLS");
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
  XSendEvent(x_, close.xclient.window, False, NoEventMask, &close);
  // XSync flushes the event to the server before the wait for the child begins.
  XSync(x_, False);
  EXPECT_TRUE(EndedNormally(child));
}

}  // namespace
}  // namespace kv
