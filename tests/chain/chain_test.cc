// QXchain: adding at either end and in key order, inserting, replacing and
// deleting blocks whose links live inside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "qx/chain.h"
#include "support/test_support.h"

namespace {

// A caller's block: something before the links, so their offset is not 0.
struct Block {
  // Sits before the links so that the link offset QXchain must work with is not zero.
  int id;
  QXCHAIN_LINK link;
  unsigned char key[2];
  QXCHAIN_KEYPART part;  // for descriptor keys
};

// calloc zeroes the block, so its links start null, as a block outside any chain needs.
Block* new_block(int id, unsigned char k0 = 0, unsigned char k1 = 0) {
  auto* b = static_cast<Block*>(std::calloc(1, sizeof(Block)));
  b->id = id;
  b->key[0] = k0;
  b->key[1] = k1;
  return b;
}

class ChainTest : public ::testing::Test {
 protected:
  // Frees only the blocks listed in owned_, so a block the chain frees itself must never be listed
  // there.
  ~ChainTest() override {
    for (Block* b : owned_) std::free(b);
  }

  Block* make(int id, unsigned char k0 = 0, unsigned char k1 = 0) {
    Block* b = new_block(id, k0, k1);
    owned_.push_back(b);
    return b;
  }
  // A block the chain will free (REPLACE's reference, DELETE with 0x02).
  Block* make_unowned(int id) { return new_block(id); }
  // Takes a block out of owned_ once the chain, not the fixture, will free it.
  void forget(Block* b) { std::erase(owned_, b); }

  // Passes the address of the link inside the block; that is how QXchain finds the links within a
  // caller's block. key_length defaults to 0 for operations that use no key.
  int call(Block* b, void* reference, uint32_t function, uint32_t key_length = 0) {
    return QXchain(&anchor_, b, reference, &b->link, function, key_length);
  }
  // The block's own two key bytes are the reference, and the default key length of 2 compares both
  // of them.
  int add(Block* b, uint32_t sequence, uint32_t key_length = 2, uint32_t options = 0) {
    return call(b, b->key, QXCHAIN_ADD | sequence | options, key_length);
  }
  // Hands over the block's first key descriptor with QXCHAIN_KEY_PARTS instead of inline bytes; no
  // key length is passed.
  int add_parts(Block* b, uint32_t sequence, uint32_t options = 0) {
    return call(b, &b->part, QXCHAIN_ADD | sequence | QXCHAIN_KEY_PARTS | options);
  }

  // Ids from first to last, checking every back link and the anchor's ends.
  std::vector<int> order() {
    std::vector<int> ids;
    Block* prev = nullptr;
    // Stops after 101 blocks so that a chain whose links form a loop ends the walk instead of
    // hanging the test.
    for (auto* b = static_cast<Block*>(anchor_.first_p); b; b = static_cast<Block*>(b->link.next_p)) {
      EXPECT_EQ(b->link.prev_p, prev) << "back link of " << b->id;
      ids.push_back(b->id);
      prev = b;
      if (ids.size() > 100) break;
    }
    // After the walk prev is the last block, or null for an empty chain, and the anchor's last
    // pointer must agree.
    EXPECT_EQ(anchor_.last_p, prev);
    return ids;
  }

