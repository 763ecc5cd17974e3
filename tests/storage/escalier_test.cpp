// ESCALIER: pages in slots over a backing block on each medium, the use
// list, flushing, re-opening, and the exits of failed transfers and releases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace qv::storage::testing {
namespace {

using platform::FarPtr;
using platform::kNil;

// One storage medium for the parameterized tests: the memory the machine is given, and the store
// kind the escalier must then report.
struct MediumCase {
  const char* name;
  Media media;
  // Compared with the kind in the opened header. It also tells the quit test when there is a swap
  // file to measure.
  uint16_t kind;
};

// Disk leaves both memory sizes unset, so the escalier has nowhere to put its block but a swap
// file.
const MediumCase kMedia[] = {
    {"Xms", {.xms_kb = 64}, kExtendedStore},
    {"Ems", {.ems_kb = 64}, kExpandedStore},
    {"Disk", {}, kSwapFileStore},
};

// Runs the same paging tests against each entry of kMedia. The helpers look at two places: the
// slots in the header, and the backing block itself.
class EscalierMediumTest : public StoreFixture, public ::testing::WithParamInterface<MediumCase> {
 protected:
  // Starts the machine with the medium under test, so the test bodies go straight to InProgram.
  void SetUp() override { Start({.media = GetParam().media}); }

  const Escalier& Header() { return Host().memory().At<Escalier>(esc_); }
  // Slots are numbered from 1 and follow the 14 fixed header bytes, 16 bytes each. Slot 1 is at
  // offset 14 and slot 2 at offset 30, so the header size is 14 + 16 × slots: 30 for one slot, 46
  // for two.
  const EscalierSlot& Slot(uint16_t k) {
    return Host().memory().At<EscalierSlot>(esc_.Plus(static_cast<uint16_t>(14 + 16 * (k - 1))));
  }
  // Reads an item from the backing block, not from its slot's buffer, which is how the tests tell
  // a page that was written back from one merely changed in memory. Items count from 1: item 3
  // with 48-byte pages is at (3 - 1) × 48 = 96. The handle comes from slot 1, so the escalier must
  // still be open.
  std::vector<uint8_t> Stored(uint16_t item, uint16_t page) {
    return ReadBack(Host(), Header().kind, Slot(1).store_place.handle, (item - 1u) * page, page);
  }

  // Must be NIL before the first opening, since OpenEscalier treats any other value as an escalier
  // to re-open.
  FarPtr esc_ = kNil;
};

// One slot: a miss writes the held page back and reads the new one; a hit
// moves nothing. Odd page sizes are made even and items lie that far apart.
TEST_P(EscalierMediumTest, OneSlotSwapsPagesThroughTheBackingBlock) {
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    // 52 bytes are two guard bytes, the 48-byte page and two more guard bytes. A transfer that
    // runs past the page on either side damages a guard, which the last check of this test looks
    // for.
    const FarPtr buffer = p.space.Reserve(52).Plus(2);
    const auto initial = Pattern(48, 1), third = Pattern(48, 3), fifth = Pattern(48, 5);
    Put(memory, buffer, initial);
    PutGuards(memory, buffer, 48);

    // OpenEscalier returns true on failure. Page size 47 becomes 48, and opening copies the first
    // slot's buffer into all six items, so each one starts out as `initial`.
    ASSERT_FALSE(p.escalier.OpenEscalier(esc_, 47, 6, buffer, 1));
    EXPECT_EQ(Header().header_size, 30);
    EXPECT_EQ(Header().kind, GetParam().kind);
    EXPECT_EQ(Header().page_size, 48);
    EXPECT_EQ(Header().item_count, 6);
    for (uint16_t item = 1; item <= 6; ++item) EXPECT_EQ(Stored(item, 48), initial) << item;

    // The program changes a page directly in the slot's buffer and tells the escalier nothing.
    // That is why a page has to be written back whenever it leaves its slot.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 3), 1);
    Put(memory, buffer, third);
    // Item 3 goes back to offset 96 and item 5 is read from offset 192. Items 2 and 4, at 48 and
    // 144, are checked because a wrong item distance would spill into them.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 5), 1);
    EXPECT_EQ(Get(memory, buffer, 48), initial);
    EXPECT_EQ(Stored(3, 48), third);
    EXPECT_EQ(Stored(2, 48), initial);
    EXPECT_EQ(Stored(4, 48), initial);

    // After this the buffer and the stored item 5 differ, so a hit that read would lose `fifth`,
    // and a hit that wrote would show it in the backing block.
    Put(memory, buffer, fifth);
    EXPECT_EQ(p.escalier.FetchItem(esc_, 5), 1);
    EXPECT_EQ(Get(memory, buffer, 48), fifth) << "a hit reads nothing";
    EXPECT_EQ(Stored(5, 48), initial) << "a hit writes nothing";
    // Item 5 leaves the slot here, and its change reaches the backing block only now.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 3), 1);
    EXPECT_EQ(Get(memory, buffer, 48), third);
    EXPECT_EQ(Stored(5, 48), fifth);
    EXPECT_TRUE(GuardsIntact(memory, buffer, 48));
  });
}

