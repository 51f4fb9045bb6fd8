#include "msg/catalogue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <list>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/logical.h"
#include "msg/catalogue_format.h"
#include "msg/default_search.h"
#include "msg/message_code.h"
#include "msg/output_lock.h"
#include "qx/qxvenv.h"

namespace qx::msg {
namespace {

// The coarse monotonic clock: read without a system call and cheaper than the
// fine one, and a few milliseconds are nothing against the check's second.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};
constexpr auto kRecheckInterval = std::chrono::seconds(1);

// A private, read-only copy of a file's bytes in an anonymous mapping.
class Image {
 public:
  Image() = default;
  Image(Image&& other) noexcept { swap(other); }
  Image& operator=(Image&& other) noexcept {
    swap(other);
    return *this;
  }
  ~Image() {
    if (data_) ::munmap(data_, mapped_);
  }

  // Reads up to `size` bytes of `fd`; empty when nothing could be read.
  static Image read(int fd, size_t size) {
    Image image;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return image;
    image.data_ = static_cast<unsigned char*>(p);
    image.mapped_ = size;
    while (image.size_ < size) {
      ssize_t n = ::read(fd, image.data_ + image.size_, size - image.size_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // cut short meanwhile: the copy is what was there
      image.size_ += static_cast<size_t>(n);
    }
    if (image.size_ == 0 || ::mprotect(p, size, PROT_READ) != 0) return Image();
    return image;
  }

  explicit operator bool() const noexcept { return data_ != nullptr; }
  const unsigned char* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  // Whether `n` bytes from `p` lie within the copy.
  bool holds(const unsigned char* p, size_t n) const noexcept {
    return data_ && p >= data_ && p <= data_ + size_ && n <= static_cast<size_t>(data_ + size_ - p);
  }

 private:
  void swap(Image& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
  }

  unsigned char* data_ = nullptr;
  size_t size_ = 0;    // bytes read
  size_t mapped_ = 0;  // bytes mapped
};

// What tells one version of a file from another.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  timespec ctime{};

