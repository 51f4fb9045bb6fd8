// Link results and native errors to rc, fdbk and message texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/link_loader.h"
#include "db/statics.h"
#include "qx/db.h"
#include "support/test_support.h"

namespace {

using qxtest::CaptureFd;
using qxtest::ScopedEnv;

// The fixture calls rvsdb_check_sqirc directly on its own handle and SQLCA. DPATH points at the
// test message directory so that catalogue texts resolve. QXI_DBKIND is unset, so tests that set
// no kind run under the default.
class ResultMappingTest : public testing::Test {
 protected:
  ResultMappingTest() : dpath_("DPATH", QX_TEST_MSG_DIR), kind_("QXI_DBKIND", nullptr) {
    // The handle_id is copied in so the handle carries RVMDB_HANDLE_ID. Display and trace are off,
    // so output appears only where a mapping writes it to stderr itself.
    std::memcpy(handle_.handle_id, RVMDB_HANDLE_ID, sizeof handle_.handle_id);
    handle_.display_mode = 'N';
    handle_.trace_mode = 'N';
    handle_.feedback_p = &fb_;
    std::memset(&sqlca_, 0, sizeof sqlca_);
  }
  // Runs the mapping for a link result with a native error and its text.
  uint32_t map(int result, int native = 0, const char* text = "", int sqlcode = -1) {
    sqlca_.sqlcode = sqlcode;
    sqlca_.sqlerrd[0] = native;
    // The text is copied over blanks without a terminating NUL, so sqlerrml alone gives its
    // length.
    std::memset(sqlca_.sqlerrtxt, ' ', sizeof sqlca_.sqlerrtxt);
    std::memcpy(sqlca_.sqlerrtxt, text, std::strlen(text));
    sqlca_.sqlerrml = static_cast<int16_t>(std::strlen(text));
    fb_.rc = static_cast<uint32_t>(result);
    CaptureFd err(2);
    uint32_t rc = rvsdb_check_sqirc(&handle_, &sqlca_);
    stderr_ = err.take();
    return rc;
  }
  std::string msg() const { return std::string(fb_.msg, strnlen(fb_.msg, sizeof fb_.msg)); }

  ScopedEnv dpath_;
  ScopedEnv kind_;
  RVMDB_FEEDBACK fb_{};
  RVMDB_HANDLE handle_{};
  SQLCA sqlca_;
  std::string stderr_;
};

// Each link result maps to an rc and an fdbk. Only -4 and -8 also write to stderr. Results without
// an entry of their own, such as -7 and 2, give LINKRESULT. Every message starts with %CQXDB- or "
// CQXDB-" and contains no unfilled %d.
TEST_F(ResultMappingTest, LinkResults) {
  struct Row {
    int result;
    uint32_t rc, fdbk;
    bool on_stderr;
  } rows[] = {
      {1, RVMDB_RC_NOTFOUND, RVMDB_FDBK_SQLWARN, false},     {100, RVMDB_RC_RECOVER, RVMDB_FDBK_ENDOFDATA, false},
      {-1, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL1, false},   {-3, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINKCURS, false},
      {-4, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE4, true},  {-5, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKFAIL5, false},
      {-8, RVMDB_RC_BADCALL, RVMDB_FDBK_LINKSEVERE8, true},  {-9, RVMDB_RC_FAILURE, RVMDB_FDBK_NOLINK, false},
      {-7, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKRESULT, false},  {2, RVMDB_RC_FAILURE, RVMDB_FDBK_LINKRESULT, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.result);
    EXPECT_EQ(map(row.result, 4711), row.rc);
    EXPECT_EQ(fb_.rc, row.rc);
    EXPECT_EQ(fb_.fdbk, row.fdbk);
    EXPECT_EQ(msg().rfind("%CQXDB-", 0) == 0 || msg().rfind(" CQXDB-", 0) == 0, true) << msg();
    EXPECT_EQ(msg().find("%d"), std::string::npos) << msg();
    EXPECT_EQ(!stderr_.empty(), row.on_stderr) << stderr_;
    if (row.on_stderr) {
      // The stderr copy must contain at least the first 20 characters of msg.
      EXPECT_NE(stderr_.find(msg().substr(0, 20)), std::string::npos);
    }
  }
  // The LINKRESULT message carries the native number, here 4711.
  map(-7, 4711);
  EXPECT_NE(msg().find("4711"), std::string::npos) << msg();
  // -9 names what is missing, as the link put it in the SQLCA.
  map(-9, 0, "libpq.so.5 (PostgreSQL client library) not loadable");
  // The -9 message quotes the SQLCA text after "missing (".
  EXPECT_NE(msg().find("missing (libpq.so.5 (PostgreSQL"), std::string::npos) << msg();
}

// End of data is recognised both as link result 100 and as -2 with sqlcode 100, under kind 8 and
// kind 0 alike.
TEST_F(ResultMappingTest, EndOfDataFromEitherPath) {
  for (const char* kind : {"8", "0"}) {
    ScopedEnv k("QXI_DBKIND", kind);
    EXPECT_EQ(map(-2, 0, "", 100), RVMDB_RC_RECOVER);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA);
    EXPECT_EQ(map(100), RVMDB_RC_RECOVER);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA);
  }
}

