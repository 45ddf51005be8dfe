/*
 * Registers the internet file with a factory and checks that the factory makes it by its
 * registered name, looked up in any case, reporting that name and port 80, while a name nobody
 * registered gives null.
 */
#include "httpfile/component_factory.h"

#include <gtest/gtest.h>

#include "fakes/fake_internet_session.h"
#include "fakes/fake_message_pump.h"
#include "httpfile/internet_file.h"
#include "platform/posix_fs/posix_file_system.h"

namespace kv {
namespace {

TEST(ComponentFactory, CreatesTheInternetFileByItsRegisteredName) {
  FakeInternet internet;
  PosixFileSystem files;
  FakeMessagePump pump;
  ComponentFactory factory;
  RegisterInternetFile(factory, internet, files, pump);

  auto made = factory.CreateAs<InternetFile>("KVAU.InternetFile");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ProgId(), "KVAU.InternetFile");
  EXPECT_EQ(made->Port(), 80);
  EXPECT_NE(factory.CreateAs<InternetFile>("kvau.internetfile"), nullptr);
  EXPECT_EQ(factory.Create("KVAU.Other"), nullptr);
}

}  // namespace
}  // namespace kv
