// The satellite registry: AVL invariants against std::map, the
// writer-preferring lock, address keys, and propagation from many threads
// while satellites come and go.
#include <gtest/gtest.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Tree.hpp"
#include "XpTypes.hpp"
#include "elsets_testing.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using pelorin::AvlTree;
using Tree = AvlTree<int>;

std::unique_ptr<Tree::Node> node(int64_t key, int value) {
  auto n = std::make_unique<Tree::Node>();
  n->key = key;
  n->sat = std::make_unique<int>(value);
  return n;
}

double avl_bound(size_t n) { return 1.4405 * std::log2(static_cast<double>(n) + 2.0) - 0.3277; }

std::string lasterror() {
  char b[513];
  GetLastErrMsg(b);
  return b;
}

using elsets_testing::addlines;
using elsets_testing::kSets;
using elsets_testing::Lines;

}  // namespace

TEST(PelorinTree, RandomAddRemoveKeepsInvariantsAgainstStdMap) {
  std::mt19937_64 rng(12345);
  Tree tree;
  std::map<int64_t, int> oracle;
  std::uniform_int_distribution<int64_t> keyd(-500, 500);
  for (int step = 0; step < 20000; ++step) {
    const int64_t key = keyd(rng);
    if (rng() % 3 != 0) {
      auto n = node(key, step);
      const bool added = tree.insert(n);
      EXPECT_EQ(added, oracle.count(key) == 0);
      if (added) {
        oracle[key] = step;
      } else {
        EXPECT_TRUE(n);  // left with the caller
      }
    } else {
      EXPECT_EQ(tree.remove(key), oracle.erase(key) == 1);
    }
    if (step % 97 == 0) {
      ASSERT_TRUE(tree.valid()) << step;
      ASSERT_EQ(tree.count(), static_cast<int32_t>(oracle.size()));
      ASSERT_LE(tree.height(), avl_bound(oracle.size()));
      for (auto& [k, v] : oracle) {
        auto* found = tree.findnode(k);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(*found->sat, v);
      }
    }
  }
  std::vector<int64_t> order;
  tree.clear([&order](Tree::Node& n) { order.push_back(n.key); });
  EXPECT_EQ(order.size(), oracle.size());
  EXPECT_TRUE(tree.empty());
}

TEST(PelorinTree, AscendingKeysStayBalanced) {
  Tree tree;
  for (int64_t k = 1; k <= 1000; ++k) {
    auto n = node(k, 0);
    ASSERT_TRUE(tree.insert(n));
    ASSERT_LE(tree.height(), avl_bound(static_cast<size_t>(k)));
  }
  EXPECT_TRUE(tree.valid());
  for (int64_t k = 1; k <= 1000; ++k) EXPECT_NE(tree.findnode(k), nullptr);
}

TEST(PelorinTree, RemovingTheRootTakesItsPredecessor) {
  Tree tree;
  for (int64_t k : {1, 2, 3}) {
    auto n = node(k, static_cast<int>(k) * 10);
    tree.insert(n);
  }
  ASSERT_EQ(tree.root()->key, 2);
  ASSERT_TRUE(tree.remove(2));
  ASSERT_EQ(tree.root()->key, 1);
  EXPECT_EQ(*tree.root()->sat, 10);
  ASSERT_TRUE(tree.root()->right);
  EXPECT_EQ(tree.root()->right->key, 3);
  EXPECT_FALSE(tree.root()->left);
  EXPECT_TRUE(tree.valid());
}

// A share held keeps a removal waiting, and a lookup begun while the
// removal waits is served only after it.
TEST(PelorinRegistry, WaitingWriterKeepsNewReadersOut) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int64_t held = addlines(kSets[0]);
  const int64_t gone = addlines(kSets[3]);
  ASSERT_EQ(Sgp4InitSat(held), 0);
  ASSERT_EQ(Sgp4InitSat(gone), 0);
  std::vector<std::string> events;
  std::mutex ev;
  auto log = [&](const char* what) {
    std::lock_guard g(ev);
    events.emplace_back(what);
  };
  std::atomic<bool> writer_started{false};
  std::thread writer, late_reader;
  std::future<int32_t> counted;
  {
    const pelorin::SatRef share = pelorin::gpfindrecptr(held);  // a reader already inside
    ASSERT_TRUE(share);
    writer = std::thread([&] {
      writer_started = true;
      EXPECT_EQ(Sgp4RemoveSat(gone), 0);
      log("writer");
    });
    while (!writer_started.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer is waiting by now
    late_reader = std::thread([&] {
      const pelorin::SatRef late = pelorin::gpfindrecptr(gone);
      log(late ? "reader found" : "reader");
    });
    // the count takes no share: it is read while the writer waits, not after
    counted = std::async(std::launch::async, [] { return Sgp4GetCount(); });
    EXPECT_EQ(counted.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard g(ev);
    EXPECT_TRUE(events.empty());  // neither the writer nor the late reader got in
  }
  writer.join();
  late_reader.join();
  EXPECT_EQ(counted.get(), 2);  // both satellites: counted before the removal
  // The late reader got in only after the removal (it no longer finds the
  // set); which of the two threads logs first after that is not ordered.
  ASSERT_EQ(events.size(), 2u);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events[0], "reader");
  EXPECT_EQ(events[1], "writer");
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  TleRemoveSat(held);
  TleRemoveSat(gone);
}