// Two slots: the slot used last is kept; the least recently used one is the victim.
TEST_P(EscalierMediumTest, TwoSlotsEvictTheLeastRecentlyUsed) {
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    // Two 16-byte pages lie one after the other: slot 1 uses the buffer's start and slot 2 begins
    // at offset 16.
    const FarPtr buffer = p.space.Reserve(32);
    ASSERT_FALSE(p.escalier.OpenEscalier(esc_, 16, 4, buffer, 2));
    EXPECT_EQ(Header().header_size, 46);
    EXPECT_EQ(p.escalier.FetchItem(esc_, 1), 1);
    EXPECT_EQ(p.escalier.FetchItem(esc_, 2), 2);
    Put(memory, buffer.Plus(16), Pattern(16, 2));
    // This hit moves slot 1 to the recent end of the use list. The highest order is the slot used
    // last and order 1 is the next victim, so slot 2 is now the one to go.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 1), 1);
    EXPECT_EQ(Slot(1).order, 2);
    EXPECT_EQ(Slot(2).order, 1);
    // Item 3 takes slot 2 and item 2 is written back from there. Slot 2 becomes the most recent,
    // which leaves slot 1 as the victim for the fetch of item 2 below.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 3), 2);
    EXPECT_EQ(Slot(2).item, 3);
    EXPECT_EQ(Stored(2, 16), Pattern(16, 2));
    EXPECT_EQ(p.escalier.FetchItem(esc_, 2), 1) << "slot 1 is now the least recently used";
    EXPECT_EQ(Get(memory, buffer, 16), Pattern(16, 2));
  });
}

// Item 0 writes every held page back and empties the slots; the next fetch
// reads from the backing block again.
TEST_P(EscalierMediumTest, ItemZeroFlushesEverySlot) {
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const FarPtr buffer = p.space.Reserve(32);
    ASSERT_FALSE(p.escalier.OpenEscalier(esc_, 16, 4, buffer, 2));
    EXPECT_EQ(p.escalier.FetchItem(esc_, 4), 1);
    EXPECT_EQ(p.escalier.FetchItem(esc_, 2), 2);
    // Makes slot 2 the least recently used. Without a reset of the use list the fetch after the
    // flush would pick slot 2; it gets slot 1 because the flush sets each order back to the slot's
    // own number.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 4), 1);
    Put(memory, buffer, Pattern(16, 4));
    Put(memory, buffer.Plus(16), Pattern(16, 2));

    EXPECT_EQ(p.escalier.FetchItem(esc_, 0), 0);
    EXPECT_EQ(Stored(4, 16), Pattern(16, 4));
    EXPECT_EQ(Stored(2, 16), Pattern(16, 2));
    for (uint16_t k = 1; k <= 2; ++k) {
      EXPECT_EQ(Slot(k).item, 0);
      EXPECT_EQ(Slot(k).order, k);
    }
    // Wipes both pages in memory, so the pattern found after the next fetch can only have come
    // from the backing block.
    memory.Fill(buffer, 32, 0x55);
    EXPECT_EQ(p.escalier.FetchItem(esc_, 2), 1);
    EXPECT_EQ(Get(memory, buffer, 16), Pattern(16, 2));
  });
}

