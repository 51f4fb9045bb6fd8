// The message compiler: the catalogue layout it writes, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/bytes.h"
#include "msg/catalogue.h"
#include "msg/catalogue_format.h"
#include "qx/msg.h"
#include "qxmsgc/compiler.h"
#include "support/test_support.h"

namespace {

namespace layout = qx::msg::layout;
using qxmsgc::kNoTableEntry;

// Parses one source named t.msg into a fresh catalogue and builds its bytes. A refused parse fails
// the test with the diagnostic text, but it still returns whatever build_catalogue makes of the
// catalogue the parse left.
std::vector<unsigned char> compile(std::string_view source) {
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  EXPECT_TRUE(qxmsgc::parse_source(source, "t.msg", catalogue, error)) << error.text;
  return qxmsgc::build_catalogue(catalogue);
}

// Reads a NUL-terminated text starting at offset. The offset must lie inside bytes, at a text that
// ends in a NUL within the vector.
std::string text_at(const std::vector<unsigned char>& bytes, uint32_t offset) {
  return reinterpret_cast<const char*>(bytes.data() + offset);
}

TEST(Compiler, LaysOutIndexAndTextsAsTheLookupReadsThem) {
  // Two facilities: RDW 7 has .BASE 100 and two messages under different severities, and PATH 9
  // has a single message.
  auto bytes = compile(
      ".FACILITY RDW 7\n.SEVERITY ERROR\n.BASE 100\nBADLEN length %d of record %d\n"
      ".SEVERITY FATAL\nNOMEM \"no memory \"\n.END\n"
      ".FACILITY PATH 9\n.SEVERITY INFORMATIONAL\nDONE done\n.END\n");
  // A floor on the size so that the fixed-offset reads below stay inside the vector.
  ASSERT_GE(bytes.size(), 200u);
  // The first record at the index start: name, number, count.
  const size_t first = layout::kIndexStart;
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[first + layout::kRecordNameOffset]), "RDW");
  EXPECT_EQ(qx::load_le32(&bytes[first + layout::kRecordNumberOffset]), 7u);
  // The count covers only this record's entries, BADLEN and NOMEM, not the message of PATH.
  EXPECT_EQ(qx::load_le32(&bytes[first + layout::kRecordCountOffset]), 2u);
  // Entries: numbers from the base, natural insert order, texts in order.
  const size_t entry1 = first + layout::kRecordSize, entry2 = entry1 + layout::kEntrySize;
  EXPECT_EQ(qx::load_le32(&bytes[entry1 + layout::kEntryNumberOffset]), 100u);
  // BADLEN uses %d twice without positions, so its order list starts with kNaturalOrder.
  EXPECT_EQ(bytes[entry1 + layout::kEntryOrderOffset], layout::kNaturalOrder);
  // NOMEM takes the number after BADLEN, 101, even though its severity differs.
  EXPECT_EQ(qx::load_le32(&bytes[entry2 + layout::kEntryNumberOffset]), 101u);
  uint32_t index_end = qx::load_le32(&bytes[layout::kIndexEndOffset]);
  // The index is RDW's record with its two entries, PATH's record with its one entry, and the end
  // record: three records and three entries.
  EXPECT_EQ(index_end, first + 3 * layout::kRecordSize + 3 * layout::kEntrySize)
      << "two records, three entries, the end record";
  // Texts start right at the index end. Each is stored with its severity letter and message name
  // in front but no facility name, for example -E-BADLEN for ERROR.
  EXPECT_EQ(text_at(bytes, index_end), "-E-BADLEN, length %d of record %d");
  // The quotes around NOMEM's text are dropped, but the blank before the closing quote is kept.
  EXPECT_EQ(text_at(bytes, qx::load_le32(&bytes[entry2 + layout::kEntryTextOffset])), "-F-NOMEM, no memory ");
  // The second record follows the first's entries; the end record closes the index.
  const size_t second = entry2 + layout::kEntrySize;
  EXPECT_EQ(qx::load_le32(&bytes[second + layout::kRecordNumberOffset]), 9u);
  // PATH has one entry, so the end record comes one record and one entry after PATH's record.
  const size_t end = second + layout::kRecordSize + layout::kEntrySize;
  // The closing record carries kIndexEndMark where a facility number would be.
  EXPECT_EQ(qx::load_le32(&bytes[end + layout::kRecordNumberOffset]), layout::kIndexEndMark);
}