TEST(PelorinRegistry, AddRemoveCountAndMessages) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);  // emptying an empty registry
  EXPECT_EQ(Sgp4RemoveSat(42), 2);
  EXPECT_EQ(lasterror(), "RemoveNode: Unable to locate this key                  42 in its binary tree.");
  const int64_t key = addlines(kSets[0]);
  ASSERT_GT(key, 0);
  ASSERT_EQ(Sgp4InitSat(key), 0);
  EXPECT_EQ(Sgp4GetCount(), 1);
  // setting the key up again replaces its satellite in the same node
  ASSERT_EQ(Sgp4InitSat(key), 0);
  EXPECT_EQ(Sgp4GetCount(), 1);
  EXPECT_EQ(Sgp4RemoveSat(key), 0);
  EXPECT_EQ(Sgp4GetCount(), 0);
  double ds50, pos[3], vel[3], llh[3];
  EXPECT_EQ(PelorinMse(key, 0.0, &ds50, pos, vel, llh), 2);
  EXPECT_EQ(lasterror().rfind("FindRecPtr: Search tree is empty.", 0), 0u);
  TleRemoveSat(key);
}

TEST(PelorinRegistry, AddressKeys) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int keymode = GetElsetKeyMode();
  SetElsetKeyMode(ELSET_KEYMODE_DMA);
  const int64_t dkey = addlines(kSets[3]);
  const int64_t dkey2 = addlines(kSets[0]);
  ASSERT_GT(dkey, 0);
  ASSERT_TRUE(isdma(dkey));
  ASSERT_EQ(Sgp4InitSat(dkey), 0) << lasterror();
  ASSERT_EQ(Sgp4InitSat(dkey2), 0) << lasterror();
  EXPECT_EQ(Sgp4GetCount(), 2);  // address-key nodes count too
  double ds50, pos[3], vel[3], llh[3];
  EXPECT_EQ(PelorinMse(dkey, 100.0, &ds50, pos, vel, llh), 0) << lasterror();
  EXPECT_NE(keytocptr(dkey)->satslot, nullptr);
  EXPECT_EQ(PelorinMse(-5, 100.0, &ds50, pos, vel, llh), 2);
  EXPECT_EQ(lasterror().rfind("FindRecPtr: Invalid DMA key (<=0).", 0), 0u);
  EXPECT_EQ(PelorinMse(123456, 100.0, &ds50, pos, vel, llh), 2);
  EXPECT_EQ(lasterror().rfind("FindRecPtr: Invalid DMA key.", 0), 0u);
  EXPECT_EQ(Sgp4RemoveSat(0), 2);
  EXPECT_EQ(lasterror(), "RemoveNode: Invalid DMA key (<=0).");
  EXPECT_EQ(Sgp4RemoveSat(dkey), 0);
  EXPECT_EQ(keytocptr(dkey)->satslot, nullptr);  // the store still holds the block
  EXPECT_EQ(PelorinMse(dkey, 100.0, &ds50, pos, vel, llh), 2);
  EXPECT_EQ(lasterror().rfind("FindRecPtr: Prop data doesn't exist.", 0), 0u);
  EXPECT_EQ(Sgp4GetCount(), 1);
  ASSERT_EQ(Sgp4InitSat(dkey), 0);
  ASSERT_EQ(Sgp4InitSat(dkey), 0);  // again: replaces, one node
  EXPECT_EQ(Sgp4GetCount(), 2);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(Sgp4GetCount(), 0);
  EXPECT_EQ(keytocptr(dkey)->satslot, nullptr);
  EXPECT_EQ(TleRemoveSat(dkey2), 0);

  // the store lets go of a block whose satellite is registered: the block
  // lives on for the propagator, which frees it with the satellite
  ASSERT_EQ(Sgp4InitSat(dkey), 0);
  EXPECT_EQ(TleRemoveSat(dkey), 0);
  EXPECT_EQ(satkeytoaddr(dkey), dkey);
  EXPECT_EQ(PelorinMse(dkey, 10.0, &ds50, pos, vel, llh), 0);
  EXPECT_EQ(Sgp4RemoveSat(dkey), 0);
  EXPECT_EQ(satkeytoaddr(dkey), 0);
  EXPECT_EQ(PelorinMse(dkey, 10.0, &ds50, pos, vel, llh), 2);
  EXPECT_EQ(lasterror().rfind("FindRecPtr: Invalid DMA key.", 0), 0u);

  // a block of another kind cannot be released; emptying goes on regardless
  const int64_t dkey3 = addlines(kSets[2]);
  ASSERT_EQ(Sgp4InitSat(dkey3), 0);
  keytocptr(dkey3)->kind = 5;
  EXPECT_EQ(Sgp4RemoveAllSats(), 2);
  EXPECT_EQ(lasterror(), "RemoveDMA: This DMA object isn't a correct object.");
  EXPECT_EQ(Sgp4GetCount(), 0);
  keytocptr(dkey3)->kind = 1;
  // the satellite left in the block gets a node again when the key is set
  // up again, and goes with it
  ASSERT_EQ(Sgp4InitSat(dkey3), 0);
  EXPECT_EQ(Sgp4GetCount(), 1);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(keytocptr(dkey3)->satslot, nullptr);
  EXPECT_EQ(TleRemoveSat(dkey3), 0);
  SetElsetKeyMode(keymode);
}

