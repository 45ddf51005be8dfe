/*
 * Tests the update service against a fake file system, registry and zlib, with real signatures and
 * the real zstd patcher. A launcher's request and package arrive as frames; the service proves the
 * signed front (key, target, release above the kept copy, size bounds), writes the package to
 * kv32.upd.incoming, unpacks or patches it to kv32.exe.new, then replaces the target and the kept
 * copy, sending a step frame per stage and one outcome frame. File-system snapshots show that
 * refused, cut or failing requests leave the folder as it was; deltas, machine settings, the
 * launcher's side and concurrent requests are covered too.
 */
#include "update_service/service_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <random>
#include <thread>
#include <utility>

#include "common/run_time_error.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_zlib_component.h"
#include "package/delta_check.h"
#include "package/package_check.h"
#include "platform/openssl/openssl_crypto.h"
#include "platform/zstd/zstd_patch_component.h"
#include "settings/common_registry.h"
#include "support/memory_pipe.h"
#include "support/signed_delta.h"
#include "support/signed_front.h"
#include "update_service/service_client.h"

namespace kv {
namespace {

const std::string kFolder = "C:\\Program Files\\KORVANDEL";
const std::string kClient = kFolder + "\\kv32.exe";
// The kept copy is the last installed package; its release is the reference a new package must
// pass.
const std::string kKept = kFolder + "\\kv32.upd";
const std::string kShell = kFolder + "\\_shell";

// The frames a launcher sends: the request, then the package in pieces.
std::string Frames(const InstallRequest& request, const std::string& package,
                   std::size_t piece = 1000) {
  std::string out = FrameBytes(FrameType::kRequest, RequestPayload(request));
  for (std::size_t at = 0; at < package.size(); at += piece) {
    out += FrameBytes(FrameType::kData, package.substr(at, piece));
  }
  return out;
}

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.AddFile(kClient, "old client");
    files.AddFile(kShell, "old shell");
    // The kept copy is signed for the old client as release 3, so release 4 passes and 2 or 3 do
    // not.
    files.AddFile(kKept, SignedFront(HeaderFor("kv32.exe", "old client", 3)) + "old data");
    // The fake writes unpacked_content to the output path in place of decompressing, so a test can
    // make the unpacked file disagree with the signed header by changing that field.
    zlib.on_decompress = [this](const std::string&, const std::string& out) {
      files.AddFile(out, unpacked_content);
    };
    machine.publisher_key = PublisherKeys().public_pem;
    machine.program_folder = kFolder;
  }

  // Each call builds a fresh service over the shared fakes and keeps what the service wrote in
  // replies.
  std::optional<OutcomeReport> Serve(const std::string& script) {
    ScriptedPipe pipe(script);
    UpdateService service({files, crypto, zlib, patcher}, machine);
    const auto report = Serve(service, pipe);
    replies = pipe.written;
    return report;
  }
  std::optional<OutcomeReport> Serve(UpdateService& service, PipeStream& pipe) {
    return service.Serve(pipe);
  }
  // The frames the service sent, as "step n" and "outcome n".
  std::vector<std::string> Replies() const {
    std::vector<std::string> out;
    ScriptedPipe pipe(replies);
    while (const auto frame = ReadFrame(pipe)) {
      out.push_back((frame->type == FrameType::kStep ? "step " : "outcome ") +
                    std::to_string(static_cast<int>(frame->payload[0])));
    }
    return out;
  }

  // Long enough to travel in several frames.
  const std::string kContent = "new client" + std::string(4000, 'c');
  const std::string kStream = std::string(2000, 'z');
  const std::string kPackage = SignedFront(HeaderFor("kv32.exe", kContent, 4)) + kStream;
  // The announced length must equal the bytes that follow; one fewer is a bad request.
  const InstallRequest kRequest{"kv32.exe", "c:\\program files\\korvandel\\kv32.exe",
                                kPackage.size()};
  std::string unpacked_content = kContent;
  FakeFileSystem files;
  FakeZlibComponent zlib;
  // The patcher works on the same fake files as the service, so it reads the installed client and
  // writes where the service looks.
  ZstdPatchComponent patcher{files};
  OpensslCrypto crypto;
  MachineUpdateSettings machine;
  std::string replies;
};

