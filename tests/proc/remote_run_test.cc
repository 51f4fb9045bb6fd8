// QXrun against a stand-in service: the request's bytes, the socket's name,
// the reading of replies, and what is refused before anything is sent.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "proc/proc_fixture.h"
#include "proc/run_request.h"
#include "qx/proc.h"

namespace {

// Listens as QX_RUN_<user> in a run directory of its own, takes one request
// and answers with a fixed reply.
class StandIn {
 public:
  StandIn(const std::string& user, std::string reply)
      : env_("QX_RUN_DIR", dir_.path().c_str()), reply_(std::move(reply)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = dir_.file("QX_RUN_" + user);
    std::strcpy(address.sun_path, path.c_str());
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    // Serves one client: a single recv of up to 1024 bytes, enough to see more than a full
    // request, then the reply when it is not empty; an empty reply closes without answering.
    thread_ = std::thread([this] {
      int client = accept(fd_, nullptr, nullptr);
      // When no client came, the destructor's shutdown makes accept fail, so the thread ends and
      // join returns.
      if (client < 0) return;
      unsigned char buffer[1024];
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n > 0) received_.assign(buffer, buffer + n);
      if (!reply_.empty()) send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(client);
    });
  }
  ~StandIn() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  // The request as received; valid after the QXrun call returned.
  const std::vector<unsigned char>& received() const { return received_; }

 private:
  qxtest::TempDir dir_;
  qxtest::ScopedEnv env_;
  std::string reply_;
  int fd_ = -1;
  std::thread thread_;
  std::vector<unsigned char> received_;
};

std::string field(const std::vector<unsigned char>& bytes, size_t offset) {
  // Reads the NUL-terminated text starting at offset; the request keeps each field terminated.
  return reinterpret_cast<const char*>(bytes.data() + offset);
}

