// Lookups from several threads, through every route, each in a catalogue of
// its own, while DPATH changes, another thread reads DPATH itself and the
// catalogue files are replaced. Every text must come out right; under the
// sanitizer build a read of freed or foreign memory fails the run as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "msg/catalogue.h"
#include "qx/msg.h"
#include "qx/qxvenv.h"
#include "support/test_support.h"

namespace {

constexpr int kRounds = 300;

class LookupThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::msg::release_catalogues();
    qxtest::compile_catalogue(shared_.path(), "FAC001",
                              ".FACILITY QXTEST 57\n.SEVERITY ERROR\nSWAP %2$s then %1$d\n.END\n");
    qxtest::compile_catalogue(named_.path(), "FAC285",
                              ".FACILITY QXNAMED 285\n.SEVERITY FATAL\nROUTE by messagef %d\n.END\n");
    qxtest::compile_catalogue(path_.path(), "FAC297",
                              ".FACILITY QXPATH 297\n.SEVERITY WARNING\nOUT by QXmsgf %s\n.END\n");
    set_dpath(0);
  }
  void TearDown() override { qx::msg::release_catalogues(); }

  // DPATH values that each find all three catalogues, in other orders and
  // with directories that hold none.
  void set_dpath(int round) {
    const std::string values[] = {
        shared_.path() + ";" + named_.path() + ";" + path_.path(),
        path_.path() + "/;/nonexistent;;" + named_.path() + ";" + shared_.path(),
        named_.path() + ";" + shared_.path() + "/;" + path_.path() + ";" + logicals_.path(),
    };
    std::string temp = logicals_.file("logicals.tmp");
    qxtest::write_file(temp, "DPATH=" + values[round % 3] + "\n");
    ASSERT_EQ(std::rename(temp.c_str(), logicals_.file("logicals").c_str()), 0);
  }

  qxtest::TempDir shared_, named_, path_, logicals_;
  qxtest::ScopedEnv no_dpath_{"DPATH", nullptr};
  qxtest::ScopedEnv file_{"QX_LOGICALS_FILE", logicals_.file("logicals").c_str()};
  qxtest::ScopedEnv debug_{"QX_QXIDEBUG", nullptr};
};

std::string trimmed(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  while (s.size() > 1 && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

TEST_F(LookupThreadsTest, EveryLineIsRightWhileDpathAndFilesChange) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // qximsgv, FAC001, insert order 2,1
    for (int i = 0; i < kRounds; ++i) {
      std::string word = "w" + std::to_string(i);
      intptr_t inserts[QX_MSG_INSERTS] = {i, QX_INS(word.c_str())};
      QX_MSGBLOCK block{};
      block.code = QX_MSGCODE(57, 1, QX_SEV_ERROR);
      qximsgv("t", 1, &block, inserts, 2);
      if (trimmed(block.text, sizeof block.text) != "%QXTEST-E-SWAP, " + word + " then " + std::to_string(i)) {
        ++wrong;
      }
    }
  });
  threads.emplace_back([&] {  // messagef, FAC285, without the output lock around it
    for (int i = 0; i < kRounds; ++i) {
      char text[128] = "";
      messagef(2, 1, "t", text, sizeof text, QX_SEV_FATAL, 1, 285u << 16, 0, 1, QX_INS(i));
      if (trimmed(text, sizeof text) != "%QXNAMED-F-ROUTE, by messagef " + std::to_string(i)) ++wrong;
    }
  });
  threads.emplace_back([&] {  // QXmsgf, FAC297, no line written
    for (int i = 0; i < kRounds; ++i) {
      std::string word = "q" + std::to_string(i);
      char* slot = QXmsgf(2, 1, "t", QX_MSGCODE(297, 1, QX_SEV_WARNING), 1, QX_INS(word.c_str()));
      if (trimmed(slot, 512) != "%QXPATH-W-OUT, by QXmsgf " + word) ++wrong;
    }
  });
  threads.emplace_back([&] {  // the accessors, on whichever catalogue is current
    for (int i = 0; i < kRounds; ++i) {
      if (const QX_FACILITY_RECORD* record = QX_get_facility(57)) {
        const QX_MSG_ENTRY* entry = QX_get_msg_ptr(record, 1);
        if (!entry || entry->order[0] != 2 || std::strcmp(record->name, "QXTEST") != 0) ++wrong;
      }
    }
  });
  threads.emplace_back([&] {  // DPATH read directly, as other components do
    for (int i = 0; i < kRounds; ++i) {
      const char* dpath = qxvenv_logical("DPATH");
      if (!dpath || std::strlen(dpath) < 10) ++wrong;
    }
  });
  threads.emplace_back([&] {  // DPATH changes; a catalogue is replaced and read again
    for (int i = 1; i < kRounds / 3; ++i) {
      set_dpath(i);
      qxtest::compile_catalogue(named_.path(), "FAC285.new",
                                ".FACILITY QXNAMED 285\n.SEVERITY FATAL\nROUTE by messagef %d\n.END\n");
      std::rename(named_.file("FAC285.new.dat").c_str(), named_.file("FAC285.dat").c_str());
      qx::msg::recheck_catalogues_soon();
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