// Under the default kind, native numbers map to fdbk classes: space, cursor, duplicate key, lock
// timeout, deadlock, serialization, lost connection and aborted transaction. Only the SQLERROR
// fallback is shown here, for 50000.
TEST_F(ResultMappingTest, Kind8NativeErrors) {
  struct Row {
    int native;
    uint32_t rc, fdbk;
  } rows[] = {
      {1105, RVMDB_RC_BADCALL, RVMDB_FDBK_NOSPACE}, {208, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR},
      {2601, RVMDB_RC_FAILURE, RVMDB_FDBK_DUPKEY},  {2627, RVMDB_RC_FAILURE, RVMDB_FDBK_DUPKEY},
      {1222, RVMDB_RC_RECOVER, RVMDB_FDBK_LOCKTIMEOUT}, {1205, RVMDB_RC_RECOVER, RVMDB_FDBK_DEADLOCK},
      {3960, RVMDB_RC_RECOVER, RVMDB_FDBK_SERIALIZE},    {10054, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST},
      {3998, RVMDB_RC_FAILURE, RVMDB_FDBK_TXNABORT},     {50000, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.native);
    EXPECT_EQ(map(-2, row.native, "engine says no"), row.rc);
    EXPECT_EQ(fb_.fdbk, row.fdbk);
    // The server's own text is reported once on standard error.
    EXPECT_NE(stderr_.find("database server: engine says no"), std::string::npos) << stderr_;
  }
  // The general SQL error is looked up without its insert and still reads well.
  map(-2, 50000, "x");
  // Even with "x" in the SQLCA, the message stays the plain catalogue sentence.
  EXPECT_EQ(msg(), "%CQXDB-F-SQLERROR, the database server reports an SQL error");
}

// Under kind 0 the native numbers are checked against expected fdbk values. The rows with rc
// BADCALL also write to stderr, and no message may keep an unfilled %d.
TEST_F(ResultMappingTest, Kind0NativeErrors) {
  ScopedEnv k("QXI_DBKIND", "0");
  struct Row {
    int native;
    uint32_t rc, fdbk;
    bool on_stderr;
  } rows[] = {
      {-400162, RVMDB_RC_FAILURE, 0x08048164, false}, {-400161, RVMDB_RC_FAILURE, 0x0804815C, false},
      {-400080, RVMDB_RC_RECOVER, 0x08048152, false}, {100001, RVMDB_RC_RECOVER, 0x08048152, false},
      {-400068, RVMDB_RC_FAILURE, 0x0804814C, false}, {-400027, RVMDB_RC_RECOVER, 0x08048142, false},
      {-400005, RVMDB_RC_FAILURE, 0x0804813C, false}, {100009, RVMDB_RC_RECOVER, 0x0804817A, false},
      {-400001, RVMDB_RC_FAILURE, 0x080480EC, false}, {-500003, RVMDB_RC_RECOVER, 0x08048172, false},
      {-500002, RVMDB_RC_BADCALL, 0x0804816C, true},  {-500001, RVMDB_RC_BADCALL, 0x0804816C, true},
      {-500007, RVMDB_RC_RECOVER, 0x080480F4, false}, {-700002, RVMDB_RC_BADCALL, 0x08048184, true},
      {-700003, RVMDB_RC_BADCALL, 0x0804818C, true},  {-200001, RVMDB_RC_BADCALL, 0x080480FC, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.native);
    EXPECT_EQ(map(-2, row.native, "server text"), row.rc);
    EXPECT_EQ(fb_.fdbk, row.fdbk);
    EXPECT_EQ(!stderr_.empty(), row.on_stderr) << stderr_;
    EXPECT_EQ(msg().find("%d"), std::string::npos) << msg();
  }
  // The message for -500007 carries that native number.
  map(-2, -500007, "x");
  EXPECT_NE(msg().find("-500007"), std::string::npos) << msg();
}

