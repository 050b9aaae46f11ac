// libhestal internals reached natively: concurrent writers of the family's
// last-error text, and the live-block table under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hestal.h"

namespace {

TEST(HestalMessages, ConcurrentWritersNeverTearTheText) {
  std::vector<std::string> texts;
  for (char c = 'A'; c < 'I'; ++c) texts.emplace_back(512, c);
  tracelogerror(texts[0].c_str(), -1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (const auto& t : texts)
    writers.emplace_back([&stop, &t] {
      while (!stop.load()) tracelogerror(t.c_str(), -1);
    });
  int torn = 0;
  char out[513];
  for (int i = 0; i < 200000; ++i) {
    GetLastErrMsg(out);
    const std::size_t n = strnlen(out, sizeof out);
    if (n != 512 || out[0] < 'A' || out[0] >= 'I' || std::string(out, n) != std::string(512, out[0])) ++torn;
  }
  stop.store(true);
  for (auto& w : writers) w.join();
  EXPECT_EQ(torn, 0);
}

TEST(HestalMessages, InfoTextIsSeparate) {
  tracelogerror("Proc: error", -1);
  traceloginfo("Warning: note", -1);
  char out[513];
  GetLastErrMsg(out);
  EXPECT_STREQ(out, "Proc: error");
  GetLastInfoMsg(out);
  EXPECT_STREQ(out, "Warning: note");
}

TEST(HestalKeys, LookupsWhileOthersRegister) {
  constexpr int kBlocks = 256;
  std::vector<std::unique_ptr<DmaElsetObject>> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::make_unique<DmaElsetObject>());
    blocks.back()->self = reinterpret_cast<int64_t>(blocks.back().get());
  }
  for (int i = 0; i < kBlocks / 2; ++i) dmaregister(blocks[i].get());
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop.load())
        for (int i = 0; i < kBlocks / 2; ++i) {
          const int64_t key = blocks[i]->self;
          if (keytocptr(key) != blocks[i].get() || satkeytoaddr(key) != key) ++bad;
          if (keytocptr(key + 8)->self != 0) ++bad;
        }
    });
  for (int round = 0; round < 200; ++round) {
    for (int i = kBlocks / 2; i < kBlocks; ++i) dmaregister(blocks[i].get());
    for (int i = kBlocks / 2; i < kBlocks; ++i) dmaunregister(blocks[i].get());
  }
  stop.store(true);
  for (auto& t : readers) t.join();
  for (int i = 0; i < kBlocks / 2; ++i) dmaunregister(blocks[i].get());
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(satkeytoaddr(blocks[0]->self), 0);
}

}  // namespace

namespace {

TEST(HestalKeys, GrowsPastManyBlocksAndShrinksBack) {
  std::vector<DmaElsetObject> blocks(20000);
  for (auto& b : blocks) dmaregister(&b);
  for (auto& b : blocks) ASSERT_EQ(keytocptr(reinterpret_cast<int64_t>(&b)), &b);
  for (std::size_t i = 0; i < blocks.size(); i += 2) dmaunregister(&blocks[i]);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    ASSERT_EQ(satkeytoaddr(reinterpret_cast<int64_t>(&blocks[i])), i % 2 ? reinterpret_cast<int64_t>(&blocks[i]) : 0);
  for (auto& b : blocks) dmaunregister(&b);
  for (auto& b : blocks) ASSERT_EQ(keytocptr(reinterpret_cast<int64_t>(&b))->self, 0);
}

}  // namespace

namespace {

DmaElsetObject* newblock() {
  auto* b = static_cast<DmaElsetObject*>(std::calloc(1, sizeof(DmaElsetObject)));
  b->self = reinterpret_cast<int64_t>(b);
  b->kind = 1;
  dmaregister(b);
  return b;
}

// A block claimed while a read share is open stays allocated (and readable)
// until the share ends; the last owner's release claims it exactly once.
TEST(HestalKeys, ClaimedBlockOutlivesTheReadShares) {
  static int held = 0;
  DmaElsetObject* b = newblock();
  const int64_t key = b->self;
  b->storeslot = &held;
  void* share = dmareadbegin();
  ASSERT_EQ(dmablockheld(key), b);
  std::thread owner([b] { EXPECT_EQ(dmareleaseslot(b, &b->storeslot), 1); });
  owner.join();
  EXPECT_EQ(dmablockheld(key), nullptr);  // unregistered at once
  EXPECT_EQ(std::atomic_ref<int64_t>(b->self).load(), 0);  // still readable: not freed under the share
  dmareadend(share);
  // later releases free it (the address sanitizer checks no one read it)
  for (int i = 0; i < 4; ++i) {
    DmaElsetObject* other = newblock();
    other->storeslot = &held;
    EXPECT_EQ(dmareleaseslot(other, &other->storeslot), 1);
  }
}

// A slot is taken only while another owner holds the block.
TEST(HestalKeys, TakingASlotNeedsAnotherOwner) {
  static int held = 0, sat = 0;
  DmaElsetObject* b = newblock();
  b->storeslot = &held;
  EXPECT_EQ(dmatakeslot(b, &b->satslot, &sat), 1);
  EXPECT_EQ(dmatakeslot(b, &b->satslot, &held), 0);  // taken
  EXPECT_EQ(dmareleaseslot(b, &b->storeslot), 0);    // the satellite keeps it
  EXPECT_EQ(dmareleaseslot(b, &b->satslot), 1);
  DmaElsetObject* lone = newblock();  // no owner at all
  EXPECT_EQ(dmatakeslot(lone, &lone->satslot, &sat), 0);
  EXPECT_EQ(keytocptr(reinterpret_cast<int64_t>(lone))->self, 0);  // the step back claimed it
}

}  // namespace