// Only the facility line has a count in it; BADRDW gets 100 from .BASE, and the next two messages
// get 101 and 102.
TEST(Compiler, CommentsFollowDirectivesAndQuotedTexts) {
  auto bytes = compile(
      "! comment\n"
      ".FACILITY QXRDW 7          ! name (at most 11 characters) and number\n"
      ".SEVERITY ERROR            ! WARNING, SUCCESS, ERROR, INFORMATIONAL or FATAL\n"
      ".BASE 100                  ! number of the next message\n"
      "BADRDW   trailing record length %d differs from leading %d\n"
      "SWAPPED  \"%2$s comes \"before\" %1$d \"    ! quotes keep blanks; %n$ sets the insert order\n"
      "BANG     unquoted texts keep their ! marks\n"
      ".END ! done\n");
  const size_t first_entry = layout::kIndexStart + layout::kRecordSize;
  EXPECT_EQ(qx::load_le32(&bytes[first_entry + layout::kEntryNumberOffset]), 100u);
  auto text_of = [&](size_t k) {
    return text_at(bytes, qx::load_le32(&bytes[first_entry + k * layout::kEntrySize + layout::kEntryTextOffset]));
  };
  // The positions in %2$s and %1$d are gone from the stored text. The inner quotes are kept, the
  // outer ones are dropped, and the comment after the closing quote is removed.
  EXPECT_EQ(text_of(1), "-E-SWAPPED, %s comes \"before\" %d ");
  // An unquoted text keeps its ! marks, so a comment is seen only after directives and after a
  // closing quote.
  EXPECT_EQ(text_of(2), "-E-BANG, unquoted texts keep their ! marks");
}

TEST(Compiler, PositionalConversionsBecomeInsertOrder) {
  auto bytes = compile(".FACILITY F 2\n.SEVERITY ERROR\nSWAP %2$s before %1$d\n.END\n");
  // One order byte per conversion: %2$s reads insert 2 first, and %1$d reads insert 1 second.
  const size_t order = layout::kIndexStart + layout::kRecordSize + layout::kEntryOrderOffset;
  EXPECT_EQ(bytes[order], 2);
  EXPECT_EQ(bytes[order + 1], 1);
  // With two conversions, the third byte ends the list.
  EXPECT_EQ(bytes[order + 2], layout::kNaturalOrder) << "the list ends early";
  // With a single message, the index end points straight at its text.
  EXPECT_EQ(text_at(bytes, qx::load_le32(&bytes[layout::kIndexEndOffset])), "-E-SWAP, %s before %d");
}

struct Refusal {
  const char* name;
  std::string_view source;
  int index;  // entry of the I/O error table, or kNoTableEntry
  // The 1-based line the diagnostic names, or 0 for a source with no lines.
  int line;
  const char* says;  // part of the text
};

