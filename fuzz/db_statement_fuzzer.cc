// The statement builder fed through _RVMDB_ARGV vectors of arbitrary codes
// and texts, on a handle in display mode D (statements are written to the
// trace file and never sent). Each code gets arguments of the type its
// request reads; codes the request does not know end the call there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "qx/db.h"

namespace {

// Reads the fuzzer bytes front to back; past the end byte() returns 0, so every reader keeps going
// on short input.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return at_ < n_; }
  uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
  std::string text() {
    // The length is 0 to 47, and is cut short when the bytes run out.
    size_t len = byte() % 48;
    std::string s;
    while (len-- && at_ < n_) s += static_cast<char>(d_[at_++]);
    return s;
  }

 private:
  const uint8_t* d_;
  size_t n_, at_ = 0;
};

// Holds the argument vector in words; texts and host-variable structs live in deques because
// push_back on a deque keeps references to earlier elements valid, so pointers already stored in
// words stay good.
struct Call {
  std::vector<intptr_t> words;
  std::deque<std::string> texts;
  std::deque<RVMDB_VARCHAR_HV> varchars;
  std::deque<RVMDB_BINARY_HV> binaries;
  std::deque<RVMDB_DECDESC> decimals;
  std::deque<std::vector<unsigned char>> bytes;
  // Fixed values whose addresses are passed for _RVMDB_INT and _RVMDB_USHORT.
  int32_t number = -12345;
  uint16_t ushort = 65535;
  int32_t count = 0;
  // The cursor requests get this pointer's address; it starts null.
  RVMDB_SQLREQ* cursor = nullptr;

  void word(intptr_t w) { words.push_back(w); }
  const char* keep(std::string s) {
    texts.push_back(std::move(s));
    return texts.back().c_str();
  }
  void text(Input& in) { word(reinterpret_cast<intptr_t>(keep(in.text()))); }
};

// A code drawn mostly from the ones requests know, sometimes any byte.
int code(Input& in) {
  static const int kKnown[] = {_RVMDB_STRING, _RVMDB_INT, _RVMDB_USHORT, _RVMDB_VARCHAR, _RVMDB_DECIMAL,
                               _RVMDB_WHERE, _RVMDB_BINARY, _RVMDB_SET, _RVMDB_RAW, _RVMDB_END, _RVMDB_SELECT,
                               _RVMDB_FROM, _RVMDB_GROUP_BY, _RVMDB_HAVING, _RVMDB_ORDER_BY, _RVMDB_ROWCOUNT};
  uint8_t b = in.byte();
  // Bytes 0 to 223 pick a known code (224 is a multiple of the table's 16 entries, so each code is
  // equally likely); bytes 224 to 255 give 24 to 55.
  return b < 224 ? kKnown[b % (sizeof kKnown / sizeof kKnown[0])] : b - 200;
}