  // Both ends null is an empty chain; the tests reset it this way to start over, and blocks from
  // earlier runs stay in owned_ to be freed at the end.
  QXCHAIN_ANCHOR anchor_{nullptr, nullptr};
  std::vector<Block*> owned_;
};

using Ids = std::vector<int>;

TEST_F(ChainTest, AddFrontAndEnd) {
  // Trace: END 1 gives [1], FRONT 2 gives [2,1], END 3 gives [2,1,3] and FRONT 4 gives [4,2,1,3].
  EXPECT_EQ(add(make(1), QXCHAIN_END), 0);
  EXPECT_EQ(order(), Ids{1});
  EXPECT_EQ(add(make(2), QXCHAIN_FRONT), 0);
  EXPECT_EQ(add(make(3), QXCHAIN_END), 0);
  EXPECT_EQ(add(make(4), QXCHAIN_FRONT), 0);
  EXPECT_EQ(order(), (Ids{4, 2, 1, 3}));
}

TEST_F(ChainTest, OrderedAddWithInlineKeys) {
  struct Case {
    const char* label;
    uint32_t sequence;
    std::vector<unsigned char> keys;  // key[0] of blocks 1, 2, 3, ...
    Ids expected;
  } cases[] = {
      {"ascending puts a new key before equal ones", QXCHAIN_ASCENDING, {5, 3, 5}, {2, 3, 1}},
      {"descending", QXCHAIN_DESCENDING, {1, 2, 3}, {3, 2, 1}},
      {"descending puts a new key before equal ones", QXCHAIN_DESCENDING, {4, 4, 9, 1}, {3, 2, 1, 4}},
      {"ascending compares unsigned bytes", QXCHAIN_ASCENDING, {0x80, 0x01, 0xFF}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    anchor_ = {nullptr, nullptr};
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // Key length 1, so only key[0] decides; key[1] stays 0 in every block.
      ASSERT_EQ(add(make(static_cast<int>(i + 1), c.keys[i]), c.sequence, 1), 0);
    }
    EXPECT_EQ(order(), c.expected);
  }
}

TEST_F(ChainTest, OrderedAddComparesTheWholeKeyLength) {
  // All first bytes are 7, so the order comes from the second bytes 1, 5 and 9: [2,3,1].
  ASSERT_EQ(add(make(1, 7, 9), QXCHAIN_ASCENDING), 0);
  ASSERT_EQ(add(make(2, 7, 1), QXCHAIN_ASCENDING), 0);  // second byte decides
  ASSERT_EQ(add(make(3, 7, 5), QXCHAIN_ASCENDING), 0);
  EXPECT_EQ(order(), (Ids{2, 3, 1}));
}

// Descriptor keys: a key is a chain of parts; data is what the parts point at.
struct PartKey {
  std::vector<std::string> parts;
};

class PartChainTest : public ChainTest {
 protected:
  // The texts and descriptors are kept in the fixture because the chain reads them through
  // pointers for as long as the test runs.
  Block* make_keyed(int id, std::vector<std::string> parts) {
    Block* b = make(id);
    auto& stored = keys_.emplace_back(std::move(parts));
    std::vector<QXCHAIN_KEYPART>& descs = descs_.emplace_back(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      // Links each part to the next one, the last to null, and records the part's byte count and
      // the address of its text.
      descs[i] = {i + 1 < stored.size() ? &descs[i + 1] : nullptr, 0xDEADBEEF,
                  static_cast<uint32_t>(stored[i].size()), stored[i].data()};
    }
    // The block gets a copy of the first descriptor; its next pointer still leads into descs_.
    b->part = descs[0];
    return b;
  }
  std::vector<std::vector<std::string>> keys_;
  std::vector<std::vector<QXCHAIN_KEYPART>> descs_;

 public:
  // Outer vectors that grow move their inner vectors, whose element buffers stay where they are,
  // so earlier descriptors stay valid beyond the 16 reserved here.
  PartChainTest() {
    keys_.reserve(16);
    descs_.reserve(16);
  }
};

TEST_F(PartChainTest, FirstPartsDecideTheOrder) {
  // Ascending first parts c, m, n and x give [2,1,4,3]; the descending run below turns b, d and a
  // into d, b, a, that is [2,1,3].
  ASSERT_EQ(add_parts(make_keyed(1, {"m"}), QXCHAIN_ASCENDING), 0);
  ASSERT_EQ(add_parts(make_keyed(2, {"c"}), QXCHAIN_ASCENDING), 0);
  ASSERT_EQ(add_parts(make_keyed(3, {"x"}), QXCHAIN_ASCENDING), 0);
  ASSERT_EQ(add_parts(make_keyed(4, {"n"}), QXCHAIN_ASCENDING), 0);
  EXPECT_EQ(order(), (Ids{2, 1, 4, 3}));

  anchor_ = {nullptr, nullptr};
  ASSERT_EQ(add_parts(make_keyed(1, {"b"}), QXCHAIN_DESCENDING), 0);
  ASSERT_EQ(add_parts(make_keyed(2, {"d"}), QXCHAIN_DESCENDING), 0);
  ASSERT_EQ(add_parts(make_keyed(3, {"a"}), QXCHAIN_DESCENDING), 0);
  EXPECT_EQ(order(), (Ids{2, 1, 3}));
}

// One existing block E, then the new block N: does N go before E (stop) or
// after it? Each row is one rule of the tie-break.
TEST_F(PartChainTest, TieBreakOnEqualComparedBytes) {
  // existing is block 1's key and added is block 2's; before_option adds QXCHAIN_BEFORE to the
  // second add, and stops means block 2 ends up first.
  struct Case {
    const char* label;
    std::vector<std::string> existing, added;
    bool before_option;
    bool stops;
  } cases[] = {
      {"1: existing longer never stops", {"abc"}, {"ab"}, true, false},
      {"2: existing shorter, no option", {"ab"}, {"abc"}, false, false},
      {"2: existing shorter, option stops", {"ab"}, {"abc"}, true, true},
      {"3: equal, neither continues", {"ab"}, {"ab"}, true, false},
      {"4: only the new key continues, option stops", {"ab"}, {"ab", "x"}, true, true},
      {"5: only the new key continues, no option", {"ab"}, {"ab", "x"}, false, false},
      {"5: only the existing key continues", {"ab", "x"}, {"ab"}, true, false},
      {"6: next parts differ: never stops", {"ab", "a"}, {"ab", "z"}, true, false},
      {"6: next parts differ the other way", {"ab", "z"}, {"ab", "a"}, true, false},
      {"6: next parts equal, recurse to rule 2", {"ab", "x"}, {"ab", "xy"}, true, true},
      {"6: next parts equal, recurse to rule 1", {"ab", "xy"}, {"ab", "x"}, true, false},
      {"6: two levels, recurse to rule 4", {"a", "b"}, {"a", "b", "c"}, true, true},
  };
  // Each row expects the same order for both sequences, since the rows differ only where the
  // compared bytes are equal.
  for (uint32_t sequence : {QXCHAIN_ASCENDING, QXCHAIN_DESCENDING}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (sequence == QXCHAIN_ASCENDING ? " asc" : " desc"));
      anchor_ = {nullptr, nullptr};
      ASSERT_EQ(add_parts(make_keyed(1, c.existing), sequence), 0);
      ASSERT_EQ(add_parts(make_keyed(2, c.added), sequence, c.before_option ? QXCHAIN_BEFORE : 0), 0);
      // With only one existing block, the new block either stops in front of it or goes after it
      // at the end.
      EXPECT_EQ(order(), c.stops ? (Ids{2, 1}) : (Ids{1, 2}));
    }
  }
}