TEST_F(UpdateServiceTest, AProvenPackageReplacesTheTargetAndTheKeptCopyAndEveryStepIsReported) {
  const auto report = Serve(Frames(kRequest, kPackage, 100));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kInstalled);
  EXPECT_EQ(files.Contents(kClient), kContent);
  EXPECT_EQ(files.Contents(kKept), kPackage);
  EXPECT_EQ(Replies(), (std::vector<std::string>{"step 1", "step 2", "outcome 1"}));
  // Unpacked from where the signed front ends, never past the signed length.
  ASSERT_EQ(zlib.unpacked.size(), 1u);
  // The fake's record shows the unpacking reads the incoming copy from where the signed front
  // ends, the package size less the 2000-byte stream, and writes at most the 4010 signed bytes to
  // the .new file.
  EXPECT_EQ(zlib.unpacked[0], kKept + ".incoming -> " + kClient + ".new level 6 from " +
                                  std::to_string(kPackage.size() - kStream.size()) + " at most " +
                                  std::to_string(kContent.size()));
  // Both temporary files are gone once the target and the kept copy are replaced.
  EXPECT_FALSE(files.Exists(kKept + ".incoming"));
  EXPECT_FALSE(files.Exists(kClient + ".new"));
}

TEST_F(UpdateServiceTest, RequestsTheServiceMustNotActOnLeaveTheFolderAsItWas) {
  const std::string stranger =
      SignedFront(HeaderFor("kv32.exe", "new client", 4), StrangerKeys().private_pem) + "zlib";
  const std::string shell_package = SignedFront(HeaderFor("_shell", "new client", 4)) + "zlib";
  const std::string older = SignedFront(HeaderFor("kv32.exe", "new client", 2)) + "zlib";
  const std::string same_release = SignedFront(HeaderFor("kv32.exe", "new client", 3)) + "zlib";
  const std::string front = SignedFront(HeaderFor("kv32.exe", "new client", 4));
  // Longer than a zlib stream of the signed 10 bytes can be.
  const std::string padded = front + std::string(LongestZlibStream(10) + 1, 'z');
  const auto request_for = [this](const std::string& package) {
    InstallRequest request = kRequest;
    request.package_length = package.size();
    return request;
  };
  const auto with_path = [this](const std::string& path) {
    InstallRequest request = kRequest;
    request.target_path = path;
    return Frames(request, kPackage);
  };
  InstallRequest unknown_target = kRequest;
  unknown_target.target_name = "version.dll";
  unknown_target.target_path = kFolder + "\\version.dll";
  InstallRequest zero = kRequest;
  zero.package_length = 0;
  // Signed for content whose stream may well pass the service's own bound.
  PackageHeader large = HeaderFor("kv32.exe", "new client", 4);
  large.length = 600ULL * 1024 * 1024;
  const std::string large_front = SignedFront(large);
  InstallRequest huge = kRequest;
  // Announces one byte past kMaxServicePackageSize but sends only the front, signed for 600 MiB of
  // content.
  huge.package_length = kMaxServicePackageSize + 1;
  InstallRequest short_by_one = kRequest;
  short_by_one.package_length = kPackage.size() - 1;
  struct Case {
    const char* what;
    std::string script;
    ServiceOutcome outcome;
  };
  // kRefused marks packages the service proved unfit; kBadRequest marks requests whose path,
  // target, framing or announced length is wrong.
  const Case cases[] = {
      {"signed with a key the machine does not hold", Frames(request_for(stranger), stranger),
       ServiceOutcome::kRefused},
      {"signed for the other target", Frames(request_for(shell_package), shell_package),
       ServiceOutcome::kRefused},
      {"an older release than the kept copy", Frames(request_for(older), older),
       ServiceOutcome::kRefused},
      {"the kept release with other content", Frames(request_for(same_release), same_release),
       ServiceOutcome::kRefused},
      {"longer than the signed length allows", Frames(request_for(padded), padded),
       ServiceOutcome::kRefused},
      {"an empty package", Frames(zero, ""), ServiceOutcome::kRefused},
      {"past the service's size bound", Frames(huge, large_front), ServiceOutcome::kRefused},
      {"a folder of the user's", with_path("c:\\users\\bob\\korvandel\\kv32.exe"),
       ServiceOutcome::kBadRequest},
      {"a way out of the folder", with_path(kFolder + "\\..\\KORVANDEL\\kv32.exe"),
       ServiceOutcome::kBadRequest},
      {"the other target's file", with_path(kShell), ServiceOutcome::kBadRequest},
      {"a file the service does not serve", Frames(unknown_target, kPackage),
       ServiceOutcome::kBadRequest},
      {"data before the request", FrameBytes(FrameType::kData, kPackage),
       ServiceOutcome::kBadRequest},
      {"a request that does not parse", FrameBytes(FrameType::kRequest, "kv32.exe"),
       ServiceOutcome::kBadRequest},
      {"more data than announced", Frames(short_by_one, kPackage), ServiceOutcome::kBadRequest},
      {"a frame of the service's kind mid-transfer",
       Frames(kRequest, kPackage.substr(0, 600), 600) + FrameBytes(FrameType::kStep, "\1"),
       ServiceOutcome::kBadRequest},
      {"an empty data frame",
       Frames(kRequest, kPackage.substr(0, 600), 600) + FrameBytes(FrameType::kData, ""),
       ServiceOutcome::kBadRequest},
  };
  // The snapshot is taken once: every case must leave the folder exactly so, since each builds a
  // fresh service over the same fakes.
  const auto before = files.Snapshot();
  for (const Case& c : cases) {
    const auto report = Serve(c.script);
    ASSERT_TRUE(report) << c.what;
    EXPECT_EQ(report->outcome, c.outcome) << c.what;
    // Only an outcome frame comes back, no step, so each case is settled before unpacking starts.
    EXPECT_EQ(Replies(), std::vector<std::string>{
                             "outcome " + std::to_string(static_cast<int>(c.outcome))})
        << c.what;
    EXPECT_EQ(files.Snapshot(), before) << c.what;
  }
  EXPECT_TRUE(zlib.unpacked.empty());
}