TEST(Compiler, RefusesFaultySourcesWithLineAndText) {
  // The refusal of this text shows that the 1023-character limit counts more than the 1020
  // characters written after the message name.
  const std::string too_long = ".FACILITY A 7\n.SEVERITY ERROR\nLONG " + std::string(1020, 'x') + "\n.END\n";
  // In the duplicate case the text names where the first definition of the number was. In the
  // positional cases, reading one insert both as %s and as a number is refused, even when one of
  // the two conversions has no position.
  const Refusal cases[] = {
      {"empty source", "", 8, 0, "%QXIMSGV_F_0009 No facility name or number on 't.msg'"},
      {"facility without number", ".FACILITY RDW\n", 8, 1, "No facility name or number"},
      {"facility name too long", ".FACILITY ABCDEFGHIJKL 7\n", 8, 1, "No facility name or number"},
      {"facility zero", ".FACILITY RDW 0\n", 8, 1, "No facility name or number"},
      {"facility 100", ".FACILITY RDW 100\n", kNoTableEntry, 1, "facility 100 can have no catalogue"},
      {"message before facility", "OOPS text\n", 0, 1, "%QXIMSGV_I_0001 Symbol out of sequence 'OOPS'"},
      {"message before severity", ".FACILITY RDW 7\nX text\n", 4, 2, "No SEVERITY directive for this facility 'RDW'"},
      {"severity without level", ".FACILITY RDW 7\n.SEVERITY\n", 9, 2, "Severity directive has no severity"},
      {"unknown severity", ".FACILITY RDW 7\n.SEVERITY LOUD\n", kNoTableEntry, 2,
       "unknown severity 'LOUD': WARNING, SUCCESS, ERROR, INFORMATIONAL or FATAL"},
      {"words after the severity", ".FACILITY RDW 7\n.SEVERITY error please\n", kNoTableEntry, 2,
       "'please' after the severity ERROR"},
      {"base without number", ".FACILITY RDW 7\n.BASE\n", 10, 2, "Base directive has no base"},
      {"base going back", ".FACILITY R 7\n.SEVERITY ERROR\n.BASE 5\nA a\n.BASE 3\n", 0, 5, "out of sequence '.BASE 3'"},
      {"no end", ".FACILITY RDW 7\n.SEVERITY ERROR\nA a\n", 3, 3, "No END directive for this facility 'RDW'"},
      {"facility inside facility", ".FACILITY A 7\n.SEVERITY ERROR\nA a\n.FACILITY B 8\n", 3, 4, "No END directive"},
      {"empty facility", ".FACILITY RDW 7\n.END\n", 0, 2, "out of sequence '.END'"},
      {"duplicate facility", ".FACILITY A 7\n.SEVERITY ERROR\nA a\n.END\n.FACILITY B 7\n", kNoTableEntry, 5,
       "facility B (7) is defined twice; first as A at t.msg:1"},
      {"thirteen conversions", ".FACILITY A 7\n.SEVERITY ERROR\nA %d%d%d%d%d%d%d%d%d%d%d%d%d\n", kNoTableEntry, 3,
       "more than 12 inserts in A"},
      {"position past twelve", ".FACILITY A 7\n.SEVERITY ERROR\nA %13$d\n", kNoTableEntry, 3,
       "'%13$d' in A: inserts are numbered 1 to 12"},
      {"one insert as text and number", ".FACILITY A 7\n.SEVERITY ERROR\nOK %d\nA %1$s then %1$d\n", kNoTableEntry, 4,
       "insert 1 of A is read both as a text (%s) and as a number"},
      {"a plain conversion meeting a positional one", ".FACILITY A 7\n.SEVERITY ERROR\nA %s then %1$x\n",
       kNoTableEntry, 3, "insert 1 of A is read both"},
      {"number past 4095", ".FACILITY A 7\n.SEVERITY ERROR\n.BASE 4095\nA a\nB b\n", kNoTableEntry, 5,
       "message B would be number 4096, past the last, 4095"},
      {"unknown directive", ".FACILITY A 7\n.COLOUR red\n", 0, 2, "out of sequence '.COLOUR'"},
      {"NUL inside", std::string_view(".FACILITY A 7\n\0\n", 16), kNoTableEntry, 2, "a NUL byte in the line"},
      {"text too long", too_long, kNoTableEntry, 3, "text of LONG is longer than 1023 characters"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    qxmsgc::Catalogue catalogue;
    qxmsgc::Diagnostic error;
    EXPECT_FALSE(qxmsgc::parse_source(c.source, "t.msg", catalogue, error));
    EXPECT_EQ(error.index, c.index);
    EXPECT_EQ(error.line, c.line);
    // Every diagnostic starts with the file name and the line, for example t.msg:2: in the
    // message-before-severity case.
    EXPECT_EQ(error.text.rfind("t.msg:" + std::to_string(c.line) + ": ", 0), 0u) << error.text;
    EXPECT_NE(error.text.find(c.says), std::string::npos) << error.text;
    // A refused source leaves no facility behind, not even one parsed completely before the faulty
    // line, as in the duplicate-facility case.
    EXPECT_TRUE(catalogue.facilities.empty()) << "nothing of a faulty source is kept";
  }
}

// Sources compiled into one catalogue: a facility number used again names
// where it was first defined.
TEST(Compiler, AFacilityRepeatedInALaterSourceNamesTheFirst) {
  qxmsgc::Catalogue catalogue;
  qxmsgc::Diagnostic error;
  ASSERT_TRUE(qxmsgc::parse_source(".FACILITY RDW 7\n.SEVERITY ERROR\nA a\n.END\n", "a.msg", catalogue, error));
  EXPECT_FALSE(qxmsgc::parse_source("! agent\n.FACILITY AGENT 7\n", "b.msg", catalogue, error));
  // The text names the new source and line, then the first definition's name, file and line.
  EXPECT_EQ(error.text, "b.msg:2: facility AGENT (7) is defined twice; first as RDW at a.msg:1");
  // Only b.msg is dropped: a.msg's facility stays, so sources already accepted survive a later
  // refusal.
  EXPECT_EQ(catalogue.facilities.size(), 1u);
}

// Facilities below 100, such as 2 and 99, share FAC001.dat. Facility 285 goes only into
// FAC285.dat, spelled exactly: a fourth digit or a lower-case fac is refused. A directory in the
// output path does not matter.
TEST(Compiler, FacilitiesGoIntoTheCatalogueTheirNumberNames) {
  struct Destination {
    const char* output;
    const char* facilities;  // source lines
    const char* says;        // empty when accepted
  } cases[] = {
      {"out/FAC001.dat", ".FACILITY A 2\n.SEVERITY ERROR\nA a\n.END\n.FACILITY B 99\n.SEVERITY ERROR\nB b\n.END\n", ""},
      {"FAC285.dat", ".FACILITY A 285\n.SEVERITY ERROR\nA a\n.END\n", ""},
      {"out/FAC001.dat", ".FACILITY A 2\n.SEVERITY ERROR\nA a\n.END\n.FACILITY N 285\n.SEVERITY ERROR\nB b\n.END\n",
       "t.msg:5: facility N (285) belongs in FAC285.dat, not in FAC001.dat"},
      {"FAC285.dat", ".FACILITY A 57\n.SEVERITY ERROR\nA a\n.END\n", "t.msg:1: facility A (57) belongs in FAC001.dat"},
      {"FAC286.dat", ".FACILITY A 285\n.SEVERITY ERROR\nA a\n.END\n", "belongs in FAC285.dat, not in FAC286.dat"},
      {"FAC0285.dat", ".FACILITY A 285\n.SEVERITY ERROR\nA a\n.END\n", "belongs in FAC285.dat, not in FAC0285.dat"},
      {"fac001.dat", ".FACILITY A 2\n.SEVERITY ERROR\nA a\n.END\n", "belongs in FAC001.dat, not in fac001.dat"},
  };
  for (const Destination& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + c.facilities);
    qxmsgc::Catalogue catalogue;
    qxmsgc::Diagnostic error;
    ASSERT_TRUE(qxmsgc::parse_source(c.facilities, "t.msg", catalogue, error)) << error.text;
    // check_destination should return true exactly when says is empty, since !*c.says is true only
    // for the empty text.
    EXPECT_EQ(qxmsgc::check_destination(catalogue, c.output, error), !*c.says);
    if (*c.says) {
      EXPECT_NE(error.text.find(c.says), std::string::npos) << error.text;
    }
  }
}

