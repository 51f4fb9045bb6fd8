// A single forward pass: after each run wildcard the next literal segment is
// searched for and compared, and on a mismatch the search resumes where the
// attempt failed (or at the segment's first one-character wildcard) instead
// of retrying at every later position. Callers depend on exactly this
// behaviour ("aaab" does not match "*aab"), so it is not a general matcher.
// Every step moves the subject forward or shortens the pattern's remaining
// segment, so the work is bounded by the product of the two lengths.
#include "text/wildcard.h"

#include <cctype>

namespace qx::text {

int wildcard_match(std::string_view subject, std::string_view pattern, char one, char any, bool fold) {
  const size_t n = subject.size(), m = pattern.size();
  // The "i" forms fold with the C library's tolower, in the caller's locale,
  // as callers of these functions expect; patterns use common/ascii.h instead.
  auto same = [fold](char a, char b) {
    if (!fold) return a == b;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  auto only_runs_from = [&](size_t p) {
    for (; p < m; ++p) {
      if (pattern[p] != any) return 0;
    }
    return 1;
  };

  if (n == 0) return m == 0;
  if (m == 0) return 0;

  size_t s = 0, p = 0;
  // The fixed prefix before the first run wildcard.
  while (pattern[p] != any) {
    if (pattern[p] != one && !same(pattern[p], subject[s])) return 0;
    ++p;
    ++s;
    if (p == m) return s == n;
    if (s == n) return only_runs_from(p);
  }

  for (;;) {
    // At a run wildcard: skip it and any wildcards that follow.
    bool remembered = false;
    size_t remembered_s = 0;
    while (p < m && (pattern[p] == any || pattern[p] == one)) ++p;
    if (p == m) return 1;
    const size_t segment = p;

    // Find the segment's first character.
    while (s < n && !same(subject[s], pattern[segment])) ++s;
    if (s == n) return 0;

    // Compare the segment forward; a run wildcard inside it is taken literally
    // here and ends the segment only on a mismatch.
    bool stopped_on_run = false;
    for (;;) {
      if (pattern[p] == one) {
        if (!remembered) {
          remembered = true;
          remembered_s = s;
        }
      } else if (!same(pattern[p], subject[s])) {
        stopped_on_run = pattern[p] == any;
        break;
      }
      ++p;
      ++s;
      if (p == m) {
        if (s == n) return 1;
        break;
      }
      if (s == n) return only_runs_from(p);
    }

    if (stopped_on_run) continue;  // the next segment starts at this run wildcard
    p = segment;
    if (remembered) s = remembered_s;
  }
}

}  // namespace qx::text