// Out-of-range fetches return 0 and move nothing; quitting releases the
// backing block (a swap file is closed and stays on disk) and the header.
TEST_P(EscalierMediumTest, RefusesOutOfRangeItemsAndReleasesOnQuit) {
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const FarPtr buffer = p.space.Reserve(64);
    // `total` just receives the first result of Available, which the test does not use. The free
    // amounts are taken before opening and compared again after quitting.
    uint32_t total = 0, xms_free = 0, ems_free = 0, after = 0;
    p.xmanager.Available(total, xms_free);
    p.exmanager.Available(total, ems_free);
    const uint32_t heap_free = heap().FreeBytes();

    ASSERT_FALSE(p.escalier.OpenEscalier(esc_, 64, 3, buffer, 1));
    EXPECT_EQ(p.escalier.FetchItem(esc_, 2), 1);
    // Leaves a changed page in the slot. If a refused fetch evicted it, the pattern would appear
    // in the stored item 2.
    Put(memory, buffer, Pattern(64, 8));
    // Item 4 is one past the three items; the next call has a valid item number but no escalier.
    EXPECT_EQ(p.escalier.FetchItem(esc_, 4), 0);
    EXPECT_EQ(p.escalier.FetchItem(kNil, 1), 0);
    EXPECT_EQ(Get(memory, buffer, 64), Pattern(64, 8));
    EXPECT_EQ(Stored(2, 64), std::vector<uint8_t>(64, 0)) << "nothing was written back";

    // Quitting also sets the caller's pointer to NIL, which is what makes the second call at the
    // end harmless.
    EXPECT_FALSE(p.escalier.QuitEscalier(esc_));
    EXPECT_TRUE(esc_.IsNil());
    EXPECT_EQ(heap().FreeBytes(), heap_free);
    p.xmanager.Available(total, after);
    EXPECT_EQ(after, xms_free);
    p.exmanager.Available(total, after);
    EXPECT_EQ(after, ems_free);
    // The file holds three items of 64 bytes, 192 in all.
    if (GetParam().kind == kSwapFileStore) {
      EXPECT_EQ(HostFile(c_drive() / "TOLBARIN.TMP").size(), 192u);
    }
    EXPECT_FALSE(p.escalier.QuitEscalier(esc_)) << "a NIL escalier has nothing to release";
  });
}

// Fetches in item order, as a program walks its observations, interleaved
// over more stores than a program keeps runs of pages for: every fetch sees
// the page as last written back, also right after the write-back, after a
// flush and at the last items; a store opened again starts from its new
// first page.
TEST_P(EscalierMediumTest, WalksOverSeveralStoresSeeWhatWasWrittenBack) {
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    constexpr uint16_t kStores = 5, kItems = 23, kPage = 12;
    std::vector<FarPtr> stores(kStores, kNil), buffers;
    for (uint16_t s = 0; s < kStores; ++s) {
      buffers.push_back(p.space.Reserve(kPage));
      Put(memory, buffers[s], Pattern(kPage, 0));
      ASSERT_FALSE(p.escalier.OpenEscalier(stores[s], kPage, kItems, buffers[s], 1));
    }
    const auto page = [](uint16_t s, uint16_t item) {
      return Pattern(kPage, static_cast<uint8_t>(16 * s + item));
    };
    // Each page is written as it is fetched, and the page before it is
    // fetched again at once (its write-back has just happened). The last
    // two stores are walked at every fourth item only.
    const auto walked = [](uint16_t s, uint16_t item) { return s < 3 || item % 4 == 0; };
    for (uint16_t item = 1; item <= kItems; ++item) {
      for (uint16_t s = 0; s < kStores; ++s) {
        if (!walked(s, item)) continue;
        ASSERT_EQ(p.escalier.FetchItem(stores[s], item), 1);
        EXPECT_EQ(Get(memory, buffers[s], kPage), Pattern(kPage, 0)) << s << " " << item;
        Put(memory, buffers[s], page(s, item));
        if (item > 1 && walked(s, item - 1)) {
          ASSERT_EQ(p.escalier.FetchItem(stores[s], static_cast<uint16_t>(item - 1)), 1);
          EXPECT_EQ(Get(memory, buffers[s], kPage), page(s, item - 1)) << s << " " << item;
          ASSERT_EQ(p.escalier.FetchItem(stores[s], item), 1);
          EXPECT_EQ(Get(memory, buffers[s], kPage), page(s, item)) << s << " " << item;
        }
      }
    }
    for (uint16_t s = 0; s < kStores; ++s) p.escalier.FetchItem(stores[s], 0);
    for (uint16_t item = 1; item <= kItems; ++item) {
      for (uint16_t s = 0; s < kStores; ++s) {
        if (!walked(s, item)) continue;
        ASSERT_EQ(p.escalier.FetchItem(stores[s], item), 1);
        EXPECT_EQ(Get(memory, buffers[s], kPage), page(s, item)) << s << " " << item;
      }
    }
    esc_ = stores[0];
    EXPECT_EQ(Stored(kItems, kPage), page(0, kItems));

    ASSERT_EQ(p.escalier.FetchItem(stores[0], 1), 1);
    Put(memory, buffers[0], Pattern(kPage, 99));
    ASSERT_FALSE(p.escalier.OpenEscalier(stores[0], kPage, kItems, buffers[0], 1));
    for (const uint16_t item : {2, 3, 1}) {
      Put(memory, buffers[0], Pattern(kPage, 7));
      ASSERT_EQ(p.escalier.FetchItem(stores[0], item), 1);
      EXPECT_EQ(Get(memory, buffers[0], kPage), Pattern(kPage, 99)) << item;
    }
    for (FarPtr& store : stores) EXPECT_FALSE(p.escalier.QuitEscalier(store));
    esc_ = kNil;
  });
}