TEST(PelorinRegistry, ConcurrentInitialisationsOfOneKey) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int64_t key = addlines(kSets[1]);
  ASSERT_EQ(Sgp4InitSat(key), 0);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k)
        if (Sgp4InitSat(key) != 0) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Sgp4GetCount(), 1);
  double ds50, pos[3], vel[3], llh[3];
  EXPECT_EQ(PelorinMse(key, 60.0, &ds50, pos, vel, llh), 0);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  TleRemoveSat(key);
}

// Eight threads propagate a fixed set of satellites while another adds and
// removes satellites of other keys; every result equals the one-thread one.
TEST(PelorinRegistry, PropagationFromManyThreadsWhileSatellitesComeAndGo) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  std::vector<int64_t> stable;
  for (int copy = 0; copy < 8; ++copy) {
    for (const Lines& s : kSets) {
      SetDupKeyMode(DUPKEY_ZERO);
      // a distinct satellite number per copy keeps the sets apart
      const int64_t key = addlines(s, 60000 + copy * 10 + static_cast<int>(&s - kSets));
      ASSERT_GT(key, 0) << lasterror();
      ASSERT_EQ(Sgp4InitSat(key), 0) << lasterror();
      stable.push_back(key);
    }
  }
  const std::vector<double> times = {0.0, 30.0, 720.0, 1440.0, 2000.0, 5000.0, -300.0};
  std::map<std::pair<int64_t, double>, std::array<double, 6>> truth;
  for (int64_t key : stable) {
    for (double t : times) {
      double ds50, pos[3], vel[3], llh[3];
      ASSERT_EQ(PelorinMse(key, t, &ds50, pos, vel, llh), 0);
      truth[{key, t}] = {pos[0], pos[1], pos[2], vel[0], vel[1], vel[2]};
    }
  }
  std::vector<int64_t> churn;
  for (const Lines& s : kSets) churn.push_back(addlines(s));
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0}, failures{0}, calls{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937 rng(w);
      for (int i = 0; i < 3000; ++i) {
        const int64_t key = stable[rng() % stable.size()];
        const double t = times[rng() % times.size()];
        double pos[3], vel[3];
        double ds50 = 0.0;
        double llh[3];
        if (PelorinMse(key, t, &ds50, pos, vel, llh) != 0) {
          ++failures;
          continue;
        }
        const auto& want = truth.at({key, t});
        for (int j = 0; j < 3; ++j)
          if (pos[j] != want[j] || vel[j] != want[3 + j]) ++mismatches;
        // keys that come and go may or may not be there
        const int64_t other = churn[rng() % churn.size()];
        const int st = PelorinDs50UtcPos(other, 0.0 + 20000.0, pos);
        if (st != 0 && st != 2 && st != 5 && st != 4) ++failures;
        ++calls;
      }
    });
  }
  std::thread writer([&] {
    std::mt19937 rng(99);
    while (!stop.load()) {
      const int64_t key = churn[rng() % churn.size()];
      if (rng() % 2) {
        Sgp4InitSat(key);
      } else {
        Sgp4RemoveSat(key);
      }
    }
  });
  for (auto& t : workers) t.join();
  stop = true;
  writer.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(calls.load(), 8 * 3000);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  for (int64_t key : stable) TleRemoveSat(key);
  for (int64_t key : churn) TleRemoveSat(key);
}

