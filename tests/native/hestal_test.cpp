// libhestal internals reached natively: the per-thread last-error and
// information texts, the live-block table under concurrent use, and the
// line reading and file opening the family's file readers share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "hestal.h"
#include "hestal_internal.hpp"

namespace {

// The lines of a text as the block reader gives them from a file and as
// read_line gives them from a stream, with what each call answered.
std::vector<std::string> lines_from_file(const std::string& content, std::size_t keep) {
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  hestal::LineReader reader(f);
  std::vector<std::string> out;
  std::string line;
  for (hestal::LineRead r; (r = reader.next(line, keep)) != hestal::LineRead::eof;) {
    out.push_back(r == hestal::LineRead::too_long ? "<too long>" : line);
    if (r == hestal::LineRead::too_long) break;
  }
  EXPECT_FALSE(reader.failed());
  std::fclose(f);
  return out;
}

std::vector<std::string> lines_from_stream(const std::string& content, std::size_t keep) {
  std::istringstream in(content);
  std::vector<std::string> out;
  std::string line;
  for (hestal::LineRead r; (r = hestal::read_line(in, line, keep)) != hestal::LineRead::eof;) {
    out.push_back(r == hestal::LineRead::too_long ? "<too long>" : line);
    if (r == hestal::LineRead::too_long) break;
  }
  return out;
}

TEST(HestalFiles, BlockReaderGivesTheLinesOfTheStreamReader) {
  std::string content;
  for (std::size_t len : {0, 1, 68, 65535, 65536, 65537, 200000, 3, 0}) {
    std::string line(len, 'x');
    for (std::size_t i = 0; i < len; i += 97) line[i] = static_cast<char>('a' + i % 26);
    content += line + (len == 3 ? std::string("\r\n") : std::string("\n"));
  }
  content += std::string("zero\0byte", 9) + "\nlast line without its end";
  for (std::size_t keep : {std::size_t{512}, std::size_t{70000}, hestal::kMaxLine})
    EXPECT_EQ(lines_from_file(content, keep), lines_from_stream(content, keep)) << keep;
  const std::string longest(hestal::kMaxLine, 'y');
  EXPECT_EQ(lines_from_file(longest + "\nz", 10), (std::vector<std::string>{std::string(10, 'y'), "z"}));
  EXPECT_EQ(lines_from_file("a\n" + longest + "y\nz\n", 10), (std::vector<std::string>{"a", "<too long>"}));
  EXPECT_TRUE(lines_from_file("", 10).empty());
}

TEST(HestalFiles, OnlyRegularFilesOpen) {
  bool not_regular = true;
  char name[] = "/tmp/hestal_regular_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(hestal::open_regular_file(name, not_regular));
  EXPECT_FALSE(not_regular);
  std::remove(name);
  close(fd);
  EXPECT_FALSE(hestal::open_regular_file(name, not_regular));  // gone
  EXPECT_FALSE(not_regular);
  for (const char* special : {"/dev/zero", "/dev/null", "/tmp"}) {
    EXPECT_FALSE(hestal::open_regular_file(special, not_regular)) << special;
    EXPECT_TRUE(not_regular) << special;
  }
}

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

// A narrowed share still keeps a writer out until it ends; a share begun
// inside it protects what it finds again: a block claimed meanwhile stays
// readable until that inner share ends (the address sanitizer checks it).
TEST(HestalKeys, ANarrowedShareKeepsWritersOutAndGuardsAgainInside) {
  static int held = 0;
  void* share = dmareadbegin();
  dmareadnarrow(share);
  std::atomic<bool> wrote{false};
  std::thread writer([&wrote] {
    EXPECT_EQ(dmawritebegin(), 0);
    wrote = true;
    dmawriteend();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(wrote.load());
  DmaElsetObject* b = newblock();
  b->storeslot = &held;
  void* inner = dmareadbegin();
  ASSERT_EQ(dmablockheld(b->self), b);
  std::thread owner([b] { EXPECT_EQ(dmareleaseslot(b, &b->storeslot), 1); });
  owner.join();
  EXPECT_EQ(std::atomic_ref<int64_t>(b->self).load(), 0);  // claimed, not freed
  dmareadend(inner);
  dmareadend(share);
  writer.join();
  EXPECT_TRUE(wrote.load());
}

// A writer of another thread that holds or waits for the write side: a share
// taken without waiting is refused at once (holding nothing, so the writer
// goes on), where dmareadbegin would wait; inside a share of the thread's
// own, and for the writer itself, it is had.
namespace {

// dmareadtrybegin until it refuses (a writer of another thread is about);
// false when it never did.
bool refusedonce() {
  for (int i = 0; i < 20000; ++i) {
    void* s = dmareadtrybegin();
    if (s == nullptr) return true;
    dmareadend(s);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

}  // namespace

TEST(HestalKeys, AShareWithoutWaitIsRefusedWhileAWriterIsAbout) {
  void* free_share = dmareadtrybegin();
  ASSERT_NE(free_share, nullptr);  // no writer: had
  dmareadend(free_share);

  // A writer waiting for a share of a third thread: the refusal holds
  // nothing, so the writer gets the write side once that share ends.
  std::atomic<bool> inside{false}, end_reader{false}, wrote{false};
  std::thread reader([&inside, &end_reader] {
    void* s = dmareadbegin();
    inside = true;
    while (!end_reader.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dmareadend(s);
  });
  while (!inside.load()) std::this_thread::yield();
  std::thread writer([&wrote] {
    EXPECT_EQ(dmawritebegin(), 0);
    wrote = true;
    dmawriteend();
  });
  EXPECT_TRUE(refusedonce());
  EXPECT_FALSE(wrote.load());
  end_reader = true;
  reader.join();
  writer.join();
  EXPECT_TRUE(wrote.load());

  // A writer waiting for this thread's own share: a nested share is had.
  void* outer = dmareadbegin();
  std::thread queued([] {
    EXPECT_EQ(dmawritebegin(), 0);
    dmawriteend();
  });
  std::thread probe([] { EXPECT_TRUE(refusedonce()); });  // the writer is queued
  probe.join();
  void* inner = dmareadtrybegin();
  EXPECT_NE(inner, nullptr);
  dmareadend(inner);
  dmareadend(outer);
  queued.join();

  // The writer itself.
  ASSERT_EQ(dmawritebegin(), 0);
  void* own = dmareadtrybegin();
  EXPECT_NE(own, nullptr);
  dmareadend(own);
  dmawriteend();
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
