// rvsdate's entry, OPEN and CLOSE, and the installation's format.
#include <gtest/gtest.h>

#include <string>

#include "qx/qxvenv.h"
#include "date_fixture.h"

namespace {

using datetest::DateService;

// A null slot stands for no open handle. Every code, including unknown ones such as -1 and 1000,
// fails with error 16, so the handle is checked before the request code.
TEST(DateEntry, RequestsOnAClosedSlotFailWithHandleNotOpen) {
  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  for (int32_t code : {0, 3, 4, 21, 22, 23, -1, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(rvsdate(&slot, &result, code, &req), QX_STS_FAILURE);
    EXPECT_EQ(result.return_code, QX_STS_FAILURE);
    EXPECT_EQ(result.error_number, 16u);
    EXPECT_STREQ(result.text, "Handle Not Open");
  }
  // With no slot at all, NOW still gives error 16, while OPEN gives error 3.
  EXPECT_EQ(rvsdate(nullptr, &result, RVSDATE_NOW, &req), QX_STS_FAILURE);
  EXPECT_EQ(result.error_number, 16u);
  EXPECT_EQ(rvsdate(nullptr, &result, RVSDATE_OPEN, &req), QX_STS_FAILURE);
  EXPECT_EQ(result.error_number, 3u);
  // Without a result block OPEN fails and leaves the slot null, so no handle is opened.
  EXPECT_EQ(rvsdate(&slot, nullptr, RVSDATE_OPEN, &req), QX_STS_FAILURE);
  EXPECT_EQ(slot, nullptr);
}

// Code 23 also appears in the closed-slot test, where it gets error 16; on an open handle it
// reaches the code check and gets error 1.
TEST_F(DateService, UnknownRequestCodesFailWithInvalidRequest) {
  for (int32_t code : {23, 24, 25, -1, 1 << 30}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(call(code), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, 1u);
    EXPECT_STREQ(result_.text, "Invalid date request");
  }
}

TEST_F(DateService, ANullRequestBlockIsRefusedNotFollowed) {
  for (int32_t code : {0, 4, 10, 17, 22}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(rvsdate(&slot_, &result_, code, nullptr), QX_STS_FAILURE);
    EXPECT_EQ(result_.error_number, 1u);
  }
}

TEST_F(DateService, SuccessLeavesTheTextAllNul) {
  // The text and error number are dirtied first, so the checks below prove that success clears
  // them rather than finding the fixture's zeros. Every byte must be NUL, not only the first.
  std::memset(result_.text, 'x', sizeof result_.text);
  result_.error_number = 99;
  req_.to_date.date = 97338;
  req_.num_days = 1;
  ASSERT_EQ(call(RVSDATE_ADD_DAYS), QX_STS_SUCCESS);
  EXPECT_EQ(result_.return_code, QX_STS_SUCCESS);
  EXPECT_EQ(result_.error_number, 0u);
  for (char c : result_.text) ASSERT_EQ(c, '\0');
}

TEST_F(DateService, CloseEmptiesTheSlotAndASecondCloseFails) {
  // CLOSE writes null back through the slot, so the second CLOSE meets a closed slot and fails
  // with error 16 like any other request.
  ASSERT_EQ(call(RVSDATE_CLOSE), QX_STS_SUCCESS);
  EXPECT_EQ(slot_, nullptr);
  EXPECT_EQ(call(RVSDATE_CLOSE), QX_STS_FAILURE);
  EXPECT_EQ(result_.error_number, 16u);
}

TEST(DateOpen, OpenOnAGarbageSlotOpensANewHandle) {
  qxtest::ScopedEnv no_format("QXI_DATEFMT", nullptr);
  // The slot holds a non-null value that OPEN never produced. OPEN overwrites it without following
  // it, and OPEN and CLOSE both accept a null request.
  RVSDATE_HANDLE* slot = reinterpret_cast<RVSDATE_HANDLE*>(static_cast<uintptr_t>(0xDEADBEEF));
  RVSDATE_RESULT result{};
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, nullptr), QX_STS_SUCCESS);
  EXPECT_NE(slot, reinterpret_cast<RVSDATE_HANDLE*>(static_cast<uintptr_t>(0xDEADBEEF)));
  EXPECT_EQ(rvsdate(&slot, &result, RVSDATE_CLOSE, nullptr), QX_STS_SUCCESS);
}

TEST(DateOpen, ReopeningASlotLeavesTheOldHandleUsableThroughItsCopy) {
  qxtest::ScopedEnv no_format("QXI_DATEFMT", nullptr);
  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, &req), QX_STS_SUCCESS);
  RVSDATE_HANDLE* copy = slot;
  // A second OPEN on a filled slot puts a new handle in the slot and does not close the first, so
  // each handle must be closed on its own.
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, &req), QX_STS_SUCCESS);
  EXPECT_NE(slot, copy);
  req.to_date.date = 97338;
  EXPECT_EQ(rvsdate(&copy, &result, RVSDATE_DATE_KIND, &req), QX_STS_SUCCESS);
  EXPECT_EQ(rvsdate(&copy, &result, RVSDATE_CLOSE, &req), QX_STS_SUCCESS);
  EXPECT_EQ(rvsdate(&slot, &result, RVSDATE_CLOSE, &req), QX_STS_SUCCESS);
}