TEST_F(UpdateServiceTest, ALauncherThatLeavesMidTransferLeavesNothingBehind) {
  const auto before = files.Snapshot();
  const std::string whole = Frames(kRequest, kPackage, 700);
  // Cut inside the request, inside the front, after the front was proven
  // and written, and one byte short of the last frame.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{400},
                                std::size_t{2000}, whole.size() - 1}) {
    // A cut script gives no report and no reply; the cut at 2000 comes after the front was proven
    // and written, so the incoming copy must be removed as well.
    EXPECT_FALSE(Serve(whole.substr(0, cut))) << cut;
    EXPECT_EQ(files.Snapshot(), before) << cut;
    EXPECT_EQ(replies, "") << cut;
  }
  EXPECT_TRUE(zlib.unpacked.empty());
}

TEST_F(UpdateServiceTest, ContentThatDoesNotMatchItsHeaderOrDoesNotUnpackIsRefused) {
  const auto before = files.Snapshot();
  // One byte more than the signed content makes the unpacked file disagree with its header.
  unpacked_content = kContent + "!";
  auto report = Serve(Frames(kRequest, kPackage));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kRefused);
  EXPECT_EQ(files.Snapshot(), before);

  // Now the unpacking fails midway after writing part of the output: one step is reported, then
  // the refusal, outcome 2, and the partial .new file is removed.
  zlib.on_decompress = [this](const std::string&, const std::string& out) {
    files.AddFile(out, "new c");
    Raise(kErrCorruptPackage);
  };
  report = Serve(Frames(kRequest, kPackage));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kRefused);
  EXPECT_EQ(Replies(), (std::vector<std::string>{"step 1", "outcome 2"}));
  EXPECT_EQ(files.Snapshot(), before);
}