INSTANTIATE_TEST_SUITE_P(Media, EscalierMediumTest, ::testing::ValuesIn(kMedia),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts no machine itself, because each test needs its own memory and disk sizes. The helpers
// take the escalier as an argument, as some tests open two.
class EscalierTest : public StoreFixture {
 protected:
  // Looks the header up anew on each call. A reference kept across a re-open could point at a
  // header that has since been replaced.
  const Escalier& Header(FarPtr esc) { return Host().memory().At<Escalier>(esc); }
  uint16_t BackingHandle(FarPtr esc) {
    return Host().memory().At<EscalierSlot>(esc.Plus(14)).store_place.handle;
  }
  uint32_t XmsFree() {
    uint32_t total = 0, obtainable = 0;
    Host().xmanager.Available(total, obtainable);
    return obtainable;
  }
};

// Extended memory is used only when its largest free block is strictly
// larger than the request.
TEST_F(EscalierTest, LargestXmsBlockEqualToTheRequestIsNotUsed) {
  // Two items of 2048 bytes request 4096, exactly the extended memory there is, so the block goes
  // to expanded memory and takes a whole 16 KiB page. Two items of 2046 request 4092, which is
  // less than 4096, and get the still untouched extended block, rounded up to 4096.
  Start({.media = {.xms_kb = 4, .ems_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr buffer = p.space.Reserve(2048);
    FarPtr equal = kNil, smaller = kNil;
    ASSERT_FALSE(p.escalier.OpenEscalier(equal, 2048, 2, buffer, 1));
    EXPECT_EQ(Header(equal).kind, kExpandedStore);
    EXPECT_EQ(Header(equal).granted_size, 16384u);
    ASSERT_FALSE(p.escalier.OpenEscalier(smaller, 2046, 2, buffer, 1));
    EXPECT_EQ(Header(smaller).kind, kExtendedStore);
    EXPECT_EQ(Header(smaller).granted_size, 4096u);
  });
}

// Re-opening keeps a block that is large enough, frees one that is too small
// and allocates anew; every page starts again from the first slot's buffer.
TEST_F(EscalierTest, ReopeningKeepsOrReplacesTheBlock) {
  Start({.media = {.xms_kb = 8}});
  InProgram([&] {
    StoreProgram& p = Host();
    platform::Memory& memory = p.memory();
    const FarPtr buffer = p.space.Reserve(1024);
    FarPtr esc = kNil;
    Put(memory, buffer, Pattern(1024, 1));
    ASSERT_FALSE(p.escalier.OpenEscalier(esc, 1024, 4, buffer, 1));
    const uint16_t handle = BackingHandle(esc);
    EXPECT_EQ(XmsFree(), 4096u);
    // Stores a different page in item 2, so the check after the re-open proves that the old
    // contents were overwritten with the buffer's new pattern.
    EXPECT_EQ(p.escalier.FetchItem(esc, 2), 1);
    Put(memory, buffer, Pattern(1024, 2));
    EXPECT_EQ(p.escalier.FetchItem(esc, 0), 0);

    const FarPtr same = esc;
    Put(memory, buffer, Pattern(1024, 7));
    // Two items need 2048 bytes and the block has 4096, so handle and granted size stay as they
    // were.
    ASSERT_FALSE(p.escalier.OpenEscalier(esc, 1024, 2, buffer, 1));
    EXPECT_EQ(esc, same);
    EXPECT_EQ(BackingHandle(esc), handle);
    EXPECT_EQ(Header(esc).granted_size, 4096u);
    EXPECT_EQ(Header(esc).item_count, 2);
    EXPECT_EQ(XmsFree(), 4096u);
    EXPECT_EQ(ReadBack(p, kExtendedStore, handle, 1024, 1024), Pattern(1024, 7));

    // Six items need 6144 bytes, but just 4096 are free beside the old block. The opening can
    // succeed only if the old block is released first.
    ASSERT_FALSE(p.escalier.OpenEscalier(esc, 1024, 6, buffer, 1));
    EXPECT_EQ(Header(esc).kind, kExtendedStore);
    EXPECT_EQ(Header(esc).granted_size, 6144u);
    EXPECT_EQ(XmsFree(), 2048u) << "the 4 KiB block was freed before the 6 KiB one was taken";
    EXPECT_FALSE(p.escalier.QuitEscalier(esc));
    EXPECT_EQ(XmsFree(), 8192u);
  });
}

// A re-open for another slot count replaces the header; the backing block
// goes over to the new header instead of being lost.
TEST_F(EscalierTest, ReopeningWithAnotherSlotCountKeepsTheBlock) {
  Start({.media = {.xms_kb = 8}});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr buffer = p.space.Reserve(1024);
    const uint32_t heap_free = heap().FreeBytes();
    FarPtr esc = kNil;
    ASSERT_FALSE(p.escalier.OpenEscalier(esc, 512, 4, buffer, 1));
    const uint16_t handle = BackingHandle(esc);
    // The header grows from 30 to 46 bytes and is allocated again, while the 1024 bytes now needed
    // fit the 2048-byte block. Losing the handle here would leave that block allocated after the
    // quit; the heap check at the end does the same for the old header.
    ASSERT_FALSE(p.escalier.OpenEscalier(esc, 512, 2, buffer, 2));
    EXPECT_EQ(Header(esc).header_size, 46);
    EXPECT_EQ(Header(esc).kind, kExtendedStore);
    EXPECT_EQ(BackingHandle(esc), handle);
    EXPECT_EQ(XmsFree(), 6144u);
    EXPECT_EQ(p.escalier.FetchItem(esc, 2), 1);
    EXPECT_EQ(p.escalier.FetchItem(esc, 1), 2);
    EXPECT_FALSE(p.escalier.QuitEscalier(esc));
    EXPECT_EQ(XmsFree(), 8192u);
    EXPECT_EQ(heap().FreeBytes(), heap_free);
  });
}