TEST(Compiler, ToolWritesNoFileOnError) {
  // The path of the built tool comes from the environment; when it is unset the test fails rather
  // than being skipped.
  const char* qxmsgc_bin = std::getenv("QX_QXMSGC_BIN");
  ASSERT_NE(qxmsgc_bin, nullptr);
  std::string dir = ::testing::TempDir();
  std::string src = dir + "/bad.msg", out = dir + "/FACBAD.dat";
  FILE* f = fopen(src.c_str(), "w");
  // Without .END the fault shows only at the last line, 3, after the facility and its message have
  // been read.
  fputs(".FACILITY A 7\n.SEVERITY ERROR\nA a\n", f);  // no .END
  fclose(f);
  // Removed first, so a file left over from an earlier run cannot pass for output.
  std::remove(out.c_str());
  // The tool's stderr goes to err.txt so that its first line can be checked below.
  std::string cmd = std::string(qxmsgc_bin) + " -o " + out + " " + src + " 2>" + dir + "/err.txt";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  // access fails when the file is absent, so a nonzero result means nothing was written.
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "no partial output";
  FILE* e = fopen((dir + "/err.txt").c_str(), "r");
  char line[256] = "";
  // Only the first line is read, at most 255 characters.
  ASSERT_TRUE(e && fgets(line, sizeof line, e));
  fclose(e);
  // The tool puts the source file name and line in front of the table text.
  EXPECT_NE(std::string(line).find("bad.msg:3: %QXIMSGV_F_0004 No END directive for this facility 'A'"),
            std::string::npos)
      << line;
}

