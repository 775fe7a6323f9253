// Queue families grouped by capability, the feature and flag-text rules of
// the logical device, and the hand-out of shared queues: all without a GPU,
// on families and queues made by hand.
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/vorn.h>

#include "host_memory_checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds queue families from hand-written flags and counts and checks how queues are grouped,
// handed out and given back. A Lists object registers each shape and gives every accepted family a
// queue array; the tests then take queues by capability mask or from a family, and watch the
// counters free, next and in_use move and return. Its destructor takes everything down again and
// checks that the allocator holds no block. The last two tests need none of this: they run tables
// of bit masks through pure functions.
struct FamilyShape {
    u32 flags;
    u32 queue_count;
};

// Queue lists over a test allocator; every family with a record gets its
// queue array, as the logical device makes it (without Vulkan objects).
class Lists {
  public:
    // Preparing comes first because it fixes how many family indices can be registered. The checks
    // are EXPECT because gtest's fatal assertions cannot be used in a constructor.
    explicit Lists(const std::vector<FamilyShape> &families) : memory_(1 << 20, 1 << 20) {
        EXPECT_EQ(vorn__prepare_queue_lists(&lists, allocator(), (u32)families.size()), 1);
        for (u32 i = 0; i < families.size(); ++i) {
            vorn_queue_family *family = vorn__register_queue_family(&lists, allocator(), i, families[i].flags,
                                                                    families[i].queue_count);
            if (!family) continue;  // no graphics, compute or transfer
            EXPECT_EQ(vorn__make_queue_array(family, allocator(), nullptr), 1);
        }
    }
    ~Lists() {
        // Slots of families that were not registered stay null, so each entry is tested. The queue
        // arrays go first, while the family records that lead to them can still be reached through
        // the lists.
        for (u32 i = 0; i < vorn__vector_count(lists.families); ++i)
            if (lists.families[i]) vorn__free_queue_array(lists.families[i], allocator());
        vorn__free_queue_lists(&lists, allocator());
        EXPECT_EQ(vorn__memory_census(allocator()).used_blocks, 0u) << "records left behind";
    }
    vorn_allocator *allocator() { return memory_.allocator; }

    // Family indices of the list the table gives for a mask (empty: none).
    std::vector<u32> families_for(u32 mask) const {
        // The order of the list is kept, so a comparison checks which family is tried first as
        // well as membership.
        std::vector<u32> out;
        vorn_queue_list *list = lists.by_mask[mask];
        if (!list) return out;
        for (u32 i = 0; i < vorn__vector_count(list->families); ++i) out.push_back(list->families[i]->family_index);
        return out;
    }
    u32 record_count() const {
        u32 count = 0;
        for (u32 i = 0; i < vorn__vector_count(lists.families); ++i) count += lists.families[i] != nullptr;
        return count;
    }

    vorn_queue_lists lists{};

  private:
    // Declared after the lists and therefore destroyed before them, so the destructor body must
    // have given every block back by then.
    StandaloneAllocator memory_;
};

// The first three bits form a mask from 1 to 7 that indexes by_mask directly; SPARSE lies outside
// that range.
const u32 G = 1, C = 2, T = 4, SPARSE = 8;

struct MappingCase {
    const char *name;
    std::vector<FamilyShape> families;
    u32 records;
    u32 lists;
    std::vector<u32> by_mask[8];  // family indices of the list each mask leads to
};

