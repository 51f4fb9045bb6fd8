// A catalogue file that changes on disk while a process uses it: cut short,
// rewritten in place as `cp` does, or replaced. No change may crash a reader
// (a shared mapping of the file faulted with SIGBUS here); the process keeps
// its copy and takes the new file at its next check.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>

#include "catalogue_fixture.h"
#include "msg/catalogue.h"
#include "qx/msg.h"

namespace {

constexpr uint32_t kPlain = QX_MSGCODE(57, 1, QX_SEV_ERROR);

class CatalogueChangeTest : public qxtest::CatalogueTest {
 protected:
  std::string path() const { return dir_.file("FAC001.dat"); }

  // The trimmed text of `code`, or the failure text.
  static std::string look_up(uint32_t code, uint32_t* status = nullptr) {
    QX_MSGBLOCK block{};
    block.code = code;
    uint32_t rc = qximsgv("t", 1, &block, nullptr, 2);
    if (status) *status = rc;
    std::string s(block.text, strnlen(block.text, sizeof block.text));
    while (s.size() > 1 && s.back() == ' ') s.pop_back();
    return s;
  }

  // Rewrites the file in place, as `cp` over it does: truncated, then written.
  void rewrite_in_place(const std::vector<unsigned char>& bytes) {
    int fd = ::open(path().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
};

TEST_F(CatalogueChangeTest, FileCutShortUnderAReaderNeverFaultsIt) {
  ASSERT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text");
  struct Cut {
    const char* name;
    off_t size;
    const char* text;  // what the next lookup after a check gives
  } cuts[] = {
      {"emptied, as cp does first: the copy read before stays", 0, "%QXTEST-E-PLAIN, plain text"},
      {"cut inside the index: the cut file is what there is",
       200, "Facility #57, Severity Level 'ERROR', Message #1 NOT FOUND"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::truncate(path().c_str(), c.size), 0);
    EXPECT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text") << "checked at most once a second";
    qx::msg::recheck_catalogues_soon();
    EXPECT_EQ(look_up(kPlain), c.text);
  }
  rewrite_in_place(qxtest::catalogue_bytes(qxtest::kTestSource));
  qx::msg::recheck_catalogues_soon();
  EXPECT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text") << "the whole file again";
}

TEST_F(CatalogueChangeTest, ReplacedFileIsSeenAfterTheCheckAndOldRecordsStayReadable) {
  ASSERT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text");
  const QX_FACILITY_RECORD* old_record = QX_get_facility(57);
  ASSERT_NE(old_record, nullptr);

  // Replaced by rename, as an installer does: a new inode.
  qxtest::TempDir staging;
  qxtest::compile_catalogue(staging.path(), "FAC001",
                            ".FACILITY QXNEW 57\n.SEVERITY ERROR\nPLAIN new text\n.END\n");
  ASSERT_EQ(std::rename(staging.file("FAC001.dat").c_str(), path().c_str()), 0);
  qx::msg::recheck_catalogues_soon();
  EXPECT_EQ(look_up(kPlain), "%QXNEW-E-PLAIN, new text");

  EXPECT_STREQ(old_record->name, "QXTEST") << "a record handed out earlier stays valid";
  EXPECT_NE(QX_get_msg_ptr(old_record, 5), nullptr);
}

TEST_F(CatalogueChangeTest, CopyIsPrivateAndReadOnly) {
  ASSERT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text");
  EXPECT_EQ(qxtest::read_file("/proc/self/maps").find(path()), std::string::npos)
      << "the file itself is not mapped: a change to it cannot fault a reader";
  const QX_FACILITY_RECORD* record = QX_get_facility(57);
  ASSERT_NE(record, nullptr);
  // The copy lies in read-only pages, so callers cannot write through it.
  unsigned char vec = 0;
  long page = sysconf(_SC_PAGESIZE);
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(record) & ~static_cast<uintptr_t>(page - 1));
  ASSERT_EQ(mincore(start, 1, &vec), 0);
  std::string maps = qxtest::read_file("/proc/self/maps");
  char needle[32];
  snprintf(needle, sizeof needle, "%lx-", reinterpret_cast<unsigned long>(start));
  size_t at = maps.find(needle);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(maps.substr(maps.find(' ', at) + 1, 4), "r--p");
}

// `cp` of the same file over the catalogue, again and again, while another
// thread looks messages up: every answer is the message or a failure text.
TEST_F(CatalogueChangeTest, RewritesWhileLookingUpGiveTextsOrFailuresOnly) {
  const std::vector<unsigned char> bytes = qxtest::catalogue_bytes(qxtest::kTestSource);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      rewrite_in_place(bytes);
      qx::msg::recheck_catalogues_soon();
    }
    done = true;
  });
  int looked_up = 0;
  while (!done || looked_up < 100) {
    uint32_t status = 0;
    std::string text = look_up(kPlain, &status);
    if (status == QX_STS_SUCCESS) {
      ASSERT_EQ(text, "%QXTEST-E-PLAIN, plain text");
    } else {
      ASSERT_EQ(text.rfind("Facility #57, Severity Level 'ERROR', Message #1", 0), 0u) << text;
    }
    ++looked_up;
  }
  writer.join();
  qx::msg::recheck_catalogues_soon();
  EXPECT_EQ(look_up(kPlain), "%QXTEST-E-PLAIN, plain text");
}

}  // namespace
