// Renderer object tags, kind names and the growable array.
#include <gtest/gtest.h>

#include <cstring>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;

TEST(ObjectTags, Checks) {
    // The low 16 bits, 0x4E57, mark a renderer object and the bits above them hold the kind, here
    // 0x22.
    EXPECT_EQ(vorn__make_tag(VORN_KIND_VECTOR), 0x224E57u);
    EXPECT_EQ(vorn__make_tag(VORN_KIND_RESOURCE_STORE), 0x304E57u);
    struct Case {
        u32 word, kind;
        bool has_tag, is_object;
    } cases[] = {
        {0x224E57, VORN_KIND_VECTOR, true, true},
        {0x224E57, VORN_KIND_IMAGE, false, true},  // another kind
        {0x224E56, VORN_KIND_VECTOR, false, false},  // not the marker
        {0x0, VORN_KIND_IMAGE, false, false},        // a destroyed image
        {0x2D4E57, VORN_KIND_CONTEXT, true, true},   // a kind without a name still checks
        {0x1224E57, VORN_KIND_VECTOR, false, true},  // kind bits beyond 0x22
    };
    // Both checks read the tag from the first word at the pointer. The kind check compares the
    // whole word, the object check only the low 16 bits, so 0x1224E57 is an object but not a
    // vector.
    for (const Case &c : cases) {
        EXPECT_EQ(vorn__has_tag(&c.word, c.kind), c.has_tag) << std::hex << c.word;
        EXPECT_EQ(vorn__is_renderer_object(&c.word), c.is_object) << std::hex << c.word;
    }
    EXPECT_FALSE(vorn__has_tag(nullptr, VORN_KIND_IMAGE));
    EXPECT_FALSE(vorn__is_renderer_object(nullptr));
}

TEST(ObjectTags, KindNames) {
    struct Case {
        u32 kind_shifted;
        const char *name;
    } cases[] = {
        {0x010000, "image_view_array"}, {0x020000, "image"},    {0x050000, "sampler"},  {0x150000, "shader"},
        {0x220000, "vector"},           {0x270000, "mesh"},     {0x2A0000, "atlas_region"}, {0x2B0000, "image_view"},
        {0x060000, "UNKNOWN"},          {0x290000, "UNKNOWN"},  {0x2D0000, "UNKNOWN"},  {0x2E0000, "UNKNOWN"},
        {0x300000, "UNKNOWN"},          {0x320000, "UNKNOWN"},  {0x22, "UNKNOWN"},      {0x224E57, "vector"},
    };
    // The lookup ignores the low 16 bits, so a full tag such as 0x224E57 works as well as
    // 0x220000, while an unshifted 0x22 finds nothing. Kinds without a name give UNKNOWN, not
    // null.
    for (const Case &c : cases) EXPECT_STREQ(vorn__object_kind_name(c.kind_shifted), c.name) << std::hex << c.kind_shifted;
}

TEST(Vector, GrowsByHalfAndKeepsItsElements) {
    StandaloneAllocator s(256 * KiB, 256 * KiB);
    // A null pointer is a valid empty vector; the first push allocates the block.
    vorn_vector<u64> numbers = nullptr;
    EXPECT_EQ(vorn__vector_count(numbers), 0u);
    std::vector<u32> capacities;
    for (u64 i = 0; i < 100; ++i) {
        // Push takes the vector's address because growth may move the elements and change the
        // pointer.
        ASSERT_NE(vorn__vector_push_value(s.allocator, &numbers, i * 3), nullptr);
        if (capacities.empty() || capacities.back() != vorn__vector_capacity(numbers))
            capacities.push_back(vorn__vector_capacity(numbers));
    }
    // The first block holds 8, then each growth adds half, rounded down: 27 + 13 = 40. The last
    // step, 90 to 135, makes room for 100.
    EXPECT_EQ(capacities, (std::vector<u32>{8, 12, 18, 27, 40, 60, 90, 135}));
    EXPECT_EQ(vorn__vector_count(numbers), 100u);
    for (u64 i = 0; i < 100; ++i) ASSERT_EQ(numbers[i], i * 3);
    vorn_vector_header *header = vorn__vector_header(numbers);
    EXPECT_EQ(header->tag, 0x224E57u);
    EXPECT_EQ(header->id, 0u) << "an allocator without an owner gives id 0";
    u64 last = 0;
    EXPECT_EQ(vorn__vector_pop_value(numbers, &last), 1);
    // The last element pushed was 99 * 3.
    EXPECT_EQ(last, 297u);
    vorn__vector_release(s.allocator, &numbers);
    EXPECT_EQ(numbers, nullptr);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
}