  explicit FileIdentity(const struct stat& st = {})
      : dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim), ctime(st.st_ctim) {}
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The entries of one facility record by message number (a code holds 12
// bits of it, so no larger number is ever asked for); for a number that
// occurs twice the first entry is kept, as a search would find.
struct FacilityIndex {
  const unsigned char* record = nullptr;  // null: the facility is not there
  std::vector<const unsigned char*> by_number;  // null where no entry has the number
};
constexpr uint32_t kCodeNumbers = 1u << 12;

struct Catalogue {
  std::string name;  // "QX_MSG_MAPPING" + the last 9 characters of the path
  std::string path;  // the file it is read from
  FileIdentity identity;
  Image image;
  Clock::time_point next_check;
  // Built on first use of each facility, dropped with the image it points into.
  mutable std::unordered_map<int, FacilityIndex> index;
};

struct State {
  std::list<Catalogue> catalogues;
  std::vector<Image> replaced;  // kept until unload: pointers into them were handed out
  // Paths found on DPATH, kept while DPATH keeps its value: a catalogue that
  // is held already is not searched for again on every message.
  std::string dpath;           // this lookup's copy of DPATH
  std::string searched_dpath;  // the value the paths below were found with
  std::map<std::string, std::string, std::less<>> found;
  const Catalogue* current = nullptr;
  size_t index_end = 0;
  size_t text_size = 512;
  bool diagnostics = false;
  char text[1024] = {};
};

State& state() noexcept {
  // In static storage: an empty State allocates nothing, so this noexcept
  // function cannot meet an allocation failure. Used until the library is
  // unloaded, never destroyed.
  alignas(State) static unsigned char storage[sizeof(State)];
  static auto* s = new (storage) State;
  return *s;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr std::string_view kMappingPrefix = "QX_MSG_MAPPING";

// A catalogue is named for the last 9 characters of its path.
std::string_view mapping_key(std::string_view path) {
  return path.size() > 9 ? path.substr(path.size() - 9) : path;
}

Catalogue* catalogue_for(std::string_view path) {
  for (Catalogue& c : state().catalogues) {
    if (std::string_view(c.name).substr(kMappingPrefix.size()) == mapping_key(path)) return &c;
  }
  return nullptr;
}

// Reads the catalogue's file into a new copy; false (the old copy stays) when
// the file cannot be opened, is not a regular file, or is empty or too large.
bool read_file(Catalogue& c) {
  int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  Image image;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= kMaxCatalogueSize) {
    image = Image::read(fd, static_cast<size_t>(st.st_size));
  }
  ::close(fd);
  if (!image) return false;
  if (c.image) state().replaced.push_back(std::move(c.image));
  c.image = std::move(image);
  c.index.clear();
  c.identity = FileIdentity(st);
  return true;
}

// At most once a second: a changed file is read again.
void refresh_if_due(Catalogue& c) {
  Clock::time_point now = Clock::now();
  if (now < c.next_check) return;
  c.next_check = now + kRecheckInterval;
  struct stat st {};
  if (::stat(c.path.c_str(), &st) != 0 || FileIdentity(st) == c.identity) return;
  try {
    read_file(c);
  } catch (...) {
    // no room to keep the old copy: the old copy stays current instead
  }
}

// Copies DPATH's value into the state; the search never works in the
// environment service's buffer. Without DPATH the installed catalogues are
// searched. A value that has not changed costs no allocation.
void copy_dpath(std::string& out) {
  char small[256];
  long length = qxvenv_logical_copy("DPATH", small, sizeof small);  // as logical_value reads it
  if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
    std::string_view value(small, static_cast<size_t>(length));
    if (out != value) out.assign(value);
    return;
  }
  std::optional<std::string> value = length < 0 ? std::nullopt : logical_value("DPATH");
  out = value ? std::move(*value) : default_search_path();
}

}  // namespace

const std::string* find_catalogue_path(int facility) {
  std::string base = catalogue_base_name(facility);
  if (base.empty()) return nullptr;
  State& s = state();
  s.diagnostics = debug_enabled();
  copy_dpath(s.dpath);
  if (s.searched_dpath != s.dpath) {
    s.searched_dpath = s.dpath;
    s.found.clear();
  }
  if (auto it = s.found.find(base); it != s.found.end() && catalogue_for(it->second)) return &it->second;
  std::string_view rest = s.dpath;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view dir = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (dir.empty()) continue;
    std::string path(dir);
    if (path.back() != '/') path += '/';
    path += base + kCatalogueExtension;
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
  if (Catalogue* c = catalogue_for(path)) {
    refresh_if_due(*c);
    s.current = c;
    return true;
  }
  Catalogue fresh{std::string(kMappingPrefix) + std::string(mapping_key(path)), path, FileIdentity(), Image(),
                  Clock::now() + kRecheckInterval, {}};
  if (!read_file(fresh)) return false;
  s.catalogues.push_back(std::move(fresh));
  s.current = &s.catalogues.back();
  return true;
}

const unsigned char* find_facility(int facility) noexcept {
  State& s = state();
  if (!s.current) return nullptr;
  const Image& image = s.current->image;
  if (image.size() < layout::kIndexEndOffset + 4) return nullptr;
  s.index_end = load_le32(image.data() + layout::kIndexEndOffset);
  size_t limit = s.index_end < image.size() ? s.index_end : image.size();
  uint64_t at = layout::kIndexStart;
  while (at + layout::kRecordSize <= limit) {
    const unsigned char* record = image.data() + at;
    uint32_t number = load_le32(record + layout::kRecordNumberOffset);
    if (number == layout::kIndexEndMark) return nullptr;
    if (number == static_cast<uint32_t>(facility)) return record;
    at += layout::kRecordSize + uint64_t{layout::kEntrySize} * load_le32(record + layout::kRecordCountOffset);
  }
  return nullptr;
}

namespace {

FacilityIndex build_index(const Image& image, int facility) {
  FacilityIndex built;
  built.record = find_facility(facility);
  if (!built.record) return built;
  uint32_t count = load_le32(built.record + layout::kRecordCountOffset);
  const unsigned char* entry = built.record + layout::kRecordSize;
  for (uint32_t i = 0; i < count && image.holds(entry, layout::kEntrySize); ++i, entry += layout::kEntrySize) {
    uint32_t number = load_le32(entry + layout::kEntryNumberOffset);
    if (number >= kCodeNumbers) continue;
    if (number >= built.by_number.size()) built.by_number.resize(number + 1);
    if (!built.by_number[number]) built.by_number[number] = entry;
  }
  return built;
}

}  // namespace

FoundMessage find_message(int facility, int number) noexcept {
  State& s = state();
  if (!s.current) return {};
  const Catalogue& c = *s.current;
  if (c.image.size() < layout::kIndexEndOffset + 4) return {};
  s.index_end = load_le32(c.image.data() + layout::kIndexEndOffset);
  const FacilityIndex* index = nullptr;
  FacilityIndex fallback;
  try {
    auto it = c.index.find(facility);
    if (it == c.index.end()) it = c.index.emplace(facility, build_index(c.image, facility)).first;
    index = &it->second;
  } catch (...) {
    // no room for the index: search the record as it stands
    fallback.record = find_facility(facility);
    return {fallback.record, find_entry(fallback.record, number)};
  }
  if (!index->record) return {};
  if (number < 0 || static_cast<size_t>(number) >= index->by_number.size()) return {index->record, nullptr};
  return {index->record, index->by_number[static_cast<size_t>(number)]};
}

const unsigned char* find_entry(const unsigned char* record, int number) noexcept {
  if (!record) return nullptr;
  // The record may come from any catalogue held, not only the current one.
  State& s = state();
  const Image* image = nullptr;
  for (const Catalogue& c : s.catalogues) {
    if (c.image.holds(record, layout::kRecordSize)) image = &c.image;
  }
  for (const Image& old : s.replaced) {
    if (!image && old.holds(record, layout::kRecordSize)) image = &old;
  }
  if (!image) return nullptr;
  uint32_t count = load_le32(record + layout::kRecordCountOffset);
  const unsigned char* entry = record + layout::kRecordSize;
  for (uint32_t i = 0; i < count && image->holds(entry, layout::kEntrySize); ++i, entry += layout::kEntrySize) {
    if (load_le32(entry + layout::kEntryNumberOffset) == static_cast<uint32_t>(number)) return entry;
  }
  return nullptr;
}

std::optional<std::string_view> text_at(uint32_t offset) noexcept {
  const Catalogue* c = state().current;
  if (!c) return std::nullopt;
  ByteReader reader(c->image.data(), c->image.size());
  std::string_view text;
  if (!reader.seek(offset) || !reader.cstring(layout::kMaxTextLength + 1, text)) return std::nullopt;
  return text;
}

bool diagnostics_on() noexcept { return state().diagnostics; }

size_t text_size() noexcept { return state().text_size; }

void set_text_size(size_t size) noexcept { state().text_size = size; }

char* text_buffer() noexcept { return state().text; }

void recheck_catalogues_soon() noexcept {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  for (Catalogue& c : state().catalogues) c.next_check = Clock::time_point();
}

void release_catalogues() noexcept {
  std::lock_guard<std::recursive_mutex> lock(output_lock());
  State& s = state();
  s.catalogues.clear();
  s.replaced.clear();
  s.found.clear();
  s.current = nullptr;
  s.index_end = 0;
}

// Unloading the library (or ending the process) drops every catalogue.
__attribute__((destructor)) static void release_on_unload() { release_catalogues(); }

}  // namespace qx::msg
