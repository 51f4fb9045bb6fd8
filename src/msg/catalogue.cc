#include "msg/catalogue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <map>

#include "common/bytes.h"
#include "common/logical.h"
#include "msg/message_code.h"
#include "msg/output_lock.h"

namespace qx::msg {
namespace {

struct State {
  std::list<Mapping> mappings;
  // Paths found on DPATH, kept while DPATH keeps its value: a catalogue that
  // is mapped already is not searched for again on every message.
  std::string searched_dpath;
  std::map<std::string, std::string, std::less<>> found;
  const Mapping* current = nullptr;
  size_t index_end = 0;
  size_t text_size = 512;
  bool diagnostics = false;
  char text[1024] = {};
};

State& state() noexcept {
  static auto* s = new State;  // used until the library is unloaded
  return *s;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr std::string_view kMappingPrefix = "QX_MSG_MAPPING";

// A mapping is named for the last 9 characters of its path.
std::string_view mapping_key(std::string_view path) {
  return path.size() > 9 ? path.substr(path.size() - 9) : path;
}

const Mapping* mapping_for(std::string_view path) {
  for (const Mapping& m : state().mappings) {
    if (std::string_view(m.name).substr(kMappingPrefix.size()) == mapping_key(path)) return &m;
  }
  return nullptr;
}

// The bytes of the current catalogue that the index may use.
size_t index_limit(const Mapping& m) {
  return state().index_end < m.size ? state().index_end : m.size;
}

}  // namespace

const std::string* find_catalogue_path(int facility) {
  std::string base = catalogue_base_name(facility);
  if (base.empty()) return nullptr;
  state().diagnostics = debug_enabled();
  std::optional<std::string> dpath = logical_value("DPATH");
  if (!dpath) return nullptr;
  State& s = state();
  if (s.searched_dpath != *dpath) {
    s.searched_dpath = *dpath;
    s.found.clear();
  }
  if (auto it = s.found.find(base); it != s.found.end() && mapping_for(it->second)) return &it->second;
  std::string_view rest = *dpath;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view dir = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (dir.empty()) continue;
    std::string path(dir);
    if (path.back() != '/') path += '/';
    path += base + ".dat";
    if (path.size() <= kMaxPath && is_regular_file(path)) {
      std::string& kept = s.found[base];
      kept = std::move(path);
      return &kept;
    }
  }
  return nullptr;
}

bool map_catalogue(const std::string& path) {
  State& s = state();
  if (const Mapping* m = mapping_for(path)) {
    s.current = m;
    return true;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  void* view = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  if (view == MAP_FAILED) return false;
  try {
    s.mappings.push_back(Mapping{std::string(kMappingPrefix) + std::string(mapping_key(path)), static_cast<const unsigned char*>(view),
                                 static_cast<size_t>(st.st_size)});
  } catch (...) {
    ::munmap(view, static_cast<size_t>(st.st_size));
    return false;
  }
  s.current = &s.mappings.back();
  return true;
}

const Mapping* current_catalogue() noexcept { return state().current; }

const unsigned char* find_facility(int facility) noexcept {
  State& s = state();
  const Mapping* m = s.current;
  if (!m || m->size < kIndexEndOffset + 4) return nullptr;
  s.index_end = load_le32(m->view + kIndexEndOffset);
  size_t limit = index_limit(*m);
  uint64_t at = kHeaderSize;
  while (at + kRecordSize <= limit) {
    const unsigned char* record = m->view + at;
    uint32_t number = load_le32(record + 12);
    if (number == 0xFFFFFFFFu) return nullptr;
    if (number == static_cast<uint32_t>(facility)) return record;
    at += kRecordSize + uint64_t{kEntrySize} * load_le32(record + 16);
  }
  return nullptr;
}

const unsigned char* find_entry(const unsigned char* record, int number) noexcept {
  const Mapping* m = state().current;
  if (!m || !record || record < m->view || record >= m->view + m->size) return nullptr;
  size_t at = static_cast<size_t>(record - m->view) + kRecordSize;
  uint32_t count = at <= m->size ? load_le32(record + 16) : 0;
  for (uint32_t i = 0; i < count && at + kEntrySize <= m->size; ++i, at += kEntrySize) {
    if (load_le32(m->view + at) == static_cast<uint32_t>(number)) return m->view + at;
  }
  return nullptr;
}

std::optional<std::string_view> text_at(uint32_t offset) noexcept {
  const Mapping* m = state().current;
  if (!m || offset >= m->size) return std::nullopt;
  ByteReader reader(m->view, m->size);
  std::string_view text;
  if (!reader.seek(offset) || !reader.cstring(kMaxTextLength + 1, text)) return std::nullopt;
  return text;
}

bool diagnostics_on() noexcept { return state().diagnostics; }

size_t text_size() noexcept { return state().text_size; }

void set_text_size(size_t size) noexcept { state().text_size = size; }

char* text_buffer() noexcept { return state().text; }

void release_catalogues() noexcept {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  State& s = state();
  for (Mapping& m : s.mappings) ::munmap(const_cast<unsigned char*>(m.view), m.size);
  s.mappings.clear();
  s.found.clear();
  s.current = nullptr;
  s.index_end = 0;
}

// Unloading the library (or ending the process) unmaps every catalogue.
__attribute__((destructor)) static void release_on_unload() { release_catalogues(); }

}  // namespace qx::msg