struct OpenCase {
  const char* format;  // null: no format
  // The return code expected both from OPEN and in the result block; an error of 0 means the
  // format was taken.
  uint32_t rc;
  uint32_t error;
  const char* current;  // FORMAT_CURRENT of 97338 afterwards
};

TEST(DateOpen, TheFormatGivenWithOpen) {
  qxtest::ScopedEnv no_format("QXI_DATEFMT", nullptr);
  const OpenCase rows[] = {
      {nullptr, QX_STS_SUCCESS, 0, "12/04/1997 "},    {"DEFAULT", QX_STS_SUCCESS, 0, "12/04/1997 "},
      {"DEFAULTS", QX_STS_SUCCESS, 0, "12/04/1997 "}, {"yyyy-mm-dd", QX_STS_SUCCESS, 0, "1997-12-04 "},
      {"MM/YYYY", QX_STS_RECOVER, 7, "12/04/1997 "},
  };
  for (const OpenCase& row : rows) {
    SCOPED_TRACE(row.format ? row.format : "(null)");
    RVSDATE_HANDLE* slot = nullptr;
    RVSDATE_RESULT result{};
    RVSDATE_REQUEST req{};
    // The format is copied into writable storage because the pattern parser upper-cases the
    // caller's text in place.
    std::string format = row.format ? row.format : "";
    req.format = row.format ? format.data() : nullptr;
    // A refused format still opens the handle, with QX_STS_RECOVER and error 7, and leaves
    // MM/DD/YYYY in force. 'DEFAULTS' is treated like 'DEFAULT'.
    EXPECT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, &req), row.rc);
    EXPECT_EQ(result.return_code, row.rc);
    EXPECT_EQ(result.error_number, row.error);
    if (row.error) {
      EXPECT_STREQ(result.text, "Format was not of a supported form");
    }
    // ASSERT rather than EXPECT, because the calls below would otherwise pass a null handle.
    ASSERT_NE(slot, nullptr);  // open either way
    req.from_date.date = 97338;
    ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_FORMAT_CURRENT, &req), QX_STS_SUCCESS);
    EXPECT_STREQ(req.to_date.text, row.current);
    EXPECT_EQ(rvsdate(&slot, &result, RVSDATE_CLOSE, &req), QX_STS_SUCCESS);
  }
}

// Printed dates are padded to eleven characters. An empty or refused logical gives DD-MMM-YYYY,
// unlike an unset one, which gives MM/DD/YYYY in the test above.
TEST(DateOpen, TheInstallationFormatComesFromTheLogical) {
  struct Row {
    const char* logical;
    const char* current;
  } rows[] = {{"mm-dd-yy", "12-04-97   "}, {"DDD", "04-DEC-1997"}, {"", "04-DEC-1997"}, {"yyyy/ddd", "1997/338   "}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logical);
    qxtest::ScopedEnv format("QXI_DATEFMT", row.logical);
    RVSDATE_HANDLE* slot = nullptr;
    RVSDATE_RESULT result{};
    RVSDATE_REQUEST req{};
    ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, &req), QX_STS_SUCCESS);
    req.from_date.date = 97338;
    ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_FORMAT_CURRENT, &req), QX_STS_SUCCESS);
    EXPECT_STREQ(req.to_date.text, row.current);
    rvsdate(&slot, &result, RVSDATE_CLOSE, &req);
  }
}

// The parser upper-cases a private copy: the service's shared text, which
// other threads may be reading, is left as it was.
TEST(DateOpen, TheLogicalsSharedTextIsNotWrittenInto) {
  qxtest::ScopedEnv format("QXI_DATEFMT", "mm-dd-yy");
  char* text = qxvenv_logical("QXI_DATEFMT");
  ASSERT_NE(text, nullptr);
  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, nullptr), QX_STS_SUCCESS);
  // The shared text keeps its lower case after OPEN has parsed the same pattern.
  EXPECT_STREQ(text, "mm-dd-yy");
  rvsdate(&slot, &result, RVSDATE_CLOSE, nullptr);
}

// The logical is unset at OPEN and defined only during SET_FORMAT. Having dd.mm.yyyy in force
// afterwards shows that DEFAULT reads the logical at that call and keeps the format once the
// logical is unset again.
TEST(DateOpen, SetFormatDefaultRereadsTheLogical) {
  qxtest::ScopedEnv no_format("QXI_DATEFMT", nullptr);
  RVSDATE_HANDLE* slot = nullptr;
  RVSDATE_RESULT result{};
  RVSDATE_REQUEST req{};
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_OPEN, &req), QX_STS_SUCCESS);
  {
    qxtest::ScopedEnv format("QXI_DATEFMT", "dd.mm.yyyy");
    // A char array rather than a literal, because req.format takes a writable char pointer.
    char def[] = "DEFAULT";
    req.format = def;
    ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_SET_FORMAT, &req), QX_STS_SUCCESS);
  }
  req.from_date.date = 97338;
  ASSERT_EQ(rvsdate(&slot, &result, RVSDATE_FORMAT_CURRENT, &req), QX_STS_SUCCESS);
  EXPECT_STREQ(req.to_date.text, "04.12.1997 ");
  rvsdate(&slot, &result, RVSDATE_CLOSE, &req);
}

}  // namespace
