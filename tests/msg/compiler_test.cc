// The message compiler: the catalogue layout it writes, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/bytes.h"
#include "qxmsgc/compiler.h"

namespace {

std::vector<unsigned char> compile(std::string_view source) {
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  EXPECT_TRUE(qxmsgc::parse_source(source, "t.msg", catalogue, error)) << error.text;
  return qxmsgc::build_catalogue(catalogue);
}

std::string text_at(const std::vector<unsigned char>& bytes, uint32_t offset) {
  return reinterpret_cast<const char*>(bytes.data() + offset);
}

TEST(Compiler, LaysOutIndexAndTextsAsTheLookupReadsThem) {
  auto bytes = compile(
      ".FACILITY RDW 7\n.SEVERITY ERROR\n.BASE 100\nBADLEN length %d of record %d\n"
      ".SEVERITY FATAL\nNOMEM \"no memory \"\n.END\n"
      ".FACILITY PATH 9\n.SEVERITY INFORMATIONAL\nDONE done\n.END\n");
  ASSERT_GE(bytes.size(), 200u);
  // First record at 160: name, number, count.
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[160]), "RDW");
  EXPECT_EQ(qx::load_le32(&bytes[172]), 7u);
  EXPECT_EQ(qx::load_le32(&bytes[176]), 2u);
  // Entries: numbers from the base, natural insert order, texts in order.
  EXPECT_EQ(qx::load_le32(&bytes[180]), 100u);
  EXPECT_EQ(bytes[184], '0');
  EXPECT_EQ(qx::load_le32(&bytes[200]), 101u);
  uint32_t index_end = qx::load_le32(&bytes[196]);
  EXPECT_EQ(index_end, 160u + 60 + 40 + 20) << "two records, three entries, the end record";
  EXPECT_EQ(text_at(bytes, index_end), "-E-BADLEN, length %d of record %d");
  EXPECT_EQ(text_at(bytes, qx::load_le32(&bytes[216])), "-F-NOMEM, no memory ");
  // Second record follows the first's entries; the end record closes the index.
  EXPECT_EQ(qx::load_le32(&bytes[220 + 12]), 9u);
  EXPECT_EQ(qx::load_le32(&bytes[260 + 12]), 0xFFFFFFFFu);
}

TEST(Compiler, PositionalConversionsBecomeInsertOrder) {
  auto bytes = compile(".FACILITY F 2\n.SEVERITY ERROR\nSWAP %2$s before %1$d\n.END\n");
  EXPECT_EQ(bytes[184], 2);
  EXPECT_EQ(bytes[185], 1);
  EXPECT_EQ(bytes[186], '0') << "the list ends early";
  EXPECT_EQ(text_at(bytes, qx::load_le32(&bytes[196])), "-E-SWAP, %s before %d");
}

struct Refusal {
  const char* name;
  std::string_view source;
  int index;  // entry of the I/O error table
  int line;
};

TEST(Compiler, RefusesFaultySourcesWithTheTableTexts) {
  const Refusal cases[] = {
      {"empty source", "", 8, 0},
      {"facility without number", ".FACILITY RDW\n", 8, 1},
      {"facility name too long", ".FACILITY ABCDEFGHIJKL 7\n", 8, 1},
      {"facility zero", ".FACILITY RDW 0\n", 8, 1},
      {"message before facility", "OOPS text\n", 0, 1},
      {"message before severity", ".FACILITY RDW 7\nX text\n", 4, 2},
      {"severity without level", ".FACILITY RDW 7\n.SEVERITY\n", 9, 2},
      {"unknown severity", ".FACILITY RDW 7\n.SEVERITY LOUD\n", 9, 2},
      {"base without number", ".FACILITY RDW 7\n.BASE\n", 10, 2},
      {"base going back", ".FACILITY R 7\n.SEVERITY ERROR\n.BASE 5\nA a\n.BASE 3\n", 0, 5},
      {"no end", ".FACILITY RDW 7\n.SEVERITY ERROR\nA a\n", 3, 3},
      {"facility inside facility", ".FACILITY A 7\n.SEVERITY ERROR\nA a\n.FACILITY B 8\n", 3, 4},
      {"empty facility", ".FACILITY RDW 7\n.END\n", 0, 2},
      {"duplicate facility", ".FACILITY A 7\n.SEVERITY ERROR\nA a\n.END\n.FACILITY B 7\n", 0, 5},
      {"thirteen conversions", ".FACILITY A 7\n.SEVERITY ERROR\nA %d%d%d%d%d%d%d%d%d%d%d%d%d\n", 0, 3},
      {"position past twelve", ".FACILITY A 7\n.SEVERITY ERROR\nA %13$d\n", 0, 3},
      {"number past 4095", ".FACILITY A 7\n.SEVERITY ERROR\n.BASE 4095\nA a\nB b\n", 0, 5},
      {"unknown directive", ".FACILITY A 7\n.COLOUR red\n", 0, 2},
      {"NUL inside", std::string_view(".FACILITY A 7\n\0\n", 16), 0, 2},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    qxmsgc::Catalogue catalogue;
    qxmsgc::Diagnostic error;
    EXPECT_FALSE(qxmsgc::parse_source(c.source, "t.msg", catalogue, error));
    EXPECT_EQ(error.index, c.index);
    EXPECT_EQ(error.line, c.line);
    EXPECT_NE(error.text.find("%QXIMSGV_"), std::string::npos) << error.text;
    EXPECT_TRUE(catalogue.facilities.empty()) << "nothing of a faulty source is kept";
  }
}

TEST(Compiler, TooLongTextIsRefused) {
  std::string source = ".FACILITY A 7\n.SEVERITY ERROR\nLONG " + std::string(1020, 'x') + "\n.END\n";
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  EXPECT_FALSE(qxmsgc::parse_source(source, "t.msg", catalogue, error));
}

TEST(Compiler, ToolWritesNoFileOnError) {
  const char* qxmsgc_bin = std::getenv("QX_QXMSGC_BIN");
  ASSERT_NE(qxmsgc_bin, nullptr);
  std::string dir = ::testing::TempDir();
  std::string src = dir + "/bad.msg", out = dir + "/FACBAD.dat";
  FILE* f = fopen(src.c_str(), "w");
  fputs(".FACILITY A 7\n.SEVERITY ERROR\nA a\n", f);  // no .END
  fclose(f);
  std::remove(out.c_str());
  std::string cmd = std::string(qxmsgc_bin) + " -o " + out + " " + src + " 2>" + dir + "/err.txt";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "no partial output";
  FILE* e = fopen((dir + "/err.txt").c_str(), "r");
  char line[256] = "";
  ASSERT_TRUE(e && fgets(line, sizeof line, e));
  fclose(e);
  EXPECT_NE(std::string(line).find("bad.msg:3: %QXIMSGV_F_0004 No END directive for this facility 'A'"),
            std::string::npos)
      << line;
}

}  // namespace