TEST_F(UpdateServiceTest, ErrorsOfTheMachineTravelBackAsTheirNumbersAndLeaveTheFolder) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int number;
  };
  const Case cases[] = {
      {"the disk fills while unpacking",
       [this] {
         zlib.on_decompress = [this](const std::string&, const std::string& out) {
           files.AddFile(out, "new");
           Raise(kErrDiskFull);
         };
       },
       kErrDiskFull},
      {"the package cannot be written", [this] { files.open_for_write_error = kErrPathNotFound; },
       kErrPathNotFound},
      {"the target cannot be replaced", [this] { files.replace_error = kErrPermissionDenied; },
       kErrPermissionDenied},
  };
  for (const Case& c : cases) {
    // SetUp runs again to restore the files and the zlib hook an earlier case changed.
    SetUp();
    // Error triggers are cleared before the snapshot and again before the comparison, so the fake
    // is read in its normal state.
    files.open_for_write_error = files.replace_error = 0;
    const auto before = files.Snapshot();
    c.arrange();
    const auto report = Serve(Frames(kRequest, kPackage));
    ASSERT_TRUE(report) << c.what;
    EXPECT_EQ(report->outcome, ServiceOutcome::kFailed) << c.what;
    EXPECT_EQ(report->error_number, c.number) << c.what;
    files.open_for_write_error = files.replace_error = 0;
    EXPECT_EQ(files.Snapshot(), before) << c.what;
  }
}

TEST_F(UpdateServiceTest, WithoutARecordedFolderNothingIsServed) {
  machine.program_folder = "";
  const auto before = files.Snapshot();
  const auto report = Serve(Frames(kRequest, kPackage));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kBadRequest);
  EXPECT_EQ(files.Snapshot(), before);
}

TEST_F(UpdateServiceTest, ASecondRequestWhileOneRunsIsTurnedAwayAndTheFirstCompletes) {
  UpdateService service({files, crypto, zlib, patcher}, machine);
  MemoryPipe first;
  // The service reads from end 0 and the launcher writes to end 1; Serve runs on its own thread so
  // this one can feed it.
  auto first_service_end = first.End(0);
  auto first_launcher = first.End(1);
  auto served = std::async(std::launch::async,
                           [&] { return service.Serve(*first_service_end); });
  const std::string whole = Frames(kRequest, kPackage, 700);
  // 1600 bytes hold the request frame, the front and a little data, enough for the service to
  // prove the front and start the incoming copy.
  ASSERT_TRUE(first_launcher->Write(whole.data(), 1600));  // the front and a little more

  // The first request is now past its front: a second one waits for no one.
  const auto before_second = [&] {
    // Polls up to 5000 times at 2 ms, about 10 seconds, for the incoming copy that shows the first
    // request is past its front.
    for (int i = 0; i < 5000 && !files.Exists(kKept + ".incoming"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return files.Exists(kKept + ".incoming");
  };
  ASSERT_TRUE(before_second());
  ScriptedPipe second(Frames(kRequest, kPackage));
  // The second request runs on this thread and must be answered kBusy at once; waiting would block
  // forever, since the first needs the bytes sent below.
  const auto turned = service.Serve(second);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->outcome, ServiceOutcome::kBusy);

  // Only now does the first transfer get its remaining bytes and finish.
  ASSERT_TRUE(first_launcher->Write(whole.data() + 1600, whole.size() - 1600));
  const auto report = served.get();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kInstalled);
  EXPECT_EQ(files.Contents(kClient), kContent);
}

