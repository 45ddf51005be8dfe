/*
 * Tests LazyComponentHost, which forwards component access and Unload to a ComponentHost attached
 * later. Before Attach, every call throws logic_error. After Attach, each call reaches the
 * attached host, and the host loads only on the first component request.
 */
#include "connection/lazy_component_host.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/fake_component_host.h"
#include "fakes/fake_ftp_component.h"
#include "fakes/fake_zlib_component.h"

namespace kv {
namespace {

TEST(LazyComponentHost, BeforeAttachNothingIsLoadedAndUseIsAWiringFault) {
  LazyComponentHost lazy;
  EXPECT_FALSE(lazy.IsLoaded());
  EXPECT_THROW(lazy.FtpClient(), std::logic_error);
  EXPECT_THROW(lazy.Compressor(), std::logic_error);
  EXPECT_THROW(lazy.ctlIFile(), std::logic_error);
  EXPECT_THROW(lazy.Unload(1), std::logic_error);
}

TEST(LazyComponentHost, AfterAttachEveryCallReachesTheAttachedHost) {
  FakeFtpComponent ftp;
  FakeZlibComponent zlib;
  FakeComponentHost window;
  window.ftp = &ftp;
  window.zlib = &zlib;
  LazyComponentHost lazy;
  lazy.Attach(window);

  // Attaching alone loads nothing; the first component asked for does.
  EXPECT_FALSE(lazy.IsLoaded());
  EXPECT_EQ(&lazy.FtpClient(), &ftp);
  EXPECT_TRUE(lazy.IsLoaded());
  EXPECT_EQ(&lazy.Compressor(), &zlib);

  // Unload must not return; the fake host throws ProcessEnded in place of ending the process, so
  // reaching the next line fails the test.
  try {
    lazy.Unload(kExitClientNotStarted);
    ADD_FAILURE() << "the unload returned";
  } catch (const ProcessEnded& end) {
    EXPECT_EQ(end.exit_status, kExitClientNotStarted);
  }
  EXPECT_EQ(window.unloaded_with, kExitClientNotStarted);
}

}  // namespace
}  // namespace kv