void value_arguments(Call& c, Input& in, int k) {
  switch (k) {
    case _RVMDB_WHERE:
    case _RVMDB_SET: c.text(in); break;
    case _RVMDB_INT: c.word(reinterpret_cast<intptr_t>(&c.number)); break;
    case _RVMDB_USHORT: c.word(reinterpret_cast<intptr_t>(&c.ushort)); break;
    case _RVMDB_STRING:
    case _RVMDB_RAW: {
      const char* t = c.keep(in.text());
      // The length word comes before the pointer and is the text's length or one less, chosen by
      // the next byte: "abc" gives 3 or 2.
      c.word(static_cast<intptr_t>(std::char_traits<char>::length(t)) - (in.byte() % 2));
      c.word(reinterpret_cast<intptr_t>(t));
      break;
    }
    case _RVMDB_VARCHAR: {
      const char* t = c.keep(in.text());
      // The length comes from the stored text, at most 47, so it fits in uint16_t.
      c.varchars.push_back({static_cast<uint16_t>(c.texts.back().size()), {}, const_cast<char*>(t)});
      c.word(reinterpret_cast<intptr_t>(&c.varchars.back()));
      break;
    }
    case _RVMDB_BINARY: {
      std::string t = in.text();
      c.bytes.emplace_back(t.begin(), t.end());
      c.binaries.push_back({static_cast<uint32_t>(t.size()), c.bytes.back().data()});
      c.word(reinterpret_cast<intptr_t>(&c.binaries.back()));
      break;
    }
    case _RVMDB_DECIMAL: {
      uint8_t precision = in.byte(), scale = in.byte();
      // precision / 2 + 1 packed bytes come from the input; precision 7 gives 4 bytes.
      std::vector<unsigned char> b(precision / 2 + 1);
      for (auto& x : b) x = in.byte();
      c.bytes.push_back(std::move(b));
      c.decimals.push_back({precision, scale, {}, c.bytes.back().data()});
      c.word(reinterpret_cast<intptr_t>(&c.decimals.back()));
      break;
    }
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kRequests[] = {_RVMDB_OPEN_CURSOR, _RVMDB_INSERT_INTO, _RVMDB_UPDATE, _RVMDB_DELETE_FROM,
                                  _RVMDB_FETCH, _RVMDB_CLOSE_CURSOR, _RVMDB_BEGIN, _RVMDB_COMMIT, _RVMDB_ROLLBACK,
                                  55};
  Input in(data, size);
  Call c;
  int request = kRequests[in.byte() % (sizeof kRequests / sizeof kRequests[0])];
  c.word(request);
  switch (request) {
    case _RVMDB_OPEN_CURSOR:
    case _RVMDB_FETCH:
    case _RVMDB_CLOSE_CURSOR:
      c.word(reinterpret_cast<intptr_t>(&c.cursor));
      // Up to 16 code and text pairs; an _RVMDB_END code stops the loop before any text is read
      // for it.
      for (int n = 0; n < 16 && in.more(); ++n) {
        int k = code(in);
        c.word(k);
        if (k == _RVMDB_END) break;
        c.text(in);
      }
      break;
    case _RVMDB_DELETE_FROM: {
      c.text(in);
      int k = code(in);
      c.word(k);
      // _RVMDB_ROWCOUNT here takes the address of count followed by one more code, then the last
      // text.
      if (k == _RVMDB_ROWCOUNT) {
        c.word(reinterpret_cast<intptr_t>(&c.count));
        c.word(code(in));
      }
      c.text(in);
      break;
    }
    case _RVMDB_INSERT_INTO:
    case _RVMDB_UPDATE:
      c.text(in);
      for (int n = 0; n < 16 && in.more(); ++n) {
        int k = code(in);
        c.word(k);
        // Only a first _RVMDB_ROWCOUNT gets count's address; a later one reaches value_arguments,
        // whose default case adds nothing.
        if (k == _RVMDB_ROWCOUNT && n == 0) {
          c.word(reinterpret_cast<intptr_t>(&c.count));
          continue;
        }
        if (k == _RVMDB_END) break;
        value_arguments(c, in, k);
      }
      break;
    // The transaction request takes one word from 0 to 5.
    case _RVMDB_BEGIN: c.word(in.byte() % 6); break;
    default: break;
  }
  // Four trailing _RVMDB_END words, so a request that reads past what the switch wrote still meets
  // an end.
  for (int i = 0; i < 4; ++i) c.word(_RVMDB_END);

  // Opened once and shared by every run; the trace written in display mode goes there.
  static FILE* sink = std::fopen("/dev/null", "w");
  RVMDB_HANDLE handle{};
  std::memcpy(handle.handle_id, RVMDB_HANDLE_ID, sizeof handle.handle_id);
  std::memcpy(handle.calling_pgm, "FUZZ    ", 9);
  handle.display_mode = 'D';
  handle.trace_mode = 'C';
  handle.trace_fp = sink;
  RVMDB_HANDLE* h = &handle;
  RVMDB_FEEDBACK fb;
  rvsdb(&h, &fb, _RVMDB_ARGV, c.words.data());
  // The handle pointer must come back unchanged and no request may be linked to it.
  if (h != &handle || handle.first_tsqlreq_p) std::abort();  // nothing was opened or sent
  return 0;
}
