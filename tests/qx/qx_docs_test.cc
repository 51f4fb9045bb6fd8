// The manual and the bash completion agree with what each command's --help
// says: the same options, and a subcommand's options offered after it only.
// Commands, subcommands and options are read from the programs, so the test
// follows every command qx has.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Words = std::set<std::string>;

std::string source_file(const std::string& relative) { return std::string(QX_TEST_SOURCE_DIR) + "/" + relative; }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Long options written in a text, --help aside.
Words options_in(const std::string& text) {
  Words found;
  // The option must not follow a letter, digit or dash, so text such as "a--b" or a third dash
  // adds nothing; group 2 is the option itself.
  static const std::regex option("(^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    if ((*it)[2] != "--help") found.insert((*it)[2]);
  }
  return found;
}

std::string join(const Words& words) {
  std::string out;
  // Words are joined with single spaces in set order; an empty set gives "", which the tests
  // compare against.
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Set difference: the words of a that b does not contain.
Words minus(const Words& a, const Words& b) {
  Words out;
  for (const auto& w : a) {
    if (!b.count(w)) out.insert(w);
  }
  return out;
}

// Command names come from the help lines that start with two spaces and "qx ".
std::vector<std::string> commands() {
  std::vector<std::string> names;
  for (const auto& line : split_lines(qxtest::run_qx_shell("help").out)) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("^  qx ([a-z-]+)"))) names.push_back(m[1]);
  }
  return names;
}

std::string help_of(const std::string& command) { return qxtest::run_qx_shell(command + " --help").out; }

// The section "## qx COMMAND ..." of qx(1), heading included.
std::string manual_section(const std::string& command) {
  std::ifstream in(source_file("man/qx.1.scd"));
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    // Each heading decides whether the lines after it belong to the section; the trailing space or
    // end of line keeps one command from matching a longer name that begins with it.
    if (line.rfind("#", 0) == 0) inside = std::regex_search(line, std::regex("^## qx " + command + "( |$)"));
    if (inside) section += line + "\n";
  }
  return section;
}

using Query = std::vector<std::string>;

// What the completion offers for the last of each query's words after "qx",
// all asked of one bash.
std::vector<Words> complete(const std::vector<Query>& queries) {
  qxtest::TempDir dir;
  // One bash sources the completion once and answers every query, each query printing its replies
  // and then a ===== line.
  std::string script = ". '" + source_file("completion/qx.bash") + "'\n";
  for (const Query& words : queries) {
    script += "COMP_WORDS=('" + std::string(std::getenv("QX_QX_BIN")) + "'";
    for (const auto& w : words) script += " '" + w + "'";
    // COMP_CWORD is words.size() because the binary takes index 0, so it points at the last word
    // of the query.
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\nCOMPREPLY=()\n_qx\n";
    script += "printf '%s\\n' \"${COMPREPLY[@]}\" =====\n";
  }
  qxtest::write_file(dir.file("complete.sh"), script);
  FILE* p = popen(("bash '" + dir.file("complete.sh") + "'").c_str(), "r");
  std::string out;
  char chunk[4096];
  // A failed popen leaves the output empty, which the count check below then reports.
  for (size_t n; p && (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
  if (p) pclose(p);
  // Each separator opens a new set, so N queries leave N+1 sets; the last one is empty and is
  // dropped.
  std::vector<Words> answers(1);
  for (const auto& line : split_lines(out)) {
    if (line == "=====") {
      answers.emplace_back();
    } else if (!line.empty()) {
      answers.back().insert(line);
    }
  }
  answers.pop_back();
  EXPECT_EQ(answers.size(), queries.size());
  // A count mismatch is already reported; resizing keeps the callers' indexing within bounds
  // anyway.
  answers.resize(queries.size());
  return answers;
}

// One command as the completion sees it: its subcommands, the options it
// offers without a subcommand, and those it offers after each.
struct Completed {
  Words subs;
  Words options;
  std::map<std::string, Words> options_after;
};

Completed completed(const std::string& command) {
  Completed c;
  // An empty last word after the command asks for its subcommands.
  c.subs = complete({{command, ""}})[0];
  std::vector<Query> queries = {{command, "--"}};
  // "ARG" fills the operand place, so "--" after it asks for the options offered after that
  // subcommand.
  for (const auto& sub : c.subs) queries.push_back({command, sub, "ARG", "--"});
  std::vector<Words> answers = complete(queries);
  // --help is dropped from every answer because options_in drops it from the help text too.
  for (auto& a : answers) a.erase("--help");
  c.options = answers[0];
  size_t i = 1;
  // Answers come back in query order, and the queries followed the same set order of subcommands.
  for (const auto& sub : c.subs) c.options_after[sub] = answers[i++];
  return c;
}

class QxDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN not set (run through ctest)";
    if (std::system("command -v bash >/dev/null") != 0) GTEST_SKIP() << "no bash";
    names_ = commands();
    // More than ten commands guards against a help text the pattern fails to parse, which would
    // otherwise pass every test with nothing checked.
    ASSERT_GT(names_.size(), 10u);
  }
  std::vector<std::string> names_;
};