// No items means no backing block, and every fetch returns 0, also after a
// re-open of an escalier that had items.
TEST_F(EscalierTest, NoItemsNoBlock) {
  Start({.media = {.xms_kb = 8}});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr buffer = p.space.Reserve(64);
    FarPtr empty = kNil;
    ASSERT_FALSE(p.escalier.OpenEscalier(empty, 64, 0, buffer, 1));
    EXPECT_EQ(Header(empty).kind, kNoStore);
    EXPECT_EQ(XmsFree(), 8192u);
    EXPECT_EQ(p.escalier.FetchItem(empty, 1), 0);
    EXPECT_EQ(p.escalier.FetchItem(empty, 0), 0);
    EXPECT_FALSE(p.escalier.QuitEscalier(empty));
    EXPECT_TRUE(empty.IsNil());

    FarPtr emptied = kNil;
    ASSERT_FALSE(p.escalier.OpenEscalier(emptied, 64, 3, buffer, 1));
    EXPECT_EQ(p.escalier.FetchItem(emptied, 2), 1);
    // Slot 1 still holds item 2 at this point. The re-open has to forget it along with the items,
    // yet keep the block's handle so that quitting can release it.
    ASSERT_FALSE(p.escalier.OpenEscalier(emptied, 64, 0, buffer, 1));
    EXPECT_EQ(Header(emptied).item_count, 0);
    EXPECT_EQ(p.escalier.FetchItem(emptied, 1), 0);
    EXPECT_FALSE(p.escalier.QuitEscalier(emptied));
    EXPECT_EQ(XmsFree(), 8192u) << "the kept block is released on quit";
  });
}