// A launcher's pipe that sends its next request the moment the outcome of
// this one arrives, as the launcher does for its second package or for the
// full package after a refused delta.
class NextRequestOnOutcome : public PipeStream {
 public:
  NextRequestOnOutcome(std::string script, std::function<void()> next)
      : script_(std::move(script)), next_(std::move(next)) {}
  std::size_t Read(char* data, std::size_t size) override { return script_.Read(data, size); }
  // Each write re-parses all replies so far, since a frame may arrive over several writes; at the
  // first outcome frame it runs next once, clearing it with exchange, while the service is still
  // inside its Serve call.
  bool Write(const char* data, std::size_t size) override {
    written_.append(data, size);
    ScriptedPipe sent(written_);
    while (const auto frame = ReadFrame(sent)) {
      if (frame->type == FrameType::kOutcome && next_) std::exchange(next_, nullptr)();
    }
    return true;
  }

 private:
  ScriptedPipe script_;
  std::function<void()> next_;
  std::string written_;
};

// The second Serve runs from inside the first one's outcome write, so it passes only if the
// service stops counting the first request as running before it sends the outcome.
TEST_F(UpdateServiceTest, TheNextRequestSentAsTheOutcomeArrivesIsServed) {
  UpdateService service({files, crypto, zlib, patcher}, machine);
  std::optional<OutcomeReport> next;
  NextRequestOnOutcome first(Frames(kRequest, kPackage), [&] {
    ScriptedPipe second(Frames(kRequest, kPackage));
    next = service.Serve(second);
  });
  const auto report = service.Serve(first);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kInstalled);
  ASSERT_TRUE(next) << "the outcome was never written";
  EXPECT_NE(next->outcome, ServiceOutcome::kBusy) << "the next request was turned away";
}

TEST_F(UpdateServiceTest, LeftoversOfACutRequestGoWhenTheServiceStartsAndTheKeptCopyStays) {
  files.AddFile(kKept + ".incoming", "half");
  files.AddFile(kClient + ".new", "half");
  files.AddFile(kFolder + "\\_shell.upd.incoming", "half");
  const std::string kept = files.Contents(kKept);
  // A service built only to clean removes every .incoming and .new leftover, the shell's too, and
  // keeps the kept copy and the client.
  UpdateService({files, crypto, zlib, patcher}, machine).CleanLeftovers();
  EXPECT_FALSE(files.Exists(kKept + ".incoming"));
  EXPECT_FALSE(files.Exists(kClient + ".new"));
  EXPECT_FALSE(files.Exists(kFolder + "\\_shell.upd.incoming"));
  EXPECT_EQ(files.Contents(kKept), kept);
  EXPECT_EQ(files.Contents(kClient), "old client");
}

// ---------------------------------------------------------------------------
// Deltas, applied by the service's own patcher: proven as packages are, and
// against the installed file, before anything is written.

class UpdateServiceDeltaTest : public UpdateServiceTest {
 protected:
  static InstallRequest DeltaRequest(const std::string& delta,
                                     PackageKind kind = PackageKind::kDelta) {
    // The delta names the client's full path as its target and announces its own size as its
    // length.
    return {"kv32.exe", kClient, delta.size(), kind};
  }
  // Starts from the old client at release 3, matching both the installed file and the kept copy,
  // and makes kContent as release 4.
  const DeltaHeader kDeltaHeader = DeltaHeaderFor("kv32.exe", "old client", 3, kContent, 4);
  const std::string kFrame = PatchFrame("old client", kContent);
  const std::string kDelta = SignedDelta(kDeltaHeader, kFrame);
};