TEST_F(ChainTest, InsertBeforeFirstAndAfterLast) {
  Block* a = make(1);
  Block* b = make(2);
  ASSERT_EQ(add(a, QXCHAIN_END), 0);
  ASSERT_EQ(add(b, QXCHAIN_END), 0);

  Block* first = make(3);
  // Inserting before the first block must make the new block first and repoint the anchor, not
  // only the neighbour's back link.
  ASSERT_EQ(call(first, a, QXCHAIN_INSERT | QXCHAIN_BEFORE), 0);
  EXPECT_EQ(anchor_.first_p, first);
  EXPECT_EQ(first->link.prev_p, nullptr);
  EXPECT_EQ(a->link.prev_p, first);

  Block* last = make(4);
  // Without QXCHAIN_BEFORE the insert goes after the reference block, so after the last block it
  // becomes the new last.
  ASSERT_EQ(call(last, b, QXCHAIN_INSERT), 0);
  EXPECT_EQ(anchor_.last_p, last);
  EXPECT_EQ(last->link.prev_p, b);
  EXPECT_EQ(last->link.next_p, nullptr);

  ASSERT_EQ(call(make(5), a, QXCHAIN_INSERT), 0);                   // after, in the middle
  ASSERT_EQ(call(make(6), b, QXCHAIN_INSERT | QXCHAIN_BEFORE), 0);  // before, in the middle
  // From [3,1,2,4], 5 after 1 gives [3,1,5,2,4], and 6 before 2 gives [3,1,5,6,2,4].
  EXPECT_EQ(order(), (Ids{3, 1, 5, 6, 2, 4}));
}

TEST_F(ChainTest, ReplaceTakesThePlaceAndFreesTheOldBlock) {
  Block* only = make_unowned(1);
  ASSERT_EQ(add(only, QXCHAIN_END), 0);
  Block* replacement = make(2);
  // The replacement is the only block in the chain, so it must become both first and last.
  ASSERT_EQ(call(replacement, only, QXCHAIN_REPLACE), 0);  // `only` is freed (ASan would see a leak)
  EXPECT_EQ(anchor_.first_p, replacement);
  EXPECT_EQ(anchor_.last_p, replacement);
  EXPECT_EQ(order(), Ids{2});

  Block* middle = make_unowned(3);
  ASSERT_EQ(add(make(4), QXCHAIN_FRONT), 0);
  // From [4,2], inserting 3 before 2 puts the block to be replaced into the middle.
  ASSERT_EQ(call(middle, replacement, QXCHAIN_INSERT | QXCHAIN_BEFORE), 0);
  ASSERT_EQ(add(make(5), QXCHAIN_END), 0);
  ASSERT_EQ(order(), (Ids{4, 3, 2, 5}));
  // Block 3 lies between 4 and 2, so both neighbours' links must be moved to 6.
  ASSERT_EQ(call(make(6), middle, QXCHAIN_REPLACE), 0);
  EXPECT_EQ(order(), (Ids{4, 6, 2, 5}));
}