// ---------------------------------------------------------------------------
// The packed table beside the tree.

namespace {

// What the table holds for every key, against the tree and the records:
// a near-Earth satellite has a slot that holds it (its key and kind, its
// terms and epoch as its record's), any other none, and no slot is
// occupied by a satellite that no key names.
void expecttablematches(const std::vector<int64_t>& keys) {
  const pelorin::ReadShare share;
  const pelorin::Registry& registry = pelorin::registry();
  const pelorin::vec::PackedTable& table = pelorin::Registry::table();
  int slotted = 0;
  for (int64_t key : keys) {
    int32_t slot = -1;
    const char* fail = nullptr;
    pelorin::Sgp4object* sat = registry.find(key, slot, fail);
    if (sat == nullptr) continue;
    ASSERT_EQ(slot >= 0, pelorin::vec::isnear(*sat)) << key;
    if (slot < 0) continue;
    ++slotted;
    EXPECT_TRUE(registry.names(slot, key)) << key;
    EXPECT_EQ(table.satellite(slot), sat);
    EXPECT_EQ(table.addresskey(slot), pelorin::Registry::hasblock(key)) << key;
    pelorin::vec::NearBlock::Terms own;
    pelorin::vec::NearBlock::fill(own, slot % pelorin::vec::kBlock, *sat);
    for (int f = 0; f < pelorin::vec::NearBlock::FIELDS; ++f)
      EXPECT_EQ(table.block(slot).terms[f][slot % pelorin::vec::kBlock], own[f][slot % pelorin::vec::kBlock])
          << "field " << f << " of key " << key;
    EXPECT_EQ(table.epoch(slot), sat->epoch);
  }
  int occupied = 0;
  for (int32_t s = 0; s < table.slots(); ++s) occupied += table.satellite(s) != nullptr ? 1 : 0;
  EXPECT_EQ(occupied, slotted);
}

}  // namespace

// Every write section (set-up, set-up again, removal, emptying, in both key
// modes) leaves the table as the tree says, and a freed slot is taken again
// by the next near-Earth satellite set up.
TEST(PelorinPackedTable, FollowsEveryWriteSection) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int keymode = GetElsetKeyMode();
  for (int mode : {ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA}) {
    SetElsetKeyMode(mode);
    std::vector<int64_t> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(addlines(kSets[i % 4], 9000 + i));
    for (int64_t k : keys) ASSERT_EQ(Sgp4InitSat(k), 0) << lasterror();
    expecttablematches(keys);
    for (std::size_t i = 0; i < keys.size(); i += 3) ASSERT_EQ(Sgp4InitSat(keys[i]), 0);  // replaced
    expecttablematches(keys);
    int32_t freed = -1;
    {
      const pelorin::ReadShare share;
      const char* fail = nullptr;
      pelorin::registry().find(keys[4], freed, fail);
    }
    ASSERT_GE(freed, 0);
    for (std::size_t i = 0; i < keys.size(); i += 4) ASSERT_EQ(Sgp4RemoveSat(keys[i]), 0);
    expecttablematches(keys);
    ASSERT_EQ(Sgp4InitSat(keys[4]), 0);
    {
      const pelorin::ReadShare share;
      int32_t again = -1;
      const char* fail = nullptr;
      pelorin::registry().find(keys[4], again, fail);
      EXPECT_LE(again, freed);  // the lowest free slot
    }
    expecttablematches(keys);
    ASSERT_EQ(Sgp4RemoveAllSats(), 0);
    {
      const pelorin::ReadShare share;
      EXPECT_EQ(pelorin::Registry::table().slots(), 0);
    }
    for (int64_t k : keys) TleRemoveSat(k);
  }
  SetElsetKeyMode(keymode);
}