// Sizes that would make pages overlap or overflow a move are refused before
// anything is allocated.
TEST_F(EscalierTest, RefusesImpossibleSizes) {
  Start({.media = {.xms_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    const uint32_t heap_free = heap().FreeBytes();
    // Each case breaks one limit. 65535 made even is 65536, which wraps to 0 in 16 bits; 0 slots
    // leave no place for a page; two 1024-byte pages from offset 0xFC00 end at 66560, past the
    // 65536-byte segment; and 4096 slots need a header of 14 + 65536 bytes. The segment 0x3000 was
    // never reserved, so nothing may be written there.
    struct Case {
      uint16_t page_size, slot_count;
      FarPtr buffer;
    };
    for (const Case c :
         {Case{65535, 1, platform::MakeFar(0x3000, 0)}, Case{16, 0, platform::MakeFar(0x3000, 0)},
          Case{1024, 2, platform::MakeFar(0x3000, 0xFC00)},
          Case{2, 4096, platform::MakeFar(0x3000, 0)}}) {
      FarPtr esc = kNil;
      EXPECT_TRUE(p.escalier.OpenEscalier(esc, c.page_size, 2, c.buffer, c.slot_count))
          << c.page_size << " " << c.slot_count;
      EXPECT_TRUE(esc.IsNil());
    }
    EXPECT_EQ(heap().FreeBytes(), heap_free);
    EXPECT_EQ(XmsFree(), 65536u);
  });
}

// With no medium that has room the escalier says so on the console and
// fails; its header stays, without items.
TEST_F(EscalierTest, ReportsWhenNoMediumHasRoom) {
  // Neither kind of memory is present and the disk is limited to 4096 bytes, the size of the
  // request, so the swap file is refused as well.
  Start({.disk_limit = 4096});
  InProgram([&] {
    StoreProgram& p = Host();
    const FarPtr buffer = p.space.Reserve(1024);
    const uint32_t disk_free = p.dxmanager.DiskFree();
    ASSERT_GT(disk_free, 0u);
    ASSERT_LE(disk_free, 4096u);
    FarPtr esc = kNil;
    // Drops earlier console output, so that the comparison below sees the message of this opening
    // alone.
    TakeConsole();
    const bool failed = p.escalier.OpenEscalier(esc, 1024, 4, buffer, 1);
    const std::string console = TakeConsole();
    EXPECT_TRUE(failed);
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  " available disk space is %14u for request %14u byte\r\n", disk_free, 4096u);
    EXPECT_EQ(console, expected);
    // Unlike a refused size, this failure leaves a header behind. The caller still has to quit the
    // escalier after a failed opening, and may fetch from it meanwhile, getting 0.
    ASSERT_FALSE(esc.IsNil());
    EXPECT_EQ(Header(esc).kind, kNoStore);
    EXPECT_EQ(Header(esc).item_count, 0);
    EXPECT_EQ(p.escalier.FetchItem(esc, 1), 0);
    EXPECT_FALSE(p.escalier.QuitEscalier(esc));
  });
}

// The loop takes 16-byte blocks until the heap gives NIL, so the 30-byte header cannot be
// allocated. No extended memory may stay taken when that happens.
TEST_F(EscalierTest, HeapExhaustedFails) {
  Start({.media = {.xms_kb = 64}});
  InProgram([&] {
    StoreProgram& p = Host();
    for (FarPtr block = heap().Allocate(16); !block.IsNil(); block = heap().Allocate(16)) {
    }
    FarPtr esc = kNil;
    EXPECT_TRUE(p.escalier.OpenEscalier(esc, 16, 2, p.scratch, 1));
    EXPECT_TRUE(esc.IsNil());
    EXPECT_EQ(XmsFree(), 65536u);
  });
}

