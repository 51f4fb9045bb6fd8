#include "text/pattern_glob.h"

#include <cstring>

namespace qx::text {

GlobResult glob_alternative(const Alternative& alt, const unsigned char* subject) {
  constexpr size_t kLongestStar = 32767;
  const Atom* atoms = alt.atoms.data();
  const size_t last = alt.atoms.size() - 1;  // the end atom
  size_t a = 0, s = 0;
  size_t star = SIZE_MAX, star_s = 0;
  // After a "*", the next atom can only start at its own character: let the
  // "*" take everything before the next occurrence at once.
  auto skip_to_next = [&]() {
    const Atom& next = atoms[a];
    if (a == last || next.kind != AtomKind::kRun || next.minimum != 1 || next.single <= 0) return true;
    const char* found = std::strchr(reinterpret_cast<const char*>(subject + s), next.single);
    if (!found) return false;
    s = star_s = static_cast<size_t>(reinterpret_cast<const unsigned char*>(found) - subject);
    return true;
  };
  for (;;) {
    if (s >= kLongestStar) return GlobResult::kTooLong;
    if (a < last) {
      const Atom& atom = atoms[a];
      if (atom.kind != AtomKind::kRun) {  // markers and empty atoms take nothing
        ++a;
        continue;
      }
      if (atom.minimum == 0) {  // a "*" run
        star = a++;
        star_s = s;
        if (a == last) {  // a trailing "*" takes the rest, within its maximum
          return std::strlen(reinterpret_cast<const char*>(subject + s)) <= kLongestStar
                     ? GlobResult::kMatch
                     : GlobResult::kTooLong;
        }
        if (!skip_to_next()) return GlobResult::kNoMatch;
        continue;
      }
      if (atom.set.has(subject[s])) {  // never the terminator
        ++a;
        ++s;
        continue;
      }
    } else if (subject[s] == 0) {
      return GlobResult::kMatch;
    }
    if (star == SIZE_MAX || subject[star_s] == 0) return GlobResult::kNoMatch;
    s = ++star_s;
    a = star + 1;
    if (!skip_to_next()) return GlobResult::kNoMatch;
  }
}

}  // namespace qx::text