#if PELORIN_CHECKED_REGISTRY
// The batch reads a satellite's terms from its slot: a record whose terms
// change after installation is caught at the end of the next write section.
TEST(PelorinPackedTableDeathTest, ARecordChangedAfterInstallationIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int64_t key = addlines(kSets[0], 9100), other = addlines(kSets[3], 9101);
  ASSERT_EQ(Sgp4InitSat(key), 0);
  EXPECT_DEATH(
      {
        {
          const pelorin::SatRef sat = pelorin::gpfindrecptr(key);
          sat->initblock.c1 *= 1.5;
        }
        Sgp4InitSat(other);
      },
      "registry check failed: an occupied slot's terms differ from its satellite's record");
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  TleRemoveSat(key);
  TleRemoveSat(other);
}

// What write sections change is read under a read share (or the write
// side): a read without one ends the process, each kind of read with its
// own message; under a share the same reads pass.
TEST(PelorinPackedTableDeathTest, ReadsWithoutAReadShareAreCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const int64_t key = addlines(kSets[0], 9102);
  ASSERT_EQ(Sgp4InitSat(key), 0) << lasterror();
  int32_t slot = -1;
  {
    const pelorin::ReadShare share;
    const char* fail = nullptr;
    ASSERT_NE(pelorin::registry().find(key, slot, fail), nullptr);
    ASSERT_GE(slot, 0);
    bool addresskey = false;
    EXPECT_EQ(pelorin::Registry::table().slotfor(key, addresskey), slot);
    EXPECT_TRUE(pelorin::registry().names(slot, key));
    EXPECT_GT(pelorin::registry().generation(), 0u);
  }
  const pelorin::vec::PackedTable& table = pelorin::Registry::table();
  const char* const fault = "registry check failed: ";
  EXPECT_DEATH(pelorin::registry().generation(), std::string(fault) + "the registry's generation read without");
  EXPECT_DEATH(table.block(slot), std::string(fault) + "a slot run read without");
  EXPECT_DEATH(
      {
        bool addresskey = false;
        table.slotfor(key, addresskey);
      },
      std::string(fault) + "the key index read without");
  EXPECT_DEATH(table.hot(slot).lock.lock(), std::string(fault) + "a slot's lock reached without");
  EXPECT_DEATH(pelorin::registry().names(slot, key), std::string(fault) + "a slot's key read without");
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  TleRemoveSat(key);
}
#endif

// ---------------------------------------------------------------------------
// After a fork: a lock a vanished thread held is freed, and what its
// propagation was writing is restarted from the epoch, so the next
// propagation gives what an uninterrupted run gives.
TEST(PelorinRegistry, AfterForkTheLocksOfCutPropagationsAreFreedAndTheirStateRestarted) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const Lines xp = {"1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 4  1836",
                    "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"};
  // deep space (one-day resonant), SGP4-XP, near-Earth; each with a twin
  // that no cut touches
  const Lines sets[] = {kSets[1], xp, kSets[0]};
  for (int i = 0; i < 3; ++i) {
    const int64_t cut = addlines(sets[i], 9200 + 2 * i), twin = addlines(sets[i], 9201 + 2 * i);
    ASSERT_EQ(Sgp4InitSat(cut), 0) << lasterror();
    ASSERT_EQ(Sgp4InitSat(twin), 0) << lasterror();
    double ds50, pos[3], vel[3], llh[3], want[3], got[3];
    ASSERT_EQ(PelorinMse(cut, 5000.0, &ds50, pos, vel, llh), 0) << lasterror();
    {
      // a propagation cut short between its stores: the lock held, the
      // integrator's state half written
      const pelorin::SatRef sat = pelorin::gpfindrecptr(cut);
      pelorin::hotof(*sat).lock.lock();
      if (sat->dsrec) sat->dsrec->reslon += 1.0;
      if (sat->xprec) {
        // the step past the cache begun, its start not yet stored
        pelorin::Farsteps& far = sat->xprec->stepcache.fwdfar;
        far.reached = sat->xprec->stepcache.fwdcount + 5;
        far.from[pelorin::SRP_TIME] = 1.0;
      }
    }
    pelorin::registry().afterforkchild();
    ASSERT_EQ(PelorinMse(cut, 6000.0, &ds50, got, vel, llh), 0) << lasterror();
    ASSERT_EQ(PelorinMse(twin, 6000.0, &ds50, want, vel, llh), 0) << lasterror();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << "set " << i << ", component " << k;
    EXPECT_EQ(Sgp4RemoveSat(cut), 0);
    EXPECT_EQ(Sgp4RemoveSat(twin), 0);
    TleRemoveSat(cut);
    TleRemoveSat(twin);
  }
}
