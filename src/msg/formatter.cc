#include "msg/formatter.h"

#include <cstdio>

#include "msg/catalogue.h"
#include "msg/conversion.h"

namespace qx::msg {
namespace {

// The insert word for the k-th conversion (0-based), or 0.
intptr_t insert_for(size_t k, const unsigned char* order, const intptr_t* inserts) {
  if (k >= 12) return 0;
  size_t number = 0;
  if (order[0] == '0') {
    number = k + 1;
  } else {
    for (size_t i = 0; i <= k; ++i) {
      if (order[i] == '0') return 0;  // the list ended early
    }
    number = order[k];
  }
  return number >= 1 && number <= 12 ? inserts[number - 1] : 0;
}

void append_converted(std::string& out, const Conversion& c, intptr_t word) {
  char buf[1100];
  std::string fmt = "%" + c.spec;
  int n = 0;
  switch (c.type) {
    case 's': {
      const char* s = reinterpret_cast<const char*>(word);
      n = snprintf(buf, sizeof buf, (fmt + "s").c_str(), s ? s : "(null)");
      break;
    }
    case 'p':
      n = snprintf(buf, sizeof buf, (fmt + "p").c_str(), reinterpret_cast<void*>(word));
      break;
    case 'c':
      n = snprintf(buf, sizeof buf, (fmt + "c").c_str(), static_cast<int>(word));
      break;
    case 'd':
    case 'i':
      n = c.long_int ? snprintf(buf, sizeof buf, (fmt + "ll" + c.type).c_str(), static_cast<long long>(word))
                     : snprintf(buf, sizeof buf, (fmt + c.type).c_str(), static_cast<int>(word));
      break;
    default:  // o u x X
      n = c.long_int
              ? snprintf(buf, sizeof buf, (fmt + "ll" + c.type).c_str(),
                         static_cast<unsigned long long>(static_cast<uintptr_t>(word)))
              : snprintf(buf, sizeof buf, (fmt + c.type).c_str(), static_cast<unsigned>(word));
      break;
  }
  if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

}  // namespace

std::string format_text(std::string_view text, const unsigned char* order, const intptr_t* inserts) {
  std::string out;
  out.reserve(text.size() + 64);
  size_t k = 0;
  for (size_t i = 0; i < text.size() && out.size() < kMaxTextLength;) {
    Conversion c;
    if (text[i] != '%' || !parse_conversion(text, i, c)) {
      out += text[i++];
      continue;
    }
    i += c.length;
    if (c.type == '%') {
      out += '%';
      continue;
    }
    append_converted(out, c, insert_for(k++, order, inserts));
  }
  if (out.size() > kMaxTextLength) out.resize(kMaxTextLength);
  return out;
}

}  // namespace qx::msg
