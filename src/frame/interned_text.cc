/*
 * Keeps each distinct text once in a mutex-guarded set and returns pointers into its nodes, which
 * insertion never moves.
 */
#include "frame/interned_text.h"

#include <mutex>
#include <set>
#include <string>

namespace qx {

const char* interned_text(std::string_view text) noexcept {
  // These are allocated and never deleted, so the texts outlive static destructors at exit.
  static auto* mutex = new std::mutex;
  static auto* texts = new std::set<std::string, std::less<>>;  // nodes never move
  try {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = texts->find(text);
    if (it == texts->end()) it = texts->emplace(text).first;
    return it->c_str();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace qx