TEST_F(ChainTest, DeleteUnlinksAndOptionallyFrees) {
  Block* a = make(1);
  Block* b = make(2);
  Block* c = make_unowned(3);
  for (Block* x : {a, b, c}) ASSERT_EQ(add(x, QXCHAIN_END), 0);
  // A plain delete only unlinks; a stays in owned_ and is freed by the fixture.
  ASSERT_EQ(call(a, nullptr, QXCHAIN_DELETE), 0);
  EXPECT_EQ(order(), (Ids{2, 3}));
  // QXCHAIN_FREE also frees the block, so c was made unowned.
  ASSERT_EQ(call(c, nullptr, QXCHAIN_DELETE | QXCHAIN_FREE), 0);
  EXPECT_EQ(order(), Ids{2});
  ASSERT_EQ(call(b, nullptr, QXCHAIN_DELETE), 0);
  // Deleting the last remaining block must empty both ends of the anchor.
  EXPECT_EQ(anchor_.first_p, nullptr);
  EXPECT_EQ(anchor_.last_p, nullptr);
}

struct FailureCase {
  const char* label;
  int expected;
  const char* debug_text;
};

// Each case must fail with its code and leave the chain at [1,2]; with debug on it must also print
// its text to standard output, and with debug off it prints nothing.
TEST_F(ChainTest, FailuresChangeNothingAndAreReportedUnderDebug) {
  Block* a = make(1);
  Block* b = make(2);
  ASSERT_EQ(add(a, QXCHAIN_END), 0);
  ASSERT_EQ(add(b, QXCHAIN_END), 0);
  Block* stranger = make(9);
  Block* other = make(8);

  struct Case {
    const char* label;
    Block* block;
    void* reference;
    uint32_t function;
    int expected;
    const char* text;
  } cases[] = {
      {"delete of a block not in the chain", stranger, nullptr, QXCHAIN_DELETE | QXCHAIN_FREE, 1,
       "\nQXchain_F_NOTFND Invalid linked list location for DELETE\n"},
      {"insert next to a block not in the chain", stranger, other, QXCHAIN_INSERT, 1,
       "\nQXchain_F_NOTFND Invalid linked list location for INSERT\n"},
      {"replace of a block not in the chain", stranger, other, QXCHAIN_REPLACE, 1,
       "\nQXchain_F_NOTFND Invalid linked list location for REPLACE\n"},
      {"insert of a block already in the chain", a, b, QXCHAIN_INSERT, 1,
       "\nQXchain_F_BDUP Block to ADD already in chain\n"},
      {"replace by a block already in the chain", a, b, QXCHAIN_REPLACE, 1,
       "\nQXchain_F_BDUP Block to REPLACE already in chain\n"},
      {"add of a block already in the chain", b, nullptr, QXCHAIN_ADD | QXCHAIN_FRONT, 1,
       "\nQXchain_F_BDUP Block to ADD already in chain\n"},
      {"add with two sequences", stranger, stranger->key, QXCHAIN_ADD | 0x3000, 1,
       "\nQXchain_F_FSEQ Invalid sequence option for ADD\n"},
      {"add without a sequence", stranger, nullptr, QXCHAIN_ADD, 1,
       "\nQXchain_F_FSEQ Invalid sequence option for ADD\n"},
      {"two operations at once", stranger, nullptr, QXCHAIN_ADD | QXCHAIN_DELETE | QXCHAIN_END, 16,
       "\nQXchain_F_FCALL Invalid function call to QXchain\n"},
      {"no operation", stranger, nullptr, QXCHAIN_END, 16,
       "\nQXchain_F_FCALL Invalid function call to QXchain\n"},
      {"unknown operation bit", stranger, nullptr, 0x010000, 16,
       "\nQXchain_F_FCALL Invalid function call to QXchain\n"},
  };
  // The quiet runs pass nullptr and the debug runs an empty value; the expected texts show that an
  // empty value is enough to turn reporting on.
  for (bool debug : {false, true}) {
    qxtest::ScopedEnv env("QX_QXIDEBUG", debug ? "" : nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (debug ? " (debug)" : ""));
      // Captures descriptor 1 for this one case only, so each case's text is compared on its own.
      qxtest::CaptureFd out(1);
      // Key length 2 for every case, so the ones that add in key order pass only because of the
      // flags they carry.
      EXPECT_EQ(call(c.block, c.reference, c.function, 2), c.expected);
      EXPECT_EQ(out.take(), debug ? c.text : "");
      // Checks after every case that the failure left the links and the anchor as they were.
      EXPECT_EQ(order(), (Ids{1, 2}));
    }
  }
}

