#include "sds/entry_reader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ascii.h"
#include "common/bytes.h"
#include "sds/host_form.h"
#include "sds/private_conversions.h"

namespace qx::sds {
namespace {

// Names are short and searches visit many of them, so they are scanned and
// compared eight bytes at a time rather than through library calls.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

uint64_t load_word(const unsigned char* p) noexcept { return load_host<uint64_t>(p); }

// Every ASCII capital of the word to its small letter, byte by byte.
uint64_t fold_word(uint64_t x) noexcept {
  const uint64_t heptets = x & ~kHighs;
  const uint64_t above_z = heptets + 0x25 * kOnes;   // high bit set where > 'Z'
  const uint64_t from_a = heptets + 0x3F * kOnes;    // high bit set where >= 'A'
  const uint64_t capital = (from_a ^ above_z) & ~x & kHighs;
  return x | (capital >> 2);
}

const unsigned char* find_nul(const unsigned char* p, size_t n) noexcept {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      const uint64_t v = load_word(p + i);
      // The lowest flagged byte is the first zero byte (later flags may be false).
      const uint64_t zero = (v - kOnes) & ~v & kHighs;
      if (zero) return p + i + (std::countr_zero(zero) >> 3);
    }
  }
  for (; i < n; ++i) {
    if (p[i] == 0) return p + i;
  }
  return nullptr;
}

uint32_t minimum_value_length(unsigned char type) noexcept {
  // 16-bit: 2, 32-bit: 4, text: its 0 byte; opaque values may be empty.
  return (type == kTypeShort) * 2u + (type == kTypeLong) * 4u + (type == kTypeText) * 1u;
}

}  // namespace

namespace {
inline bool names_match(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    const uint64_t u = load_word(x + i);
    const uint64_t v = load_word(y + i);
    if (u != v && fold_word(u) != fold_word(v)) return false;
  }
  for (; i < a.size(); ++i) {
    if (x[i] == y[i]) continue;
    if (ascii::to_lower(static_cast<char>(x[i])) != ascii::to_lower(static_cast<char>(y[i]))) return false;
  }
  return true;
}
}  // namespace

bool same_name(std::string_view a, std::string_view b) noexcept { return names_match(a, b); }

// Inlined into the walks: it runs once per entry visited by every search.
[[gnu::always_inline]] inline unsigned BufferView::inspect(size_t offset, EntryView& entry) const noexcept {
  const size_t end = total_ - kTerminatorSize;  // entries end where the terminator starts
  if (offset < kHeaderSize || offset > end) return kDamaged;
  const unsigned char* p = data_ + offset;
  if (load_be32(p) == 0) return offset == end ? kEndOfBuffer : kDamaged;
  if (end - offset < kEntryNameOffset) return kDamaged;

  const unsigned char flags = p[kEntryFlagsOffset];
  const uint32_t length = (flags & kFlagHeaderHost) ? load_host<uint32_t>(p) : load_be32(p);
  if (length < kEntryNameOffset + 1 || length > end - offset) return kDamaged;

  const unsigned char* name = find_nul(p + kEntryNameOffset, length - kEntryNameOffset);
  if (!name) return kDamaged;
  const size_t name_length = static_cast<size_t>(name - (p + kEntryNameOffset));
  const uint32_t stored = static_cast<uint32_t>(length - kEntryNameOffset - name_length - 1);
  const unsigned char type = p[kEntryTypeOffset];
  // A text value is handed out as a C string, so its 0 byte must be there.
  // (Bitwise, not logical: the types alternate, so branches would mispredict.)
  const bool text_unterminated = (type == kTypeText) & (p[length - 1] != 0);
  if ((stored < minimum_value_length(type)) | text_unterminated) return kDamaged;

  entry.offset = offset;
  entry.length = length;
  entry.type = type;
  entry.name = {reinterpret_cast<const char*>(p + kEntryNameOffset), name_length};
  entry.value = data_ + offset + kEntryNameOffset + name_length + 1;
  entry.stored_length = stored;
  return kOk;
}

[[gnu::always_inline]] inline void BufferView::header_to_host(const EntryView& entry) noexcept {
  unsigned char* p = data_ + entry.offset;
  if (p[kEntryFlagsOffset] & kFlagHeaderHost) return;
  Sds_szNet2Host(reinterpret_cast<char*>(p + kEntryNameOffset));  // its NUL was checked
  store_host<uint32_t>(p, entry.length);
  p[kEntryFlagsOffset] |= kFlagHeaderHost;
}

void BufferView::value_to_host(const EntryView& entry) noexcept {
  unsigned char* p = data_ + entry.offset;
  if (p[kEntryFlagsOffset] & kFlagValueHost) return;
  switch (entry.type) {
    case kTypeShort: store_host<uint16_t>(entry.value, load_be16(entry.value)); break;
    case kTypeLong: store_host<uint32_t>(entry.value, load_be32(entry.value)); break;
    case kTypeText: text_net_to_host(entry.value, entry.value_length()); break;
    default: return;  // opaque: stays as it travelled, bit 1 stays clear
  }
  p[kEntryFlagsOffset] |= kFlagValueHost;
}

