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
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "hestal.h"
#include "hestal_internal.hpp"

namespace {

// What the line reader answers for a text written to a file: each line, or
// "<too long>" / "<refused>" followed by its refusal, where reading stops.
std::vector<std::string> lines_from_file(const std::string& content, std::size_t keep) {
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  hestal::LineReader reader(f);
  std::vector<std::string> out;
  std::string line;
  for (hestal::LineRead r; (r = reader.next(line, keep)) != hestal::LineRead::eof;) {
    if (r == hestal::LineRead::ok) {
      out.push_back(line);
      continue;
    }
    out.push_back((r == hestal::LineRead::too_long ? "<too long> " : "<refused> ") + reader.refusal());
    EXPECT_EQ(reader.next(line, keep), r) << "a refusal stands";
    break;
  }
  EXPECT_FALSE(reader.failed());
  std::fclose(f);
  return out;
}

using Lines = std::vector<std::string>;

// Lines across the 65536-byte blocks the reader takes at a time, with every
// line end: each line whole (or cut to keep), each line end one line end,
// also a CR LF or LF CR split between two blocks.
TEST(HestalFiles, LinesAcrossBlocksWithEveryLineEnd) {
  for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
    for (std::size_t shift : {std::size_t{0}, std::size_t{1}}) {
      Lines expected;
      std::string content;
      // the first line puts a line end across the first block's end
      for (std::size_t len : {65535 - shift, std::size_t{0}, std::size_t{1}, std::size_t{68}, std::size_t{65536},
                              std::size_t{200000}, std::size_t{3}, std::size_t{0}}) {
        std::string line(len, 'x');
        for (std::size_t i = 0; i < len; i += 97) line[i] = static_cast<char>('a' + i % 26);
        expected.push_back(line);
        content += line + end;
      }
      expected.push_back("last line without its end");
      content += expected.back();
      for (std::size_t keep : {std::size_t{512}, std::size_t{70000}, hestal::kMaxLine}) {
        Lines cut;
        for (const std::string& l : expected) cut.push_back(l.substr(0, keep));
        EXPECT_EQ(lines_from_file(content, keep), cut) << keep << " " << shift << " " << int(end[0]) << int(end[1]);
      }
    }
  }
}

TEST(HestalFiles, LineEndsAndMarks) {
  const struct {
    std::string content;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb\n\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r\n\rb", {"a", "", "b"}},
      {"a\r\n\rb", {"a", "", "b"}},        // CR LF, then a CR alone
      {"a\tb \t\n", {"a\tb \t"}},          // TAB is text
      {"\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},  // 8-bit text as it is
      {"\xEF\xBB\xBF" "a\nb", {"a", "b"}},              // a UTF-8 byte-order mark is not text
      {"\xEF\xBB\xBF", {}},
      {"a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},  // only at the start
      {"\xFF\xFE" "a\0", {"<refused> line 1: a UTF-16 or UTF-32 byte-order mark (the file is not 8-bit text)"}},
      {"\xFE\xFF\0a", {"<refused> line 1: a UTF-16 or UTF-32 byte-order mark (the file is not 8-bit text)"}},
      {std::string("ab\0c\n", 5), {"<refused> line 1: a NUL byte in column 3"}},
      {std::string("a\r\nb\r\n\0", 7), {"a", "b", "<refused> line 3: a NUL byte in column 1"}},
      {"a\nbc\x1b\n", {"a", "<refused> line 2: a control byte (0x1B) in column 3"}},
      {"a\x7f", {"<refused> line 1: a control byte (0x7F) in column 2"}},
      {"a\n\x0c\n", {"a", "<refused> line 2: a control byte (0x0C) in column 1"}},
      {"x\n\x1a", {"x", "<refused> line 2: a control byte (0x1A) in column 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_from_file(c.content, 100), c.lines) << c.content;
}

TEST(HestalFiles, LongLinesRefusedWithTheirNumber) {
  const std::string longest(hestal::kMaxLine, 'y');
  EXPECT_EQ(lines_from_file(longest + "\nz", 10), (Lines{std::string(10, 'y'), "z"}));
  EXPECT_EQ(lines_from_file("a\r\nb\r\n" + longest + "y\nz\n", 10),
            (Lines{"a", "b", "<too long> line 3: no line end within 1048576 characters"}));
  // a control byte past the limit: the length refuses the line first
  EXPECT_EQ(lines_from_file(longest + "y" + std::string(1, '\0'), 10),
            (Lines{"<too long> line 1: no line end within 1048576 characters"}));
}

TEST(HestalFiles, RestartReadsARewoundFileAgain) {
  std::FILE* f = std::tmpfile();
  const std::string content = std::string("\xEF\xBB\xBF" "one\rtwo\0", 11);
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  hestal::LineReader reader(f);
  std::string line;
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(reader.next(line), hestal::LineRead::ok);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(reader.next(line), hestal::LineRead::refused);
    EXPECT_EQ(reader.refusal(), "line 2: a NUL byte in column 4");
    std::rewind(f);
    reader.restart();
  }
  std::fclose(f);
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
