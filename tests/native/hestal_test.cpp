// libhestal internals reached natively: the per-thread last-error and
// information texts, and the live-block table under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hestal.h"

namespace {

// Every thread reads back the texts its own calls recorded, whole, while
// the others record theirs; a thread that recorded nothing reads empty texts.
TEST(HestalMessages, EachThreadReadsItsOwnTexts) {
  tracelogerror("Main: error", -1);
  traceloginfo("Main: note", -1);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (char c = 'A'; c < 'I'; ++c)
    threads.emplace_back([&wrong, c] {
      const std::string error(512, c), info(300, static_cast<char>(c + 32));
      char out[513];
      GetLastErrMsg(out);
      if (out[0] != '\0') ++wrong;
      for (int i = 0; i < 20000; ++i) {
        tracelogerror(error.c_str(), -1);
        traceloginfo(info.c_str(), -1);
        GetLastErrMsg(out);
        if (std::string(out, strnlen(out, sizeof out)) != error) ++wrong;
        GetLastInfoMsg(out);
        if (std::string(out, strnlen(out, sizeof out)) != info) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  char out[513];
  GetLastErrMsg(out);
  EXPECT_STREQ(out, "Main: error");
  GetLastInfoMsg(out);
  EXPECT_STREQ(out, "Main: note");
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