// The link's own error numbers lie outside every kind-0 class: kind 0 maps
// them as kind 8 does, never to a raw negative sqlcode as fdbk.
TEST_F(ResultMappingTest, Kind0MapsTheLinksErrorsLikeKind8) {
  ScopedEnv k("QXI_DBKIND", "0");
  struct Row {
    int native;
    uint32_t rc, fdbk;
  } rows[] = {
      {2627, RVMDB_RC_FAILURE, RVMDB_FDBK_DUPKEY},       {208, RVMDB_RC_FAILURE, RVMDB_FDBK_BADCURSOR},
      {1222, RVMDB_RC_RECOVER, RVMDB_FDBK_LOCKTIMEOUT}, {1205, RVMDB_RC_RECOVER, RVMDB_FDBK_DEADLOCK},
      {3960, RVMDB_RC_RECOVER, RVMDB_FDBK_SERIALIZE},    {10054, RVMDB_RC_RECOVER, RVMDB_FDBK_CONNLOST},
      {3998, RVMDB_RC_FAILURE, RVMDB_FDBK_TXNABORT},     {50000, RVMDB_RC_FAILURE, RVMDB_FDBK_SQLERROR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.native);
    // The sqlcode is the negated native number, so a raw-sqlcode fdbk would be visible here as a
    // mismatch.
    EXPECT_EQ(map(-2, row.native, "server text", -row.native), row.rc);
    EXPECT_EQ(fb_.fdbk, row.fdbk);
    EXPECT_NE(msg().find("CQXDB-"), std::string::npos) << msg();  // a catalogue text, never the bare server text
  }
}

TEST_F(ResultMappingTest, Kind0ServerTextsReplaceTheCatalogue) {
  ScopedEnv k("QXI_DBKIND", "0");
  EXPECT_EQ(map(-2, -400096, "the server's own words"), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_SERVERTEXT);
  // The first 22 bytes of msg must be exactly the server text, and -400096 gives SERVERTEXT.
  EXPECT_EQ(std::string(fb_.msg, 22), "the server's own words");
  EXPECT_EQ(map(-2, -500020, "log full"), RVMDB_RC_BADCALL);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NOSPACE);
  EXPECT_NE(stderr_.find("log full"), std::string::npos);
  // Outside every class: fdbk is the sqlcode, msg the server's text.
  EXPECT_EQ(map(-2, -250000, "odd error", -250000), RVMDB_RC_FAILURE);
  // The fdbk holds the bit pattern of the sqlcode: -250000 read as uint32_t.
  EXPECT_EQ(fb_.fdbk, static_cast<uint32_t>(-250000));
  EXPECT_EQ(std::string(fb_.msg, 9), "odd error");
}

// A null SQLCA reads as native 0, so link result -2 falls back to SQLERROR with FAILURE. A null
// handle gives BADCALL.
TEST_F(ResultMappingTest, NoSqlcaReadsAsZero) {
  fb_.rc = static_cast<uint32_t>(-2);
  CaptureFd err(2);
  EXPECT_EQ(rvsdb_check_sqirc(&handle_, nullptr), RVMDB_RC_FAILURE);
  err.take();
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_SQLERROR);
  EXPECT_EQ(rvsdb_check_sqirc(nullptr, &sqlca_), RVMDB_RC_BADCALL);
}

// With trace mode 'C', the trace lines go to the handle's trace_fp; the file is rewound and read
// back after the mapping.
TEST_F(ResultMappingTest, TraceGoesToTheHandlesFile) {
  handle_.trace_mode = 'C';
  handle_.trace_fp = std::tmpfile();
  ASSERT_NE(handle_.trace_fp, nullptr);
  {
    ScopedEnv k("QXI_DBKIND", "0");
    map(-2, -400005, "t");
  }
  std::rewind(handle_.trace_fp);
  std::string trace(4096, '\0');
  // At most 4096 bytes are read, and the string is shrunk to the count actually read.
  trace.resize(std::fread(trace.data(), 1, trace.size(), handle_.trace_fp));
  std::fclose(handle_.trace_fp);
  // The stream is closed here, so the handle is left holding no pointer to it.
  handle_.trace_fp = nullptr;
  for (const char* line : {"RVSDB_CHECK_SQIRC: rc = -2.", "RVSDB_DBVAX_ERRS: sqlca_p->sqlerrd[0] = -400005.",
                           "RVSDB_DBVAX_ERRS: err_type = SQLCMD_UNSUC.", "RVSDB_CHECK_SQIRC: return(rtn_rc) = 134381612."}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  }
}

