// A private catalogue directory on DPATH; every test starts with no mapping.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "msg/catalogue.h"
#include "support/test_support.h"

namespace qxtest {

// Messages are numbered from 1 in source order, as the trailing comments show. Facility 57
// (QXTEST) holds PLAIN, TWO, SWAP, LONG and WARN; facility 8 (QXCRTL) holds ERRNO. Both are
// compiled into the one FAC001.dat.
inline constexpr const char* kTestSource =
    ".FACILITY QXTEST 57\n"
    ".SEVERITY ERROR\n"
    "PLAIN plain text\n"                 // 1
    "TWO first %d second %s\n"           // 2
    "SWAP %2$s then %1$d\n"              // 3
    "LONG " "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\n"  // 4
    ".SEVERITY WARNING\n"
    "WARN careful\n"                     // 5
    ".END\n"
    ".FACILITY QXCRTL 8\n"
    ".SEVERITY ERROR\n"
    "ERRNO C run-time error %d: %s\n"    // 1
    ".END\n";

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Releasing before the file is rewritten means no catalogue read by an earlier test is still
    // held when this test starts looking up.
    qx::msg::release_catalogues();
    compile_catalogue(dir_.path(), "FAC001", kTestSource);
    dpath_.emplace("DPATH", dir_.path().c_str());
  }
  void TearDown() override { qx::msg::release_catalogues(); }

  TempDir dir_;
  // Members are destroyed in reverse order, so DPATH is restored before dir_ and its catalogue go
  // away.
  std::optional<ScopedEnv> dpath_;
  ScopedEnv debug_{"QX_QXIDEBUG", nullptr};
};

}  // namespace qxtest
