#include "sig/sig_options.h"

#include <atomic>
#include <mutex>

#include "qx/sig.h"

namespace qx::sig {
namespace {

std::atomic<uint32_t> g_options{QXSIG_DEFAULT_OPTIONS};
std::atomic<uint64_t> g_name_generation{0};

// QXsigmsg reads the name on any thread while QXsigopt may replace it.
struct Name {
  std::mutex mutex;
  std::optional<std::string> value;
};
Name& name_state() {
  static auto* n = new Name;  // lives to process end: a late signal report may read it
  return *n;
}

}  // namespace

uint32_t options_word() noexcept { return g_options.load(); }

void set_options_word(uint32_t options) noexcept { g_options.store(options); }

std::optional<std::string> process_name() {
  Name& n = name_state();
  std::lock_guard<std::mutex> lock(n.mutex);
  return n.value;
}

void set_process_name(const char* name) {
  Name& n = name_state();
  std::string copy(name);
  std::lock_guard<std::mutex> lock(n.mutex);
  n.value = std::move(copy);
  g_name_generation.fetch_add(1);
}

uint64_t name_generation() noexcept { return g_name_generation.load(); }

}  // namespace qx::sig