// What goes wrong behind the escalier's back, and the exit code it ends the
// program with (after its termination procedures).
struct FailureCase {
  const char* name;
  MachineSetup setup;
  // Opens an escalier, breaks its backing block, and provokes the transfer
  // or release that must fail.
  std::function<void(StoreProgram&, FarPtr&)> provoke;
  // The status the program must end with; it depends on both the medium and the operation that
  // failed.
  uint8_t exit_code;
};

// Releases the backing block through its manager while the header keeps the now dead handle. A
// failed ASSERT leaves this function only, and the caller would carry on.
void FreeBehindItsBack(StoreProgram& p, FarPtr esc) {
  const uint16_t handle = p.memory().At<EscalierSlot>(esc.Plus(14)).store_place.handle;
  switch (p.memory().At<Escalier>(esc).kind) {
    case kExtendedStore:
      ASSERT_FALSE(p.xmanager.Free(handle));
      break;
    case kExpandedStore:
      ASSERT_FALSE(p.exmanager.Free(handle));
      break;
    default:
      ASSERT_FALSE(p.dxmanager.CloseSwapFile(handle));
      break;
  }
}

// The fetch has to move a page through the dead handle, so it must end the program and not return.
void OpenBreakFetch(StoreProgram& p, FarPtr& esc) {
  ASSERT_FALSE(p.escalier.OpenEscalier(esc, 64, 4, p.scratch, 1));
  FreeBehindItsBack(p, esc);
  p.escalier.FetchItem(esc, 2);
}

void OpenBreakReopenLarger(StoreProgram& p, FarPtr& esc) {
  ASSERT_FALSE(p.escalier.OpenEscalier(esc, 64, 4, p.scratch, 1));
  FreeBehindItsBack(p, esc);
  // The new size, 2 × 16384 = 32768 bytes, is more than the first block can hold, even the 16 KiB
  // page granted in expanded memory. The re-open must therefore free the old block, and that
  // release is what fails.
  p.escalier.OpenEscalier(esc, 16384, 2, p.scratch, 1);
}

class EscalierFailureTest : public StoreFixture,
                            public ::testing::WithParamInterface<FailureCase> {};

// `terminated` shows that the termination procedures ran, and `returned` would be set only if the
// failing call came back to its caller. Both are declared outside Run, so they can be checked once
// the program has ended.
TEST_P(EscalierFailureTest, EndsTheProgramWithItsExitCode) {
  Start(GetParam().setup);
  bool terminated = false;
  bool returned = false;
  const uint16_t status = Run([&](StoreProgram& p) {
    p.termination.Add([&] { terminated = true; });
    FarPtr esc = kNil;
    GetParam().provoke(p, esc);
    returned = true;
  });
  EXPECT_EQ(status, GetParam().exit_code);
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(returned);
}

// Failed moves end with 142, 134 or 135 by medium, and failed releases with 137 or 136. A swap
// file that cannot be created shares 135 with a failed file move; that case names a TEMP directory
// that does not exist and provides no memory to use instead.
INSTANTIATE_TEST_SUITE_P(
    Failures, EscalierFailureTest,
    ::testing::Values(
        FailureCase{"ExtendedMove", {.media = {.xms_kb = 64}}, OpenBreakFetch, 142},
        FailureCase{"ExpandedMove", {.media = {.ems_kb = 64}}, OpenBreakFetch, 134},
        FailureCase{"SwapFileMove", {}, OpenBreakFetch, 135},
        FailureCase{
            "NoSwapFileCreated",
            {.environment = {"TEMP=C:\\NOSUCH"}},
            [](StoreProgram& p, FarPtr& esc) { p.escalier.OpenEscalier(esc, 64, 4, p.scratch, 1); },
            135},
        FailureCase{"ExtendedFreeOnReopen", {.media = {.xms_kb = 64}}, OpenBreakReopenLarger, 137},
        FailureCase{"ExpandedFreeOnReopen", {.media = {.ems_kb = 64}}, OpenBreakReopenLarger, 136}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::storage::testing