// What a component does with the installed sources: its own facility below
// 100 and the library's compiled into one FAC001.dat, which serves both.
TEST(Compiler, ToolCompilesSeveralSourcesIntoOneSharedCatalogue) {
  const char* qxmsgc_bin = std::getenv("QX_QXMSGC_BIN");
  ASSERT_NE(qxmsgc_bin, nullptr);
  qxtest::TempDir dir;
  // Facility 50 stands for the component's own messages; the two library sources are compiled
  // after it into the same output.
  qxtest::write_file(dir.file("agent.msg"), ".FACILITY AGENT 50\n.SEVERITY ERROR\nNOJOB job %s is unknown\n.END\n");
  std::string ours = std::string(QX_TEST_SOURCE_DIR) + "/messages/";
  std::string sources = dir.file("agent.msg") + " " + ours + "fac002_status.msg " + ours + "fac007_rdw.msg";
  std::string cmd = std::string(qxmsgc_bin) + " -o " + dir.file("FAC001.dat") + " " + sources;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // Pointing DPATH at the temporary directory and releasing makes the next lookup read this new
  // FAC001.dat, not a catalogue held from before.
  qxtest::ScopedEnv dpath("DPATH", dir.path().c_str());
  qx::msg::release_catalogues();
  const struct {
    uint32_t code;
    const char* starts;
  } lookups[] = {
      {QX_MSGCODE(50, 1, QX_SEV_ERROR), "%AGENT-E-NOJOB, job backup is unknown"},
      {QX_STS_SUCCESS, "%QXSTS-S-NORMAL"},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.starts);
    // Both lookups get the same inserts; the agent text fills its %s with backup.
    intptr_t inserts[QX_MSG_INSERTS] = {QX_INS("backup")};
    QX_MSGBLOCK block{};
    block.code = l.code;
    EXPECT_EQ(qximsgv("t", 1, &block, inserts, 2), QX_STS_SUCCESS);
    // Only the start of each text is compared.
    EXPECT_EQ(std::string(block.text).rfind(l.starts, 0), 0u) << block.text;
  }
  // Released so that no later lookup keeps reading the temporary directory's catalogue.
  qx::msg::release_catalogues();

  // A facility above 100 has a file of its own: nothing is written.
  cmd = std::string(qxmsgc_bin) + " -o " + dir.file("FAC001.dat.new") + " " + ours + "fac285_rdw.msg 2>" +
        dir.file("err.txt");
  // Facility 285's source is refused when the output is named FAC001.dat.new.
  EXPECT_NE(std::system(cmd.c_str()), 0);
  // The diagnostic names the source file, not just the output.
  EXPECT_NE(qxtest::read_file(dir.file("err.txt")).find("fac285_rdw.msg:"), std::string::npos);
  EXPECT_NE(qxtest::read_file(dir.file("err.txt")).find("belongs in FAC285.dat, not in FAC001.dat.new"),
            std::string::npos)
      << qxtest::read_file(dir.file("err.txt"));
  // The refused run leaves no output file.
  EXPECT_NE(access(dir.file("FAC001.dat.new").c_str(), F_OK), 0);
}

}  // namespace