// rvsdb_callmsg fills fb.msg from the catalogue text for fb.fdbk. The last argument gives the
// insert's type: 'L' for 32 bits, 'S' for 16 bits, 'C' for a C string.
TEST(CallMsg, InsertKinds) {
  ScopedEnv dpath("DPATH", QX_TEST_MSG_DIR);
  RVMDB_FEEDBACK fb{};
  auto text = [&] { return std::string(fb.msg, strnlen(fb.msg, sizeof fb.msg)); };
  fb.fdbk = RVMDB_FDBK_SQLERROR;
  int32_t value = -123456;
  rvsdb_callmsg(&fb, &value, 'L');
  // The "(error" clause must first appear within the first 80 characters of the message.
  EXPECT_EQ(text().substr(0, 80).find("(error -123456)"), text().find("(error"));
  EXPECT_NE(text().find("(error -123456)"), std::string::npos) << text();
  EXPECT_EQ(text()[0], ' ');  // the "%C" prefix's '%' is blanked, as before
  int16_t small = -42;
  rvsdb_callmsg(&fb, &small, 'S');
  EXPECT_NE(text().find("(error -42)"), std::string::npos) << text();
  fb.fdbk = RVMDB_FDBK_SERVERMSG;
  rvsdb_callmsg(&fb, "it broke", 'C');
  EXPECT_NE(text().find("database server: it broke"), std::string::npos) << text();
  rvsdb_callmsg(&fb, &value, 'L');  // a number for a string conversion shows its digits
  EXPECT_NE(text().find("database server: -123456"), std::string::npos) << text();
  // Without an insert the conversion's clause is left out.
  fb.fdbk = RVMDB_FDBK_NOCONNECT;
  rvsdb_callmsg(&fb, nullptr, 'L');
  EXPECT_EQ(text(), "%CQXDB-F-NOCONNECT, QXI_DBSERVER unset or server connect failed");
  rvsdb_callmsg(&fb, &value, ' ');
  EXPECT_EQ(text(), "%CQXDB-F-NOCONNECT, QXI_DBSERVER unset or server connect failed");
  rvsdb_callmsg(nullptr, &value, 'L');  // nothing to fill
}

// call_link loads the library named by QX_SQLLINK. A path that cannot be loaded, or a library
// without the SQLLINK entry, gives NOLINK and a load error text.
TEST(LinkLoader, MissingFileOrEntryGivesMinus9AndIsTriedAgain) {
  SQLLINK_REQ req{};
  {
    ScopedEnv link("QX_SQLLINK", "/nonexistent/libqxvsqi.so");
    EXPECT_EQ(qx::db::call_link(SQLLINK_CURSORS, req), SQLLINK_RC_NOLINK);
    EXPECT_EQ(qx::db::link_load_error(), "/nonexistent/libqxvsqi.so not loadable");
  }
  {
    ScopedEnv link("QX_SQLLINK", QX_TEST_LIB_WITHOUT_ENTRY);  // loads, but has no entry
    EXPECT_EQ(qx::db::call_link(SQLLINK_CURSORS, req), SQLLINK_RC_NOLINK);
    EXPECT_NE(qx::db::link_load_error().find("no entry SQLLINK"), std::string::npos) << qx::db::link_load_error();
    // The failure is not remembered: a second call tries again and still fails. The last block
    // loads the real library, and the error text is cleared.
    EXPECT_EQ(qx::db::call_link(SQLLINK_CURSORS, req), SQLLINK_RC_NOLINK);
  }
  ScopedEnv link("QX_SQLLINK", QX_TEST_SQLLINK);
  // SQLLINK_CURSORS answers with the cursor capacity, SQLLINK_MAX_CURSORS.
  EXPECT_EQ(qx::db::call_link(SQLLINK_CURSORS, req), SQLLINK_MAX_CURSORS);
  EXPECT_EQ(qx::db::link_load_error(), "");
}

TEST(Statics, KindFromTheLogicalAndReleaseForgetsTheConnection) {
  // The statics are process-wide, so db_lock is held for the whole test.
  std::lock_guard lock(qx::db::db_lock());
  ASSERT_EQ(api_statics_p, nullptr);
  {
    ScopedEnv kind("QXI_DBKIND", "0");
    ASSERT_NE(qx::db::create_statics(), nullptr);
    // create_statics reads QXI_DBKIND once, and "0" gives SERVER_KIND_DBVAX.
    EXPECT_EQ(api_statics_p->server_kind, SERVER_KIND_DBVAX);
    EXPECT_EQ(qx::db::server_kind(), SERVER_KIND_DBVAX);
  }
  EXPECT_EQ(qx::db::server_kind(), SERVER_KIND_DBVAX);  // fixed while the statics live
  qx::db::process_state().connected = 'Y';
  qx::db::process_state().cursor_table_size = qx::db::kCursorSlots;
  // release_statics clears the statics pointer, sets connected back to 'N' and empties the cursor
  // table. With QXI_DBKIND no longer "0", the kind then reads SQLSRV, and a new create_statics
  // takes it.
  qx::db::release_statics();
  EXPECT_EQ(api_statics_p, nullptr);
  EXPECT_EQ(qx::db::process_state().connected, 'N');
  EXPECT_EQ(qx::db::process_state().cursor_table_size, 0);
  EXPECT_EQ(qx::db::server_kind(), SERVER_KIND_SQLSRV);
  ASSERT_NE(qx::db::create_statics(), nullptr);
  EXPECT_EQ(api_statics_p->server_kind, SERVER_KIND_SQLSRV);
  qx::db::release_statics();
}

}  // namespace
