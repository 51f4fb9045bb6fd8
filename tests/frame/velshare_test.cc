// CreateVelShare against a stand-in net program that records its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "qx/frame.h"
#include "support/test_support.h"

namespace {

constexpr const char* kStandIn = R"(#!/bin/sh
for a in "$@"; do printf '[%s]' "$a"; done >> "$NET_LOG"
echo >> "$NET_LOG"
case "$2" in
  info) exit "${NET_INFO_STATUS:-2}" ;;
  delete) exit "${NET_DELETE_STATUS:-0}" ;;
  add) exit "${NET_ADD_STATUS:-0}" ;;
esac
exit 9
)";

class VelShare : public ::testing::Test {
 protected:
  VelShare() {
    qxtest::write_file(program_, kStandIn);
    ::chmod(program_.c_str(), 0755);
  }
  std::string calls() { return qxtest::read_file(log_); }

  qxtest::TempDir dir_;
  std::string program_ = dir_.file("net");
  std::string log_ = dir_.file("log");
  qxtest::ScopedEnv net_{"QX_NET_PROGRAM", program_.c_str()};
  qxtest::ScopedEnv log_env_{"NET_LOG", log_.c_str()};
  qxtest::ScopedEnv no_logicals_{"QX_LOGICALS_FILE", nullptr};
  qxtest::ScopedEnv global_{"QXIGLBL0000", "/opt/qx data"};
};

const char kAdd[] = "[usershare][add][VELSHARE$][/opt/qx data][QX-Velmar PLXEM share][Everyone:R][guest_ok=n]\n";

TEST_F(VelShare, Outcomes) {
  struct Row {
    const char* name;
    const char* info, *del, *add;  // exit statuses of the stand-in
    int expected;
    std::string calls;
  };
  const std::string info = "[usershare][info][VELSHARE$]\n";
  const std::string del = "[usershare][delete][VELSHARE$]\n";
  const Row rows[] = {
      {"no share yet: made without a delete", "2", "0", "0", 1, info + kAdd},
      {"an old share is replaced", "0", "0", "0", 1, info + del + kAdd},
      {"the old share cannot be deleted", "0", "1", "0", 0, info + del},
      {"user shares not enabled", "255", "0", "255", 0, info + kAdd},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ::unlink(log_.c_str());
    qxtest::ScopedEnv i("NET_INFO_STATUS", r.info), d("NET_DELETE_STATUS", r.del), a("NET_ADD_STATUS", r.add);
    EXPECT_EQ(CreateVelShare(), r.expected);
    EXPECT_EQ(calls(), r.calls);
  }
}

TEST_F(VelShare, NothingRunsWithoutAnAbsoluteInstallationDirectory) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir", "-rf"}) {
    SCOPED_TRACE(value ? value : "(not defined)");
    qxtest::ScopedEnv global("QXIGLBL0000", value);
    EXPECT_EQ(CreateVelShare(), 0);
    EXPECT_EQ(::access(log_.c_str(), F_OK), -1);
  }
}

TEST_F(VelShare, NoSambaGivesZero) {
  qxtest::ScopedEnv missing("QX_NET_PROGRAM", dir_.file("no-such-net").c_str());
  EXPECT_EQ(CreateVelShare(), 0);
}

// The directory travels as one argument: no shell ever reads it.
TEST_F(VelShare, ShellCharactersStayInTheirArgument) {
  qxtest::ScopedEnv global("QXIGLBL0000", "/opt/$(touch x);`id` *");
  EXPECT_EQ(CreateVelShare(), 1);
  EXPECT_NE(calls().find("[VELSHARE$][/opt/$(touch x);`id` *][QX-Velmar"), std::string::npos) << calls();
}

}  // namespace
