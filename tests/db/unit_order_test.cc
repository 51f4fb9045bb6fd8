// The units of the database family include only their own files and those
// of the units below them. Every file of src/db belongs to one unit.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Lowest first. A file belongs to the first unit with a matching name.
struct Unit {
  const char* name;
  std::regex files;
};

const std::vector<Unit>& units() {
  static const std::vector<Unit> table = {
      {"support", std::regex("(db_trace|link_loader|sql_literal|arg_reader|packed_text)\\.(h|cc)")},
      {"node tree", std::regex("node_tree\\.(h|cc)")},
      {"statement text", std::regex("(statement_[a-z_]+|where_strip)\\.(h|cc)")},
      {"results", std::regex("results_[a-z_]+\\.(h|cc)")},
      {"session", std::regex("(session_[a-z_]+|statics)\\.(h|cc)")},
      {"requests", std::regex("(request_[a-z_]+|where_comp)\\.(h|cc)")},
      {"boundary", std::regex("db_capi\\.cc")},
  };
  return table;
}

int rank_of(const std::string& file) {
  for (size_t i = 0; i < units().size(); ++i) {
    if (std::regex_match(file, units()[i].files)) return static_cast<int>(i);
  }
  return -1;
}

// "file: what is wrong" for every file outside the units and every include
// of a unit above the file's own. `includes` maps a file to the db/ files
// it includes.
std::vector<std::string> violations(const std::map<std::string, std::vector<std::string>>& includes) {
  std::vector<std::string> out;
  for (const auto& [file, included] : includes) {
    int from = rank_of(file);
    if (from < 0) {
      out.push_back(file + ": in no unit");
      continue;
    }
    for (const std::string& target : included) {
      int to = rank_of(target);
      if (to > from) {
        out.push_back(file + " (" + units()[from].name + ") includes " + target + " (" + units()[to].name + ")");
      }
    }
  }
  return out;
}

std::map<std::string, std::vector<std::string>> read_family(const std::string& dir) {
  std::map<std::string, std::vector<std::string>> includes;
  DIR* d = opendir(dir.c_str());
  if (!d) return includes;
  static const std::regex kInclude("^\\s*#\\s*include\\s*\"db/([^\"]+)\"");
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!std::regex_match(name, std::regex(".*\\.(h|cc)"))) continue;
    std::vector<std::string>& list = includes[name];
    std::ifstream in(dir + "/" + name);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, m, kInclude)) list.push_back(m[1]);
    }
  }
  closedir(d);
  return includes;
}

TEST(DbUnitOrder, EveryFileIncludesOnlyItsOwnUnitAndThoseBelow) {
  auto includes = read_family(QX_TEST_SOURCE_DIR "/src/db");
  ASSERT_GT(includes.size(), 20u);
  std::vector<std::string> found = violations(includes);
  for (const std::string& v : found) ADD_FAILURE() << v;
}

TEST(DbUnitOrder, UpwardIncludesAndFilesOutsideTheUnitsAreFound) {
  std::map<std::string, std::vector<std::string>> includes = {
      {"statement_text.cc", {"statement_text.h", "session_send.h"}},
      {"results_mapping.cc", {"link_loader.h", "request_entry.h"}},
      {"node_tree.cc", {"db_trace.h"}},
      {"helpers.cc", {}},
  };
  std::vector<std::string> expected = {
      "helpers.cc: in no unit",
      "results_mapping.cc (results) includes request_entry.h (requests)",
      "statement_text.cc (statement text) includes session_send.h (session)",
  };
  EXPECT_EQ(violations(includes), expected);
}

}  // namespace