TEST_F(ChainTest, AddAtEitherEndRefusesTheEndBlocksThemselves) {
  // The guards an add at the front or end keeps: the block already first or
  // last (as adding one block twice in a row leaves it) fails, reported as a
  // duplicate, and changes nothing.
  Block* only = make(1);
  ASSERT_EQ(add(only, QXCHAIN_END), 0);
  // In a one-block chain the block is both first and last, so an add at either end is refused with
  // 1.
  for (uint32_t sequence : {QXCHAIN_FRONT, QXCHAIN_END}) EXPECT_EQ(add(only, sequence), 1);
  EXPECT_EQ(order(), Ids{1});

  Block* last = make(2);
  ASSERT_EQ(add(last, QXCHAIN_END), 0);
  // Debug stays on from here to the end of the test, so every refused add below must print the
  // duplicate text.
  qxtest::ScopedEnv env("QX_QXIDEBUG", "");
  for (Block* b : {only, last}) {
    for (uint32_t sequence : {QXCHAIN_FRONT, QXCHAIN_END}) {
      SCOPED_TRACE(b->id);
      qxtest::CaptureFd out(1);
      // In [1,2] block 1 is only first and block 2 only last, yet each is refused at both ends.
      EXPECT_EQ(add(b, sequence), 1);
      EXPECT_EQ(out.take(), "\nQXchain_F_BDUP Block to ADD already in chain\n");
      EXPECT_EQ(order(), (Ids{1, 2}));
    }
  }
}

TEST_F(ChainTest, AddAtEitherEndReadsOnlyTheEndBlocks) {
  // An add at the front or end costs the same however long the chain is: it
  // touches the anchor and the end block only. A middle block that cannot
  // be read at all shows it.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // An anonymous mapping starts zeroed, so the middle block's links start null just as calloc
  // leaves them.
  void* area = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto* middle = static_cast<Block*>(area);
  middle->id = 2;
  Block* first = make(1);
  Block* last = make(3);
  for (Block* b : {first, middle, last}) ASSERT_EQ(add(b, QXCHAIN_END), 0);
  // From here on any read of the middle block faults, so the two adds below would crash the test
  // if they walked the chain.
  ASSERT_EQ(mprotect(area, page, PROT_NONE), 0);
  Block* front = make(0);
  Block* end = make(4);
  // The new front block links only to the old first block, and the new end block only to the old
  // last.
  EXPECT_EQ(add(front, QXCHAIN_FRONT), 0);
  EXPECT_EQ(add(end, QXCHAIN_END), 0);
  // Readable again before order() walks through the middle block.
  ASSERT_EQ(mprotect(area, page, PROT_READ | PROT_WRITE), 0);
  EXPECT_EQ(order(), (Ids{0, 1, 2, 3, 4}));
  // The middle block is not in owned_, so the mapping is released here instead of by the fixture.
  munmap(area, page);
}

TEST_F(ChainTest, NullPointersFailWithoutTouchingTheChain) {
  Block* a = make(1);
  ASSERT_EQ(add(a, QXCHAIN_END), 0);
  Block* b = make(2);
  // Null anchor, block and link pointer each fail with 1.
  EXPECT_EQ(QXchain(nullptr, b, nullptr, &b->link, QXCHAIN_ADD | QXCHAIN_END, 0), 1);
  EXPECT_EQ(QXchain(&anchor_, nullptr, nullptr, &b->link, QXCHAIN_ADD | QXCHAIN_END, 0), 1);
  EXPECT_EQ(QXchain(&anchor_, b, nullptr, nullptr, QXCHAIN_ADD | QXCHAIN_END, 0), 1);
  // An add in key order needs key bytes to compare; with a null reference it fails.
  EXPECT_EQ(QXchain(&anchor_, b, nullptr, &b->link, QXCHAIN_ADD | QXCHAIN_ASCENDING, 1), 1);
  // An insert and a replace both need a reference block; a null one fails, and the chain stays at
  // [1].
  EXPECT_EQ(QXchain(&anchor_, b, nullptr, &b->link, QXCHAIN_INSERT, 0), 1);
  EXPECT_EQ(QXchain(&anchor_, b, nullptr, &b->link, QXCHAIN_REPLACE, 0), 1);
  EXPECT_EQ(order(), Ids{1});
}

}  // namespace