#if defined(__SSE2__)
namespace {

// A search by a name shorter than 16 characters, on an ASCII host: each
// entry's name is seen in one 16-byte load, which finds its NUL and compares
// it with the name, letters folded, at once. The checks and conversions are
// those of inspect() and header_to_host(), in the same order, so results on
// damaged buffers are the same too.
class ShortNameSearch {
 public:
  explicit ShortNameSearch(std::string_view name) noexcept : length_(static_cast<unsigned>(name.size())) {
    alignas(16) unsigned char bytes[16] = {};
    std::memcpy(bytes, name.data(), name.size());
    folded_ = fold(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
    name_bits_ = (1u << length_) - 1;
  }

  static bool applies(std::string_view name) noexcept { return name.size() < 16 && !host_is_ebcdic(); }

  // ASCII capitals to small letters, sixteen bytes at once (bytes from 0x80
  // compare as negative and stay).
  static __m128i fold(__m128i bytes) noexcept {
    const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    return _mm_or_si128(bytes, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
  }

  unsigned run(BufferView buffer, bool convert_value, EntryView& found) const noexcept {
    unsigned char* const data = buffer.data();
    const size_t total = buffer.total();
    const size_t end = total - kTerminatorSize;
    for (size_t offset = kHeaderSize;;) {
      if (offset > end) return kDamaged;
      unsigned char* p = data + offset;
      if (load_be32(p) == 0) return offset == end ? kNotFound : kDamaged;
      if (end - offset < kEntryNameOffset) return kDamaged;
      const unsigned char flags = p[kEntryFlagsOffset];
      const uint32_t length = (flags & kFlagHeaderHost) ? load_host<uint32_t>(p) : load_be32(p);
      if (length < kEntryNameOffset + 1 || length > end - offset) return kDamaged;

      const size_t region = length - kEntryNameOffset;  // name, NUL and value
      size_t name_length;
      bool same = false;
      if (offset + kEntryNameOffset + 16 <= total) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kEntryNameOffset));
        // Only NULs inside the entry count (branch-free: entry sizes vary).
        const unsigned inside = region < 16 ? (1u << region) - 1 : 0xFFFFu;
        const unsigned nuls =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & inside;
        if (nuls) {
          name_length = static_cast<size_t>(std::countr_zero(nuls));
        } else {
          const unsigned char* nul = region > 16 ? find_nul(p + kEntryNameOffset + 16, region - 16) : nullptr;
          if (!nul) return kDamaged;
          name_length = static_cast<size_t>(nul - (p + kEntryNameOffset));
        }
        if (name_length == length_) {
          const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(fold(bytes), folded_)));
          same = (equal & name_bits_) == name_bits_;
        }
      } else {
        const unsigned char* nul = find_nul(p + kEntryNameOffset, region);
        if (!nul) return kDamaged;
        name_length = static_cast<size_t>(nul - (p + kEntryNameOffset));
        same = name_length == length_ && names_match({reinterpret_cast<const char*>(p + kEntryNameOffset), name_length},
                                                     {folded_name(), length_});
      }
      const uint32_t stored = static_cast<uint32_t>(length - kEntryNameOffset - name_length - 1);
      const unsigned char type = p[kEntryTypeOffset];
      const bool text_unterminated = (type == kTypeText) & (p[length - 1] != 0);
      if ((stored < minimum_value_length(type)) | text_unterminated) return kDamaged;

      if (!(flags & kFlagHeaderHost)) {  // the name needs no translation on an ASCII host
        store_host<uint32_t>(p, length);
        p[kEntryFlagsOffset] = flags | kFlagHeaderHost;
      }
      if (same) {
        found.offset = offset;
        found.length = length;
        found.type = type;
        found.name = {reinterpret_cast<const char*>(p + kEntryNameOffset), name_length};
        found.value = p + kEntryNameOffset + name_length + 1;
        found.stored_length = stored;
        if (convert_value) buffer.value_to_host(found);
        return kOk;
      }
      offset += length;
    }
  }

 private:
  const char* folded_name() const noexcept { return reinterpret_cast<const char*>(&folded_); }

  __m128i folded_;
  unsigned length_;
  unsigned name_bits_;
};

}  // namespace
#endif

unsigned find_first(BufferView buffer, std::string_view name, bool convert_value,
                    EntryView& found) noexcept {
#if defined(__SSE2__)
  if (ShortNameSearch::applies(name)) return ShortNameSearch(name).run(buffer, convert_value, found);
#endif
  size_t cursor = 0;
  for (;;) {
    size_t offset = cursor ? cursor : kHeaderSize;
    EntryView entry;
    unsigned rc = buffer.inspect(offset, entry);
    if (rc == kEndOfBuffer) return kNotFound;
    if (rc != kOk) return rc;
    buffer.header_to_host(entry);
    if (names_match(entry.name, name)) {
      if (convert_value) buffer.value_to_host(entry);
      found = entry;
      return kOk;
    }
    cursor = entry.next();
  }
}

unsigned read_next(BufferView buffer, size_t& cursor, size_t name_capacity,
                   EntryView& entry) noexcept {
  size_t offset = cursor ? cursor : kHeaderSize;
  EntryView e;
  if (unsigned rc = buffer.inspect(offset, e); rc != kOk) return rc;
  if (e.name.size() >= name_capacity) return kNameTooLong;
  buffer.header_to_host(e);
  buffer.value_to_host(e);
  cursor = e.next();
  entry = e;
  return kOk;
}

unsigned read_next_named(BufferView buffer, std::string_view name, size_t& cursor,
                         EntryView& entry) noexcept {
  size_t offset = cursor ? cursor : kHeaderSize;
  for (;;) {
    EntryView e;
    unsigned rc = buffer.inspect(offset, e);
    if (rc == kEndOfBuffer) return kNotFound;
    if (rc != kOk) return rc;
    buffer.header_to_host(e);
    if (names_match(e.name, name)) {
      buffer.value_to_host(e);
      cursor = e.next();
      entry = e;
      return kOk;
    }
    offset = e.next();
  }
}

}  // namespace qx::sds