TEST_F(UpdateServiceDeltaTest, AProvenDeltaMakesTheNewReleaseAndBecomesTheReleaseReference) {
  auto report = Serve(Frames(DeltaRequest(kDelta), kDelta, 100));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kInstalled);
  EXPECT_EQ(files.Contents(kClient), kContent);
  EXPECT_EQ(files.Contents(kKept), kDelta);
  EXPECT_EQ(Replies(), (std::vector<std::string>{"step 1", "step 2", "outcome 1"}));
  // A delta is patched, never unpacked by zlib.
  EXPECT_TRUE(zlib.unpacked.empty());
  EXPECT_FALSE(files.Exists(kKept + ".incoming"));
  EXPECT_FALSE(files.Exists(kClient + ".new"));

  // The kept delta stands for the release it made: the release it started
  // from is now a step back.
  const std::string back = SignedFront(HeaderFor("kv32.exe", "old client", 3)) + "zlib";
  report = Serve(Frames({"kv32.exe", kClient, back.size()}, back));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kRefused);
  EXPECT_EQ(files.Contents(kClient), kContent);

  // And the next delta starts from it.
  const std::string next_content = kContent + " and a fix";
  // Its starting file is kContent at release 4, which only the applied delta put in place.
  const std::string next = SignedDelta(DeltaHeaderFor("kv32.exe", kContent, 4, next_content, 5),
                                       PatchFrame(kContent, next_content));
  report = Serve(Frames(DeltaRequest(next), next));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kInstalled);
  EXPECT_EQ(files.Contents(kClient), next_content);
  EXPECT_EQ(files.Contents(kKept), next);
}

TEST_F(UpdateServiceDeltaTest, DeltasTheServiceMustNotApplyAreRefusedAndLeaveTheFolderAsItWas) {
  // Copies the proven header, changes one field and signs it again over the same patch stream.
  const auto with = [this](const std::function<void(DeltaHeader&)>& change) {
    DeltaHeader header = kDeltaHeader;
    change(header);
    return SignedDelta(header, kFrame);
  };
  // Bytes no compressor finds in itself: a patch from them leans on its
  // reference, which the installed file is not.
  std::string unlike_any(4000, '\0');
  std::mt19937 random(7);
  // Seed 7 fixes the bytes; a patch made from them cannot be applied to the installed "old
  // client".
  for (char& byte : unlike_any) byte = static_cast<char>(random() & 0xff);
  // front is the signed part of the delta, before the patch stream.
  const std::size_t front = kDelta.size() - kFrame.size();
  // One byte past the longest delta that a front of this size and 4010 bytes of content allow.
  const std::string padded =
      kDelta + std::string(LongestDelta(front, kContent.size()) - kDelta.size() + 1, 'z');
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string delta;
    PackageKind kind = PackageKind::kDelta;
  };
  const Case cases[] = {
      {"signed with a key the machine does not hold", [] {},
       SignedDelta(kDeltaHeader, kFrame, StrangerKeys().private_pem)},
      {"a machine without a key (one in the user's settings counts for nothing)",
       [this] { machine.publisher_key = ""; }, kDelta},
      {"made for the other target", [] {},
       with([](DeltaHeader& h) { h.target_name = "_shell"; })},
      {"an installed file other than the one it starts from",
       [this] { files.AddFile(kClient, "old client, patched by hand"); }, kDelta},
      {"no installed file", [this] { files.Delete(kClient); }, kDelta},
      {"no kept copy to start from", [this] { files.Delete(kKept); }, kDelta},
      {"not past the kept release",
       [this] { files.AddFile(kKept, SignedFront(HeaderFor("kv32.exe", "old client", 5)) + "z"); },
       kDelta},
      {"a patch stream that is no patch", [] {}, SignedDelta(kDeltaHeader, "not a zstd frame")},
      {"a patch made from another file", [] {},
       SignedDelta(DeltaHeaderFor("kv32.exe", "old client", 3, unlike_any + "!", 4),
                   PatchFrame(unlike_any, unlike_any + "!"))},
      {"a made file other than the signed one", [] {},
       with([](DeltaHeader& h) { h.sha256 = HeaderFor("kv32.exe", "other").sha256; })},
      {"a made file longer than the signed length", [] {},
       with([this](DeltaHeader& h) {
         // Signed for one byte less than the patch makes, with the hash of those bytes, so only
         // the length check can catch it.
         h.length = kContent.size() - 1;
         h.sha256 = HeaderFor("kv32.exe", kContent.substr(0, kContent.size() - 1)).sha256;
       })},
      {"longer than a delta of the signed length can be", [] {}, padded},
      {"a whole package announced as a delta", [] {}, kPackage},
      {"a delta announced as a whole package", [] {}, kDelta, PackageKind::kFull},
  };
  for (const Case& c : cases) {
    // SetUp restores the folder before each arrange, and the snapshot follows arrange, so only the
    // service's own changes are compared.
    SetUp();
    c.arrange();
    const auto before = files.Snapshot();
    const auto report = Serve(Frames(DeltaRequest(c.delta, c.kind), c.delta));
    ASSERT_TRUE(report) << c.what;
    EXPECT_EQ(report->outcome, ServiceOutcome::kRefused) << c.what;
    EXPECT_EQ(files.Snapshot(), before) << c.what;
  }
  EXPECT_TRUE(zlib.unpacked.empty());
}