// Several masks can lead to one list: in the first case masks 1 and 7 share {0, 1} and masks 2, 4
// and 6 share {2}, which makes two lists. The transfer-only family follows family 0 there, where
// it is registered before the compute and transfer family, but joins that family in the second
// case, where it comes later.
TEST(QueueLists, FamiliesJoinListsByCapability) {
    const MappingCase cases[] = {
        {"16 all, 2 transfer, 8 compute+transfer",
         {{G | C | T, 16}, {T, 2}, {C | T, 8}},
         3,
         2,
         {{}, {0, 1}, {2}, {}, {2}, {}, {2}, {0, 1}}},
        {"1 all, 4 compute+transfer, 2 transfer",
         {{G | C | T | SPARSE, 1}, {C | T, 4}, {T, 2}},
         3,
         2,
         {{}, {0}, {1, 2}, {}, {1, 2}, {}, {1, 2}, {0}}},
        {"sparse-only family has no record",
         {{G | C | T, 1}, {SPARSE, 1}},
         1,
         1,
         {{}, {0}, {0}, {}, {0}, {}, {}, {0}}},
    };
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Lists lists(c.families);
        EXPECT_EQ(lists.record_count(), c.records);
        EXPECT_EQ(vorn__vector_count(lists.lists.lists), c.lists);
        // Mask 0 asks for nothing, so the first entry of each row is only a placeholder.
        for (u32 mask = 1; mask < 8; ++mask) EXPECT_EQ(lists.families_for(mask), c.by_mask[mask]) << "mask " << mask;
        for (u32 i = 0; i < c.families.size(); ++i) {
            // The array is indexed by family index and keeps null gaps, so a skipped family does
            // not shift those after it.
            vorn_queue_family *family = lists.lists.families[i];
            if (!family) continue;
            EXPECT_EQ(family->family_index, i);
            // Only the three low bits are kept: flags 15, with sparse binding, become capabilities
            // 7.
            EXPECT_EQ(family->capabilities, c.families[i].flags & 7u);
            // The counter is signed because sharing takes it below zero.
            EXPECT_EQ(family->free.load(), (i32)c.families[i].queue_count);
            EXPECT_EQ(family->next.load(), 0);
        }
    }
}

// A refused registration must also leave no record behind, which the destructor's census checks.
TEST(QueueLists, RejectsFamiliesOutsideTheList) {
    Lists lists({{G, 1}});
    EXPECT_EQ(vorn__register_queue_family(&lists.lists, lists.allocator(), 1, G, 1), nullptr);
    // Index 0 is within the list, but the flags hold none of the three capabilities.
    EXPECT_EQ(vorn__register_queue_family(&lists.lists, lists.allocator(), 0, SPARSE, 1), nullptr);
    // Masks 0 and 8 lie on either side of the valid range 1 to 7; C is a valid mask that no family
    // here serves.
    EXPECT_EQ(vorn__acquire_queue_from_lists(&lists.lists, 0), nullptr);
    EXPECT_EQ(vorn__acquire_queue_from_lists(&lists.lists, 8), nullptr);
    EXPECT_EQ(vorn__acquire_queue_from_lists(&lists.lists, C), nullptr);
}

TEST(QueueLists, TransferTriesComputeTransferFamilyFirst) {
    // Mask T leads to families 1 and 2, six queues in all, so the seventh taking has to share.
    // Family 0 is not used even then.
    Lists lists({{G | C | T, 1}, {C | T, 4}, {T, 2}});
    std::vector<vorn_queue *> held;
    std::vector<u32> families;
    for (int i = 0; i < 7; ++i) {
        held.push_back(vorn__acquire_queue_from_lists(&lists.lists, T));
        ASSERT_NE(held.back(), nullptr);
        families.push_back(held.back()->family_index);
    }
    // Four free queues of family 1, two of family 2, then family 1 is shared.
    EXPECT_EQ(families, (std::vector<u32>{1, 1, 1, 1, 2, 2, 1}));
    for (vorn_queue *&queue : held) vorn__release_queue(&queue);
    // Five takings brought this counter from 4 to -1, and five releases bring it back to 4.
    EXPECT_EQ(lists.lists.families[1]->free.load(), 4);
    EXPECT_EQ(lists.lists.families[2]->free.load(), 2);
}

TEST(QueueLists, FourQueuesGoRoundAndGivenBackQueueComesNext) {
    Lists lists({{G, 4}});
    vorn_queue *held[4];
    for (u32 i = 0; i < 4; ++i) {
        held[i] = vorn__acquire_queue_from_lists(&lists.lists, G);
        ASSERT_NE(held[i], nullptr);
        EXPECT_EQ(held[i]->index, i);
        EXPECT_EQ(held[i]->in_use.load(), 1u);
    }
    vorn__release_queue(&held[2]);
    EXPECT_EQ(held[2], nullptr);
    // Queues 0, 1 and 3 are still held, so 2 is the only free one.
    held[2] = vorn__acquire_queue_from_lists(&lists.lists, G);
    ASSERT_NE(held[2], nullptr);
    EXPECT_EQ(held[2]->index, 2u);
    for (vorn_queue *&queue : held) vorn__release_queue(&queue);
    vorn__release_queue(&held[0]);  // a cleared holder gives nothing back
    // If the extra release above had counted, this would be 5.
    EXPECT_EQ(lists.lists.families[0]->free.load(), 4);
}