TEST_F(QxDocs, TheManualSectionNamesTheOptionsOfHelp) {
  for (const auto& command : names_) {
    SCOPED_TRACE("qx " + command);
    std::string section = manual_section(command);
    ASSERT_FALSE(section.empty()) << "qx.1 has no section for qx " << command;
    Words help = options_in(help_of(command));
    Words manual = options_in(section);
    // Checked both ways, so a missing option and a surplus one are each reported by name.
    EXPECT_EQ(join(minus(help, manual)), "") << "options of --help that qx.1 does not describe";
    EXPECT_EQ(join(minus(manual, help)), "") << "options qx.1 describes that --help does not have";
  }
}

TEST_F(QxDocs, CompletionOffersTheOptionsOfHelpAndNoOthers) {
  for (const auto& command : names_) {
    SCOPED_TRACE("qx " + command);
    Words help = options_in(help_of(command));
    Completed c = completed(command);
    Words offered = c.options;
    // Options offered anywhere, at the top or after any subcommand, count as offered.
    for (const auto& [sub, after] : c.options_after) offered.insert(after.begin(), after.end());
    EXPECT_EQ(join(minus(help, offered)), "") << "options of --help never offered";
    EXPECT_EQ(join(minus(offered, help)), "") << "options offered that --help does not have";
  }
}

TEST_F(QxDocs, ASubcommandsOwnOptionsAreOfferedAfterItOnly) {
  int checked = 0;
  for (const auto& command : names_) {
    Completed c = completed(command);
    const Words& subs = c.subs;
    // The help's lines that start with subcommands ("  dump FILE [--csv]").
    std::map<std::string, Words> own;
    for (const auto& line : split_lines(help_of(command))) {
      std::smatch m;
      // Names separated by | share one line; only names the completion lists as subcommands count,
      // so other indented help lines add nothing.
      if (!std::regex_search(line, m, std::regex("^  ([a-z][a-z|-]*)( |$)"))) continue;
      std::stringstream names(m[1].str());
      for (std::string name; std::getline(names, name, '|');) {
        if (subs.count(name)) {
          Words options = options_in(line);
          own[name].insert(options.begin(), options.end());
        }
      }
    }
    for (const auto& [sub, options] : own) {
      SCOPED_TRACE("qx " + command + " " + sub);
      const Words& offered = c.options_after[sub];
      EXPECT_EQ(join(minus(options, offered)), "") << "its own options not offered";
      for (const auto& [other, theirs] : own) {
        if (other == sub) continue;
        // Another subcommand's option that is neither this one's own nor offered at the top level
        // must not be offered here.
        Words foreign = minus(minus(theirs, options), c.options);
        for (const auto& option : foreign) EXPECT_EQ(offered.count(option), 0u) << option << " belongs to " << other;
      }
      ++checked;
    }
  }
  // Guards against the help pattern matching no subcommand line at all, which would leave the loop
  // checking nothing.
  EXPECT_GT(checked, 0);
}

TEST_F(QxDocs, EverySubcommandOfferedIsOneTheManualNames) {
  for (const auto& command : names_) {
    std::string section = manual_section(command);
    std::string heading = section.substr(0, section.find('\n'));
    const Words subs = complete({{command, ""}})[0];
    for (const auto& sub : subs) {
      SCOPED_TRACE("qx " + command + " " + sub);
      // The heading names a subcommand after a space, [ or |, followed by a space, ] or the end;
      // otherwise the body may name it in asterisks.
      bool named = std::regex_search(heading, std::regex("[ \\[|]" + sub + "( |\\]|$)")) ||
                   section.find("*" + sub + "*") != std::string::npos;
      EXPECT_TRUE(named) << "the completion offers a subcommand qx.1 does not name";
    }
  }
}

}  // namespace