TEST(QXrun, SendsTheRequestByteExact) {
  StandIn service("ops", "rc=0");
  ASSERT_EQ(QXrun("   dir /w", nullptr, "ops", "/tmp", 0x01020304), 0);
  const auto& r = service.received();
  ASSERT_EQ(r.size(), 592u);
  EXPECT_EQ(qx::load_le32(r.data()), 0x1F2E3D4Fu);
  // The last QXrun argument is stored little-endian at offset 4.
  EXPECT_EQ(qx::load_le32(r.data() + 4), 0x01020304u);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // The host name is sent only when it is shorter than 32 bytes, the size of the field at offset
  // 8; otherwise the field is empty.
  EXPECT_EQ(field(r, 8), std::strlen(host) < 32 ? host : "");
  EXPECT_FALSE(field(r, 40).empty());
  EXPECT_EQ(field(r, 72), "/tmp");
  EXPECT_EQ(field(r, 333), "dir /w");
  // Zero-filled after each text.
  for (size_t i = 333 + 6; i < 592; ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST(QXrun, ReadsTheResultFromTheReply) {
  struct {
    const char* reply;
    int rc;
  } cases[] = {
      // "": the connection closed without a reply, an error and never 0.
      {"rc=3", 3}, {"rc=-1 done", -1}, {"OK", 0}, {"", ECONNRESET}, {"rc=", 0}, {"rc=99999999999", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    StandIn service("ops", c.reply);
    EXPECT_EQ(QXrun("true", ".", "ops", nullptr, 0), c.rc);
  }
}

TEST(QXrun, LocalNodeNames) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string upper = host;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // Null, empty, ".", "localhost", the host name and its upper-case form are all taken as the
  // local node.
  for (const char* node : {static_cast<const char*>(nullptr), "", ".", "localhost", static_cast<const char*>(host), upper.c_str()}) {
    SCOPED_TRACE(node ? node : "(null)");
    StandIn service("ops", "rc=12");
    EXPECT_EQ(QXrun("true", node, "ops", nullptr, 0), 12);
  }
}

TEST(QXrun, RefusesWhatDoesNotFitOrIsNotAName) {
  StandIn service("ops", "rc=0");
  std::string directory(261, 'd');
  std::string command(259, 'c');
  // The directory field is 261 bytes, so with its NUL it holds at most 260 characters; the command
  // field is 259, holding at most 258.
  EXPECT_EQ(QXrun("true", nullptr, "ops", directory.c_str(), 0), ENAMETOOLONG);
  EXPECT_EQ(QXrun(command.c_str(), nullptr, "ops", nullptr, 0), E2BIG);
  for (const char* user : {static_cast<const char*>(nullptr), "", "..", "a/b", "-x", "a b"}) {
    SCOPED_TRACE(user ? user : "(null)");
    EXPECT_EQ(QXrun("true", nullptr, user, nullptr, 0), EINVAL);
  }
  // A node starting with a dash is refused like a bad user name.
  EXPECT_EQ(QXrun("true", "-oProxyCommand=x", "ops", nullptr, 0), EINVAL);
  // What fits exactly is sent.
  EXPECT_EQ(QXrun(std::string(258, 'c').c_str(), nullptr, "ops", std::string(260, 'd').c_str(), 0), 0);
  EXPECT_EQ(field(service.received(), 333), std::string(258, 'c'));
}

TEST(QXrun, UnreachableServiceIsTracedAndReturned) {
  qxtest::TempDir dir;
  qxtest::ScopedEnv env("QX_RUN_DIR", dir.path().c_str());
  qxproctest::TraceCapture trace;
  // With no socket in the run directory the connect error ENOENT is returned and traced with code
  // 2.
  EXPECT_EQ(QXrun("true", nullptr, "nobody-serves", nullptr, 0), ENOENT);
  EXPECT_TRUE(trace.contains("RUNC: CallNamedPipe failed, rc = 2"));
}

TEST(RunRequest, DecodeRefusesMalformedRequests) {
  qx::proc::RunRequest request;
  request.command = "true";
  unsigned char bytes[QX_RUN_REQUEST_SIZE];
  ASSERT_EQ(qx::proc::encode_run_request(request, bytes), qx::proc::EncodeResult::kOk);
  ASSERT_TRUE(qx::proc::decode_run_request(bytes, sizeof bytes).has_value());
  // One byte short of the full size is refused, as is a null buffer.
  EXPECT_FALSE(qx::proc::decode_run_request(bytes, sizeof bytes - 1).has_value());
  EXPECT_FALSE(qx::proc::decode_run_request(nullptr, 0).has_value());
  struct {
    const char* name;
    size_t offset, length;
  } damage[] = {{"magic", 0, 1}, {"source node", 8, 32}, {"source user", 40, 32}, {"directory", 72, 261},
                {"command", 333, 259}};
  for (const auto& d : damage) {
    SCOPED_TRACE(d.name);
    unsigned char bad[QX_RUN_REQUEST_SIZE];
    std::memcpy(bad, bytes, sizeof bad);
    // Filling a whole text field leaves it without a terminator; for the magic, changing its first
    // byte is enough.
    std::memset(bad + d.offset, 'x', d.length);
    EXPECT_FALSE(qx::proc::decode_run_request(bad, sizeof bad).has_value());
  }
}

TEST(RunRequest, TheRemoteAnswerIsTheLastLineThatStartsWithRc) {
  struct {
    const char* text;
    const char* answer;  // null: no answer
  } cases[] = {
      {"rc=5", "rc=5"},
      {"rc=5\n", "rc=5"},
      {"Welcome\nrc=5\n", "rc=5"},
      {"rc=0\nWelcome\nrc=5 done\n", "rc=5 done"},
      {"Last login: rc=0 yesterday\nrc=13 refused: x\n", "rc=13 refused: x"},
      {"Welcome\n", nullptr},
      {"", nullptr},
      {"xrc=3", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The answer is the last line beginning exactly with "rc": "rc=0" inside other text or after
    // an "x" does not count, and text with no such line gives none.
    auto answer = qx::proc::remote_answer(c.text);
    ASSERT_EQ(answer.has_value(), c.answer != nullptr);
    if (c.answer) {
      EXPECT_EQ(*answer, c.answer);
    }
  }
}

}  // namespace