TEST(Vector, IdsComeFromTheAllocatorsOwner) {
    StandaloneAllocator s(256 * KiB, 256 * KiB);
    std::atomic<u32> counter{0};
    s.allocator->vector_ids = &counter;
    vorn_vector<char> a = nullptr, b = nullptr;
    vorn__vector_push_value(s.allocator, &a, 'x');
    vorn__vector_push_value(s.allocator, &b, 'y');
    // With 21 elements this vector outgrows capacities 8, 12 and 18. The counter still reads 2
    // afterwards, so ids are drawn only when a vector is first allocated.
    for (int i = 0; i < 20; ++i) vorn__vector_push_value(s.allocator, &a, 'z');  // growth keeps the id
    EXPECT_EQ(vorn__vector_header(a)->id, 1u);
    EXPECT_EQ(vorn__vector_header(b)->id, 2u);
    EXPECT_EQ(counter.load(), 2u);
    vorn__vector_release(s.allocator, &a);
    vorn__vector_release(s.allocator, &b);
}

TEST(Vector, ExactCapacityAndFailure) {
    StandaloneAllocator s(64 * KiB, 64 * KiB, false);
    vorn_vector<char> text = nullptr;
    // The untyped call needs the element size, 1 for char, and sets exactly the capacity asked
    // for, without the minimum of 8 that pushing starts from.
    ASSERT_EQ(vorn__vector_set_capacity(s.allocator, (void **)&text, 1, 5), 1);
    EXPECT_EQ(vorn__vector_capacity(text), 5u);
    memcpy(text, "abcd", 5);
    // memcpy bypasses push, so the count is set by hand; the shrink below relies on it.
    vorn__vector_header(text)->count = 5;
    // The argument is the total number of elements to hold, not an extra amount: 5 + 3 would not
    // have fitted in 5.
    ASSERT_EQ(vorn__vector_reserve_for(s.allocator, &text, 3u), 1);
    EXPECT_EQ(vorn__vector_capacity(text), 5u) << "enough room: unchanged";
    // Shrinking below the count drops the elements at the end.
    ASSERT_EQ(vorn__vector_set_capacity(s.allocator, (void **)&text, 1, 3), 1);
    EXPECT_EQ(vorn__vector_count(text), 3u);
    EXPECT_EQ(memcmp(text, "abc", 3), 0);

    // An allocator that cannot grow refuses a capacity beyond its pool: the
    // array stays as it was.
    char *before = text;
    EXPECT_EQ(vorn__vector_set_capacity(s.allocator, (void **)&text, 1, 1u << 20), 0);
    EXPECT_EQ(text, before);
    EXPECT_EQ(vorn__vector_capacity(text), 3u);
    EXPECT_EQ(memcmp(text, "abc", 3), 0);
    // Eight bytes times this count is about 32 GiB and would wrap in 32 bits, so the size has to
    // be worked out in a wider type.
    EXPECT_EQ(vorn__vector_set_capacity(s.allocator, (void **)&text, 8, 0xFFFFFFFFu), 0) << "beyond 4 GiB";

    vorn_vector<u64> many = nullptr;
    u32 pushed = 0;
    while (vorn__vector_push_value<u64>(s.allocator, &many, pushed)) ++pushed;
    EXPECT_GT(pushed, 100u);
    // The push that failed returned null and left the count and the earlier elements intact.
    EXPECT_EQ(vorn__vector_count(many), pushed);
    for (u32 i = 0; i < pushed; ++i) ASSERT_EQ(many[i], i);
    EXPECT_EQ(host_memory_checker::check(s.allocator), "");
    // Capacity 0 frees the block and resets the pointer to null, just as a release does.
    ASSERT_EQ(vorn__vector_set_capacity(s.allocator, (void **)&text, 1, 0), 1);
    EXPECT_EQ(text, nullptr);
    vorn__vector_release(s.allocator, &many);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
}

}  // namespace
