// messagef and MessageNode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "catalogue_fixture.h"
#include "qx/msg.h"

namespace {

using MessagefTest = qxtest::CatalogueTest;

TEST_F(MessagefTest, PreformattedTextGoesToStderrAndDestination) {
  char destination[16];
  qxtest::CaptureFd err(2);
  // With flag 0x8100 and a count of 0, the last argument is taken as finished text. It goes to
  // stderr exactly as given, with no stamp, and is copied into the destination; the call returns
  // 0.
  EXPECT_EQ(messagef(0, 1, "t", destination, sizeof destination, 0, 0, 0, 0x8100, 0, "ABC"), 0);
  EXPECT_EQ(err.take(), "ABC");
  EXPECT_STREQ(destination, "ABC");
}

TEST_F(MessagefTest, BuildsTheCodeFromItsParts) {
  char destination[128];
  // Severity in part6, facility in part8, as callers place them.
  messagef(0, 1, "t", destination, sizeof destination, QX_SEV_ERROR, 2, 57u << 16, 0, 2, QX_INS(5), QX_INS("y"));
  // The formatted text ends in a newline, unlike the preformatted one above.
  EXPECT_STREQ(destination, "%QXTEST-E-TWO, first 5 second y\n");
}

TEST_F(MessagefTest, CountAboveTwelveTakesTwelveAndNegativeTakesNone) {
  char destination[128];
  // A negative count reads no insert, so %d shows 0 and %s shows (null).
  messagef(0, 1, "t", destination, sizeof destination, QX_SEV_ERROR, 2, 57u << 16, 0, -3);
  EXPECT_STREQ(destination, "%QXTEST-E-TWO, first 0 second (null)\n");
  // A count of 20 is held to twelve, and this message reads only the first two.
  messagef(0, 1, "t", destination, sizeof destination, QX_SEV_ERROR, 2, 57u << 16, 0, 20, QX_INS(1), QX_INS("a"),
           QX_INS(3), QX_INS(4), QX_INS(5), QX_INS(6), QX_INS(7), QX_INS(8), QX_INS(9), QX_INS(10), QX_INS(11),
           QX_INS(12));
  EXPECT_STREQ(destination, "%QXTEST-E-TWO, first 1 second a\n");
}

TEST_F(MessagefTest, FullDestinationIsNotTerminated) {
  char destination[8];
  std::memset(destination, '#', sizeof destination);
  // A size of 3 copies three bytes and writes no terminator, so the fourth byte keeps its '#'.
  messagef(0, 1, "t", destination, 3, 0, 0, 0, 0x100, 0, "ABCDEF");
  EXPECT_EQ(std::string(destination, 4), "ABC#");
}

TEST_F(MessagefTest, ConsoleTextEntryUnlessKeptOff) {
  qxtest::ScopedEnv console("QX_CONSOLE_FILE", dir_.file("console.log").c_str());
  // 0x1000 keeps the text out of the console file even with 0x4000 set. 0x4100 without it reaches
  // the file.
  messagef(0, 1, "t", nullptr, 0, 0, 0, 0, 0x5100, 0, "kept off");
  messagef(0, 1, "t", nullptr, 0, 0, 0, 0, 0x4100, 0, "to the operator");
  std::string logged = qxtest::read_file(dir_.file("console.log"));
  EXPECT_EQ(logged.find("kept off"), std::string::npos);
  EXPECT_NE(logged.find("to the operator"), std::string::npos);
}

class MessageNodeTest : public ::testing::Test {
 protected:
  // A messenger that records its arguments, one per line.
  void SetUp() override {
    script_ = dir_.file("messenger.sh");
    // The script writes to a temporary name and then renames it, so wait_for_args never reads a
    // half-written file.
    qxtest::write_file(script_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + dir_.file("args") +
                                    ".tmp && mv " + dir_.file("args") + ".tmp " + dir_.file("args") + "\n");
    chmod(script_.c_str(), 0755);
  }
  std::string wait_for_args() {
    // Polls at most 500 times at 10 ms, about five seconds, then reads whatever is there.
    for (int i = 0; i < 500 && access(dir_.file("args").c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return qxtest::read_file(dir_.file("args"));
  }

  qxtest::TempDir dir_;
  std::string script_;
};

TEST_F(MessageNodeTest, NoNodeNoMessage) {
  qxtest::ScopedEnv node("QX_NETMSG_NODE", nullptr);
  qxtest::ScopedEnv cmd("QX_NETMSG_CMD", script_.c_str());
  // No node argument and no QX_NETMSG_NODE: nothing is sent and the result is 0.
  EXPECT_EQ(MessageNode(nullptr, "disk full"), 0);
}

TEST_F(MessageNodeTest, NoMessengerConfiguredNoMessage) {
  qxtest::ScopedEnv cmd("QX_NETMSG_CMD", nullptr);
  // Without QX_NETMSG_CMD no messenger runs, even when a node is given.
  EXPECT_EQ(MessageNode("OPS", "disk full"), 0);
}

TEST_F(MessageNodeTest, NodeAndTextTravelAsTwoArguments) {
  qxtest::ScopedEnv cmd("QX_NETMSG_CMD", script_.c_str());
  // The shell characters in the text reach the messenger unchanged, as its second argument.
  EXPECT_EQ(MessageNode("OPS", "disk full; rm -rf / `id` $HOME"), 1);
  EXPECT_EQ(wait_for_args(), "OPS\ndisk full; rm -rf / `id` $HOME\n");
}

TEST_F(MessageNodeTest, NodeFromTheLogical) {
  qxtest::ScopedEnv node("QX_NETMSG_NODE", "NIGHTOPS");
  qxtest::ScopedEnv cmd("QX_NETMSG_CMD", script_.c_str());
  // A null node is taken from QX_NETMSG_NODE.
  EXPECT_EQ(MessageNode(nullptr, "done"), 1);
  EXPECT_EQ(wait_for_args(), "NIGHTOPS\ndone\n");
}

}  // namespace