TEST_F(UpdateServiceDeltaTest, AnErrorOfTheMachineWhileApplyingTravelsBackAndLeavesTheFolder) {
  const auto before = files.Snapshot();
  // The replace fails after the patch is proven and made; the error number must come back and the
  // made file must go.
  files.replace_error = kErrPermissionDenied;
  const auto report = Serve(Frames(DeltaRequest(kDelta), kDelta));
  files.replace_error = 0;
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, ServiceOutcome::kFailed);
  EXPECT_EQ(report->error_number, kErrPermissionDenied);
  EXPECT_EQ(files.Snapshot(), before);
}

TEST(MachineUpdateSettingsTest, OnlyTheMachinesKeyIsRead) {
  FakeRegistry registry;
  registry.SetString("Software\\QVD\\KORVANDEL\\Update", "PublisherKey", "user key");
  registry.SetString("Software\\QVD\\KORVANDEL\\Update", "ProgramFolder", "c:\\users\\bob");
  CommonRegistry common(registry);
  MachineUpdateSettings settings = ReadMachineUpdateSettings(common);
  // Values written only to the user's part of the registry are not read at all.
  EXPECT_EQ(settings.publisher_key, "");
  EXPECT_EQ(settings.program_folder, "");

  registry.SetMachineString("Software\\QVD\\KORVANDEL\\Update", "PublisherKey", "machine key");
  registry.SetMachineString("Software\\QVD\\KORVANDEL\\Update", "ProgramFolder",
                            "C:\\Program Files\\KORVANDEL\\");
  settings = ReadMachineUpdateSettings(common);
  EXPECT_EQ(settings.publisher_key, "machine key");
  // The trailing backslash of the machine's folder is dropped.
  EXPECT_EQ(settings.program_folder, "C:\\Program Files\\KORVANDEL");
}

// ---------------------------------------------------------------------------
// The launcher's side against the service's, on two threads.

class HandOverTest : public UpdateServiceTest {
 protected:
  // Puts the package in the launcher's own fake files and hands it over a memory pipe to a service
  // on another thread, collecting the reported steps.
  HandOverResult HandOver(const std::string& package, std::vector<ServiceStep>* steps) {
    launcher_files.AddFile("c:\\users\\bob\\kv32.upd.download", package);
    UpdateService service({files, crypto, zlib, patcher}, machine);
    MemoryPipe pipe;
    auto service_end = pipe.End(0);
    auto served = std::async(std::launch::async, [&] {
      const auto report = service.Serve(*service_end);
      service_end.reset();  // the service closes its end when done
      return report;
    });
    auto launcher_end = pipe.End(1);
    const HandOverResult result = HandPackageToService(
        *launcher_end, launcher_files, "c:\\users\\bob\\kv32.upd.download", "kv32.exe",
        kClient, PackageKind::kFull, [steps](ServiceStep step) { steps->push_back(step); });
    // Closing the launcher's end lets a service still reading see the end, so get below returns.
    launcher_end.reset();
    served.get();
    return result;
  }
  FakeFileSystem launcher_files;
};