// Giving back moves the rotating position back; the next takings must still
// pass over queues that are held while a free one is left.
TEST(QueueLists, HeldQueueIsNotHandedOutWhileAnotherIsFree) {
    Lists lists({{G, 4}});
    vorn_queue *a = vorn__acquire_queue_from_lists(&lists.lists, G);
    vorn_queue *b = vorn__acquire_queue_from_lists(&lists.lists, G);
    vorn_queue *c = vorn__acquire_queue_from_lists(&lists.lists, G);
    vorn__release_queue(&a);
    // Queues 1 and 2 are held here, and 0 and 3 are free. The next two takings must use up both
    // free ones before any queue is shared.
    vorn_queue *d = vorn__acquire_queue_from_lists(&lists.lists, G);
    vorn_queue *e = vorn__acquire_queue_from_lists(&lists.lists, G);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(d->index, 0u);
    EXPECT_EQ(e->index, 3u);
    for (vorn_queue *queue : {b, c, d, e}) EXPECT_EQ(queue->in_use.load(), 1u) << "queue " << queue->index;
    for (vorn_queue **holder : {&b, &c, &d, &e}) vorn__release_queue(holder);
    EXPECT_EQ(lists.lists.families[0]->free.load(), 4);
}

TEST(QueueLists, OneQueueIsSharedByTwoHolders) {
    Lists lists({{G | C | T, 1}});
    vorn_queue_family *family = lists.lists.families[0];
    vorn_queue *first = vorn__acquire_queue_from_lists(&lists.lists, G);
    // Taking from the family itself moves the same counters as taking by mask: free goes 1, 0, -1
    // while in_use goes 0, 1, 2.
    vorn_queue *second = vorn__acquire_family_queue(family);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->in_use.load(), 2u);
    EXPECT_EQ(family->free.load(), -1);
    vorn__release_queue(&first);
    vorn__release_queue(&second);
    // Both holders were cleared by the releases, so the queue is read through the family.
    EXPECT_EQ(family->queues[0].in_use.load(), 0u);
    EXPECT_EQ(family->free.load(), 1);
    EXPECT_EQ(family->next.load(), 0);
}

// In every row the enabled set is supported & (requested | 0xFF), and the warning is the requested
// bits above 0xFF that the GPU lacks. For 0x900 against 0xEFF that gives 0x8FF enabled and 0x100
// warned.
TEST(LogicalDeviceRules, EnabledFeatures) {
    struct Case {
        u32 requested, supported, enabled, warning;
    } cases[] = {
        {0x900, 0xEFF, 0x8FF, 0x100},  // no tessellation: fragment stores on, tessellation warned and off
        {0x000, 0xFFF, 0x0FF, 0x000},  // opt-in features only when asked for
        {0xF00, 0x0FF, 0x0FF, 0xF00},
        {0x0FF, 0x007, 0x007, 0x000},  // the first eight follow the GPU, asked or not
        {0x400, 0x4A0, 0x4A0, 0x000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "requested 0x" << c.requested << " supported 0x" << c.supported);
        EXPECT_EQ(vorn__enabled_features(c.requested, c.supported), c.enabled);
        EXPECT_EQ(vorn__unsupported_opt_in_features(c.requested, c.supported), c.warning);
    }
}

TEST(LogicalDeviceRules, QueueFlagText) {
    struct Case {
        u32 flags;
        u32 capacity;
        const char *text;
    } cases[] = {
        {0xF, 256, "GRAPHICS, COMPUTE, TRANSFER, SPARSE BINDING"},
        {0x0, 256, "NONE"},
        {0x80, 256, "Unknown Queue Flag"},
        {0x1 | 0x100, 256, "GRAPHICS, OPTICAL_FLOW"},
        {0x10 | 0x20 | 0x40 | 0x200, 256, "PROTECTED, VIDEO_DECODE, VIDEO_ENCODE, Unknown Queue Flag"},
        {0x80000000u, 256, "Unknown Queue Flag"},
        {0xF, 12, "GRAPHICS, C"},  // cut to the room given, always terminated
    };
    for (const Case &c : cases) {
        char text[256];
        // The filler makes a missing terminator show up as extra characters. With capacity 12 the
        // text keeps 11 characters and the last byte is the terminator.
        memset(text, 'x', sizeof text);
        vorn__queue_flag_text(c.flags, text, c.capacity);
        EXPECT_STREQ(text, c.text) << "flags 0x" << std::hex << c.flags;
    }
}

}  // namespace