TEST_F(HandOverTest, TheLauncherHearsEveryStepAndTheOutcome) {
  std::vector<ServiceStep> steps;
  // Larger than one frame, so it travels in several.
  const std::string big = SignedFront(HeaderFor("kv32.exe", "new client", 4)) +
                          std::string(100000, 'z');
  // A front and 100000 bytes of data pass the service's size bound, so it refuses; the steps are
  // then cleared for the next run.
  EXPECT_EQ(HandOver(big, &steps).kind, HandOverResult::Kind::kRefused);  // past the bound
  steps.clear();
  EXPECT_EQ(HandOver(kPackage, &steps).kind, HandOverResult::Kind::kInstalled);
  EXPECT_EQ(steps, (std::vector<ServiceStep>{ServiceStep::kUnpacking, ServiceStep::kReplaced}));
  EXPECT_EQ(files.Contents(kClient), kContent);
}

TEST_F(HandOverTest, ARefusalFromTheFrontEndsTheTransferEarly) {
  std::vector<ServiceStep> steps;
  const std::string stranger =
      SignedFront(HeaderFor("kv32.exe", "new client", 4), StrangerKeys().private_pem) +
      std::string(300000, 'z');
  EXPECT_EQ(HandOver(stranger, &steps).kind, HandOverResult::Kind::kRefused);
  // The front is refused before any data is unpacked, so no step is reported and the 300000 bytes
  // behind it are not needed.
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(files.Contents(kClient), "old client");
}

TEST(HandOverAnswersTest, EachAnswerOfTheServiceIsTold) {
  FakeFileSystem files;
  files.AddFile("c:\\p", "package");
  struct Case {
    const char* what;
    std::string answer;
    HandOverResult::Kind kind;
    int number;
  };
  const auto outcome = [](ServiceOutcome what, int number = 0) {
    return FrameBytes(FrameType::kOutcome, OutcomePayload({what, number}));
  };
  // kBadRequest and kBusy both count as rejected; silence, a step with no outcome, a launcher's
  // frame and an unknown outcome code all count as no answer.
  const Case cases[] = {
      {"installed", outcome(ServiceOutcome::kInstalled), HandOverResult::Kind::kInstalled, 0},
      {"refused", outcome(ServiceOutcome::kRefused), HandOverResult::Kind::kRefused, 0},
      {"bad request", outcome(ServiceOutcome::kBadRequest), HandOverResult::Kind::kRejected, 0},
      {"busy", outcome(ServiceOutcome::kBusy), HandOverResult::Kind::kRejected, 0},
      {"failed", outcome(ServiceOutcome::kFailed, 61), HandOverResult::Kind::kFailed, 61},
      {"silence", "", HandOverResult::Kind::kNoAnswer, 0},
      {"a step and then silence", FrameBytes(FrameType::kStep, StepPayload(ServiceStep::kUnpacking)),
       HandOverResult::Kind::kNoAnswer, 0},
      {"a launcher's frame", FrameBytes(FrameType::kData, "x"), HandOverResult::Kind::kNoAnswer,
       0},
      {"an unknown outcome", FrameBytes(FrameType::kOutcome, std::string("\7\0\0\0\0", 5)),
       HandOverResult::Kind::kNoAnswer, 0},
  };
  for (const Case& c : cases) {
    ScriptedPipe pipe(c.answer);
    const HandOverResult result =
        HandPackageToService(pipe, files, "c:\\p", "kv32.exe", kClient, PackageKind::kFull,
                             [](ServiceStep) {});
    EXPECT_EQ(result.kind, c.kind) << c.what;
    EXPECT_EQ(result.error_number, c.number) << c.what;
  }
}

}  // namespace
}  // namespace kv
