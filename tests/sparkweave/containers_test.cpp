// Vectors, bucket arrays and fixed-size strings.
#include <gtest/gtest.h>

#include <cstdarg>
#include <random>
#include <string>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace {

// Suite that checks the containers against hand-worked results and, for bucket arrays, against a
// std::vector going through the same random steps. The containers take their storage from the
// memory set up once for the whole suite, so the tests share it and free what they build. A
// zero-filled vector is a valid empty one, while a bucket array must first be given its bucket
// size.
class Containers : public ::testing::Test {
protected:
    // Runs once before the first test: 64 << 20 is 67,108,864 bytes, small enough that the 8 GiB
    // requests further down must fail.
    static void SetUpTestSuite() { fyr_InitialiseMemory(64ull << 20); }
};

// Three words, so a test can tell when just the front of an element was overwritten after its
// storage was released.
struct wide {
    u64 a, b, c;  // 24 bytes, 8-aligned
};

// Needs a stricter alignment than ordinary elements, so the storage cannot be aligned by luck at
// each growth.
struct alignas(32) aligned32 {
    float v[8];
};

// Copies the elements out for comparison. An empty vector gives an empty range, even with null
// data.
std::vector<u32> values_of(const fyr_vector *v) {
    return std::vector<u32>(fyr__vector_data<u32>(v), fyr__vector_data<u32>(v) + v->count);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

TEST_F(Containers, VectorGrowsByHalfFromEight) {
    fyr_vector v = {};
    std::vector<u32> capacities;
    for (u32 i = 0; i < 28; i++) {
        u32 *slot = fyr__vector_push_back<u32>(&v, i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(*slot, i);
        // Notes a capacity only when it changes, so the list holds one entry per growth.
        if (capacities.empty() || capacities.back() != v.capacity) capacities.push_back(v.capacity);
    }
    // Each step adds half, rounded down: 8 + 4 = 12, 12 + 6 = 18, 18 + 9 = 27, 27 + 13 = 40. The
    // 28th push causes the last one.
    EXPECT_EQ(capacities, (std::vector<u32>{8, 12, 18, 27, 40}));
    std::vector<u32> expected(28);
    for (u32 i = 0; i < 28; i++) expected[i] = i;
    EXPECT_EQ(values_of(&v), expected);

    // The larger of one and a half times the capacity and the needed count wins, and an empty
    // vector starts with at least 8. From 1, half is 0, so the needed 2 decides. In the last row
    // one and a half times 0xF0000000 does not fit 32 bits, and the result stops at the largest
    // value.
    struct { u32 capacity, needed, grown; } rule[] = {
        {0, 1, 8}, {0, 20, 20}, {8, 9, 12}, {12, 13, 18}, {18, 19, 27}, {1, 2, 2}, {8, 100, 100},
        {0xF0000000u, 0xF0000001u, 0xFFFFFFFFu}};
    for (auto &r : rule)
        EXPECT_EQ(fyr__vector_grow_capacity(r.capacity, r.needed), r.grown) << r.capacity << " " << r.needed;
    // Freeing resets the vector to its empty state, so it can be filled again, as the next test
    // does.
    fyr__vector_free(&v);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.count, 0u);
    EXPECT_EQ(v.capacity, 0u);
}

TEST_F(Containers, VectorResizeInsertAndCopy) {
    fyr_vector v = {};
    ASSERT_TRUE(fyr__vector_resize<u32>(&v, 20));
    // Resizing an empty vector to 20 reserves exactly 20, since that is above the starting 8.
    // Shrinking below changes only the count.
    EXPECT_EQ(v.capacity, 20u);
    EXPECT_EQ(v.count, 20u);
    ASSERT_TRUE(fyr__vector_resize<u32>(&v, 5));
    EXPECT_EQ(v.capacity, 20u);
    EXPECT_EQ(v.count, 5u);
    fyr__vector_free(&v);

    // Insert at index 0 of a full vector of 8: grows to 12, shifts all.
    for (u32 i = 0; i < 8; i++) fyr__vector_push_back<u32>(&v, i + 1);
    // The position is given as an address in the old storage. Growth replaces that storage, so the
    // returned slot has to lie in the new one.
    u32 *slot = fyr__vector_insert<u32>(&v, fyr__vector_data<u32>(&v), 99);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, fyr__vector_data<u32>(&v));
    EXPECT_EQ(v.capacity, 12u);
    EXPECT_EQ(values_of(&v), (std::vector<u32>{99, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Middle and end positions; the end appends.
    fyr__vector_insert<u32>(&v, fyr__vector_at<u32>(&v, 2), 50);
    fyr__vector_insert<u32>(&v, fyr__vector_data<u32>(&v) + v.count, 77);
    EXPECT_EQ(values_of(&v), (std::vector<u32>{99, 1, 50, 2, 3, 4, 5, 6, 7, 8, 77}));
    fyr__vector_erase<u32>(&v, 0);
    EXPECT_EQ(values_of(&v), (std::vector<u32>{1, 50, 2, 3, 4, 5, 6, 7, 8, 77}));

    // Copy: replaces the contents; from an empty source keeps the storage.
    fyr_vector w = {};
    ASSERT_TRUE(fyr__vector_copy<u32>(&w, &v));
    EXPECT_EQ(values_of(&w), values_of(&v));
    EXPECT_NE(w.data, v.data);
    fyr_vector empty = {};
    void *storage = w.data;
    ASSERT_TRUE(fyr__vector_copy<u32>(&w, &empty));
    EXPECT_EQ(w.count, 0u);
    EXPECT_EQ(w.data, storage);
    // Copying a vector onto itself must keep its ten elements; clearing the destination first
    // would lose them.
    ASSERT_TRUE(fyr__vector_copy<u32>(&v, &v));
    EXPECT_EQ(v.count, 10u);
    fyr__vector_free(&v);
    fyr__vector_free(&w);
}

// Pushing or inserting an element taken from the same vector while it has to
// grow: the element is read before its old storage is released.
TEST_F(Containers, VectorElementFromItselfSurvivesGrowth) {
    fyr_vector v = {};
    for (u64 i = 0; i < 8; i++) fyr__vector_push_back<wide>(&v, wide{i, i * 10, i * 100});
    // Premise: the vector is full, so the next push has to grow while its argument still refers to
    // the old storage.
    ASSERT_EQ(v.count, v.capacity);
    // The first element: freed storage is reused for the pool's own links.
    wide *pushed = fyr__vector_push_back<wide>(&v, *fyr__vector_at<wide>(&v, 0));
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(v.capacity, 12u);
    EXPECT_EQ(pushed->a, 0u);
    EXPECT_EQ(pushed->b, 0u);
    EXPECT_EQ(pushed->c, 0u);
    *fyr__vector_at<wide>(&v, 0) = wide{1000, 2000, 3000};

    // Insert before the source element (which moves up) while growing.
    while (v.count < v.capacity) fyr__vector_push_back<wide>(&v, wide{50, 50, 50});
    wide *inserted = fyr__vector_insert_at<wide>(&v, 0, *fyr__vector_at<wide>(&v, 0));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(v.capacity, 18u);
    EXPECT_EQ(inserted->a, 1000u);
    EXPECT_EQ(inserted->b, 2000u);
    EXPECT_EQ(fyr__vector_at<wide>(&v, 1)->a, 1000u);
    EXPECT_EQ(fyr__vector_at<wide>(&v, 2)->a, 1u);
    // Without growth: before the source element (which moves up), and after it.
    wide *before = fyr__vector_insert_at<wide>(&v, 1, *fyr__vector_at<wide>(&v, 3));
    EXPECT_EQ(before->a, 2u);
    EXPECT_EQ(fyr__vector_at<wide>(&v, 4)->a, 2u);
    // Position 6 lies behind the source at 3, which holds 1 by now and does not move.
    wide *after = fyr__vector_insert_at<wide>(&v, 6, *fyr__vector_at<wide>(&v, 3));
    EXPECT_EQ(after->a, 1u);
    fyr__vector_free(&v);

    // Same through the untyped operations, on the in-place resize path.
    fyr_vector u;
    // Alignment 0 selects the path where the storage is resized in place.
    fyr__vector_init_untyped(&u, sizeof(wide), 0);
    for (u64 i = 0; i < 8; i++) {
        wide w = {i, i, i};
        fyr__vector_push_back_untyped(&u, &w);
    }
    *fyr__vector_at<wide>(&u, 0) = wide{7, 7, 7};
    wide *again = (wide *)fyr__vector_push_back_untyped(&u, fyr__vector_at_untyped(&u, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->a, 7u);
    EXPECT_EQ(again->b, 7u);
    // The neighbour of the pushed element keeps its contents across the resize.
    EXPECT_EQ(fyr__vector_at<wide>(&u, 1)->c, 1u);
    fyr__vector_free(&u);
}

TEST_F(Containers, VectorStorageAlignment) {
    fyr_vector typed = {};
    // Thirty pushes pass through every capacity from 8 to 40, so the alignment is checked after
    // each move of the storage.
    for (int i = 0; i < 30; i++) {
        ASSERT_NE(fyr__vector_push_back<aligned32>(&typed, aligned32{{(float)i}}), nullptr);
        ASSERT_EQ((uintptr_t)typed.data % 32, 0u);
    }
    EXPECT_EQ(fyr__vector_at<aligned32>(&typed, 29)->v[0], 29.0f);
    fyr__vector_free(&typed);

    fyr_vector field = {};
    // The vector's own field asks for more than the element type does: a u32 alone would need only
    // 4.
    field.alignment = 64;
    for (u32 i = 0; i < 30; i++) {
        fyr__vector_push_back<u32>(&field, i);
        ASSERT_EQ((uintptr_t)field.data % 64, 0u);
    }
    fyr__vector_free(&field);

    // Untyped vectors: aligned copy with an alignment, in-place resize without.
    for (u32 alignment : {16u, 0u}) {
        fyr_vector u;
        fyr__vector_init_untyped(&u, 48, alignment);
        // Three elements first, then 100: the second resize must grow and carry over the three
        // filled with 1, 2 and 3.
        ASSERT_TRUE(fyr__vector_resize_untyped(&u, 3));
        for (u32 i = 0; i < 3; i++) memset(fyr__vector_at_untyped(&u, i), (int)i + 1, 48);
        ASSERT_TRUE(fyr__vector_resize_untyped(&u, 100));
        EXPECT_GE(u.capacity, 100u);
        if (alignment) {
            EXPECT_EQ((uintptr_t)u.data % alignment, 0u);
        }
        // Byte 47 is the last of a 48-byte element, so a copy that ends short is noticed.
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(((u8 *)fyr__vector_at_untyped(&u, i))[47], i + 1);
        fyr_vector c = {};
        ASSERT_TRUE(fyr__vector_copy_untyped(&c, &u));
        // `c` was zero-filled, so its element size can only come from the source.
        EXPECT_EQ(c.element_size, 48u);
        EXPECT_EQ(c.count, 100u);
        // Only the first three elements are compared, because the test never wrote the others.
        EXPECT_EQ(memcmp(c.data, u.data, 3 * 48), 0);
        fyr__vector_free(&c);
        fyr__vector_free(&u);
    }
}

// Failed allocations are reported and leave the vector as it was.
TEST_F(Containers, VectorReportsFailedAllocation) {
    fyr_vector v = {};
    fyr__vector_push_back<u64>(&v, 7);
    // 0x40000000 elements of 8 bytes are 2^33 bytes. That does not fit 32 bits, where it would
    // wrap to 0 and look like a request that can be met.
    EXPECT_FALSE(fyr__vector_reserve<u64>(&v, 0x40000000u));  // 8 GiB
    EXPECT_FALSE(fyr__vector_resize<u64>(&v, 0x40000000u));
    EXPECT_EQ(v.count, 1u);
    EXPECT_EQ(v.capacity, 8u);
    EXPECT_EQ(*fyr__vector_at<u64>(&v, 0), 7u);
    fyr__vector_free(&v);

    fyr_vector untyped = {};  // element size 0: nothing to store
    u32 x = 1;
    EXPECT_EQ(fyr__vector_push_back_untyped(&untyped, &x), nullptr);
    EXPECT_FALSE(fyr__vector_resize_untyped(&untyped, 4));
    EXPECT_EQ(untyped.data, nullptr);
}

// ---------------------------------------------------------------------------
// Bucket arrays
// ---------------------------------------------------------------------------

std::vector<u32> bucket_values(const fyr_bucket_array *a) {
    // Reads through the indexed access, so the way from an index to its bucket is tested along
    // with the contents.
    std::vector<u32> out;
    for (u32 i = 0; i < a->count; i++) out.push_back(*fyr__bucket_array_at<u32>(a, i));
    return out;
}

// Reads each bucket's own element count, which shows how the elements are spread and which buckets
// are empty.
std::vector<u32> bucket_counts(const fyr_bucket_array *a) {
    std::vector<u32> out;
    for (u32 i = 0; i < a->buckets.count; i++) out.push_back(fyr__vector_data<fyr_bucket *>(&a->buckets)[i]->elements.count);
    return out;
}

// Fills an array with 0 to n - 1. Returning it copies the struct and not the buckets behind it, so
// the caller frees the array.
fyr_bucket_array filled(u32 per_bucket, u32 n) {
    fyr_bucket_array a;
    fyr__bucket_array_init(&a, per_bucket);
    for (u32 i = 0; i < n; i++) fyr__bucket_array_push_back<u32>(&a, i);
    return a;
}

TEST_F(Containers, BucketArrayCarriesAcrossBuckets) {
    // Inserting into a full bucket pushes its last element to the front of the next one. With 9
    // elements and index 0, 3 moves to the second bucket and 7 to the third: {100, 0, 1, 2}, {3,
    // 4, 5, 6}, {7, 8}. A bucket is added only when the last one is full as well.
    struct Case {
        const char *name;
        u32 initial;  // elements 0..initial-1, 4 per bucket
        u32 index;
        std::vector<u32> values;
        std::vector<u32> counts;
        u32 capacity;
    } cases[] = {
        {"into a bucket with room", 6, 5, {0, 1, 2, 3, 4, 100, 5}, {4, 3}, 8},
        {"full first bucket carries to the second's front", 5, 1, {0, 100, 1, 2, 3, 4}, {4, 2}, 8},
        {"full single bucket adds a bucket", 4, 2, {0, 1, 100, 2, 3}, {4, 1}, 8},
        {"chain through two full buckets", 9, 0, {100, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {4, 4, 2}, 12},
        {"every bucket full", 8, 6, {0, 1, 2, 3, 4, 5, 100, 6, 7}, {4, 4, 1}, 12},
        {"at the end appends", 4, 4, {0, 1, 2, 3, 100}, {4, 1}, 8},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_bucket_array a = filled(4, c.initial);
        u32 *slot = fyr__bucket_array_insert<u32>(&a, c.index, 100);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(*slot, 100u);
        // The returned slot must be the element's final place, also after other elements were
        // carried on.
        EXPECT_EQ(slot, fyr__bucket_array_at<u32>(&a, c.index));
        EXPECT_EQ(bucket_values(&a), c.values);
        EXPECT_EQ(bucket_counts(&a), c.counts);
        EXPECT_EQ(a.count, (u32)c.values.size());
        EXPECT_EQ(a.capacity, c.capacity);
        fyr__bucket_array_free(&a);
    }

    // The fifth push_back creates the second bucket.
    fyr_bucket_array a = filled(4, 4);
    EXPECT_EQ(a.capacity, 4u);
    u32 *first_bucket_element = fyr__bucket_array_at<u32>(&a, 0);
    fyr__bucket_array_push_back<u32>(&a, 4);
    EXPECT_EQ(a.capacity, 8u);
    EXPECT_EQ(a.buckets.count, 2u);
    EXPECT_EQ(fyr__bucket_array_at<u32>(&a, 0), first_bucket_element);  // appending never moves elements
    // Inserting an element of the array itself into a full bucket.
    fyr__bucket_array_insert<u32>(&a, 0, *fyr__bucket_array_at<u32>(&a, 3));
    EXPECT_EQ(bucket_values(&a), (std::vector<u32>{3, 0, 1, 2, 3, 4}));
    fyr__bucket_array_free(&a);
    EXPECT_EQ(a.buckets.data, nullptr);
    // Freeing releases the buckets but keeps the bucket size.
    EXPECT_EQ(a.bucket_capacity, 4u);
}

TEST_F(Containers, BucketArrayEraseAndTrim) {
    // The gap is closed with the front element of each following bucket. Erasing index 1 of 9
    // moves 4 into the first bucket and 8 into the second, and the emptied third one stays with
    // its capacity. When the last element of the array goes, the buckets are dropped and the
    // capacity is 0.
    struct Case {
        const char *name;
        u32 per_bucket, initial, erase;
        std::vector<u32> counts;
        u32 capacity;
    } cases[] = {
        {"from the first of two full buckets", 4, 8, 1, {4, 3}, 8},
        {"gap closed through three buckets", 4, 9, 1, {4, 4, 0}, 12},
        {"last bucket emptied stays", 4, 5, 4, {4, 0}, 8},
        {"from a bucket before an empty last one", 4, 5, 0, {4, 0}, 8},
        {"single element", 4, 1, 0, {}, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_bucket_array a = filled(c.per_bucket, c.initial);
        std::vector<u32> expected = bucket_values(&a);
        expected.erase(expected.begin() + c.erase);
        fyr__bucket_array_erase<u32>(&a, fyr__bucket_array_at<u32>(&a, c.erase));
        EXPECT_EQ(bucket_values(&a), expected);
        EXPECT_EQ(bucket_counts(&a), c.counts);
        EXPECT_EQ(a.capacity, c.capacity);
        fyr__bucket_array_free(&a);
    }

    // An address that is not in the array changes nothing.
    fyr_bucket_array a = filled(4, 6);
    // Has the same value as an element of the array, so the erase must go by address and not by
    // content.
    u32 outside = 3;
    fyr__bucket_array_erase<u32>(&a, &outside);
    EXPECT_EQ(a.count, 6u);

    // Trimming from 9 elements (8 per bucket) to 8 keeps an empty second
    // bucket; the next append lands there as element 8.
    fyr_bucket_array t = filled(8, 9);
    // Lowers only the total; the second bucket still counts one element until the trim brings the
    // buckets in line.
    t.count = 8;
    fyr__bucket_array_trim(&t);
    EXPECT_EQ(bucket_counts(&t), (std::vector<u32>{8, 0}));
    EXPECT_EQ(t.capacity, 16u);
    fyr__bucket_array_push_back<u32>(&t, 42);
    EXPECT_EQ(bucket_counts(&t), (std::vector<u32>{8, 1}));
    EXPECT_EQ(*fyr__bucket_array_at<u32>(&t, 8), 42u);
    fyr__bucket_array_clear(&t);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.capacity, 0u);
    EXPECT_EQ(t.buckets.count, 0u);
    // Clearing drops the buckets but keeps the bucket size, so the array takes elements again
    // without a new init.
    fyr__bucket_array_push_back<u32>(&t, 1);
    EXPECT_EQ(bucket_values(&t), (std::vector<u32>{1}));
    fyr__bucket_array_free(&t);
    fyr__bucket_array_free(&a);

    // A zero-filled array has no bucket size yet and refuses elements.
    fyr_bucket_array z = {};
    EXPECT_EQ(fyr__bucket_array_push_back<u32>(&z, 1), nullptr);
}

// Random pushes, inserts and erases against a plain array; the bucket
// invariants hold after every step.
TEST_F(Containers, BucketArrayMatchesPlainArray) {
    // A fixed seed gives the same steps on each run with the same library, so a reported step
    // number can be reproduced.
    std::mt19937 random(7);
    // With one element per bucket each shift crosses a bucket border; 3 covers a size that is no
    // power of two.
    for (u32 per_bucket : {1u, 3u, 8u}) {
        fyr_bucket_array a;
        fyr__bucket_array_init(&a, per_bucket);
        std::vector<u32> model;
        for (u32 step = 0; step < 600; step++) {
            u32 op = random() % 3;
            u32 value = step;
            // An empty array always gets a push, so the erase below has an element to pick.
            if (op == 0 || model.empty()) {
                fyr__bucket_array_push_back<u32>(&a, value);
                model.push_back(value);
            } else if (op == 1) {
                // The position may equal the size, which covers inserting at the end. The erase
                // has to stay below it.
                u32 at = random() % (model.size() + 1);
                fyr__bucket_array_insert<u32>(&a, at, value);
                model.insert(model.begin() + at, value);
            } else {
                u32 at = random() % model.size();
                fyr__bucket_array_erase<u32>(&a, fyr__bucket_array_at<u32>(&a, at));
                model.erase(model.begin() + at);
            }
            ASSERT_EQ(bucket_values(&a), model) << "step " << step;
            ASSERT_EQ(a.capacity, a.buckets.count * per_bucket);
            std::vector<u32> counts = bucket_counts(&a);
            // Every bucket but the last is full, so element i can only lie in bucket i /
            // per_bucket. Writing k + 1 < size keeps the unsigned bound right when there are no
            // buckets.
            for (size_t k = 0; k + 1 < counts.size(); k++) ASSERT_EQ(counts[k], per_bucket) << "step " << step;
        }
        fyr__bucket_array_free(&a);
    }
}

// ---------------------------------------------------------------------------
// Fixed strings
// ---------------------------------------------------------------------------

template <class S> void check_string_rules() {
    // The whole character array including the terminator, so at most N - 1 characters of text fit.
    constexpr u32 N = sizeof(S::data);
    S s;
    // Nonzero filler: the loop below would find any byte that init left untouched.
    memset(&s, 0x55, sizeof(s));
    fyr__str_init(&s, "abc");
    EXPECT_STREQ(s.data, "abc");
    // The length counts the terminator: three characters give 4.
    EXPECT_EQ(s.length, 4u);
    for (u32 i = 4; i < N; i++) ASSERT_EQ(s.data[i], 0) << i;  // init zero-fills
    // An append returns the characters added without the terminator, here 2, whereas setf below
    // returns the new length with it: 4 for "7-x".
    EXPECT_EQ(fyr__str_appendf(&s, "%s", "de"), 2);
    EXPECT_STREQ(s.data, "abcde");
    EXPECT_EQ(s.length, 6u);
    EXPECT_EQ(fyr__str_text_length(&s), 5u);

    fyr__str_set(&s, "");
    // Setting empty text leaves a length of 1 for the terminator, unlike setf with no characters,
    // which leaves 0.
    EXPECT_EQ(s.length, 1u);
    EXPECT_EQ(fyr__str_setf(&s, "%d-%s", 7, "x"), 4);
    EXPECT_STREQ(s.data, "7-x");
    EXPECT_EQ(fyr__str_setf(&s, "%s", ""), 0);  // no characters: empty, length 0
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.data[0], 0);

    S zero = {};
    // A zero-filled string has length 0, so there is no terminator to write over, and the result
    // must still be 4.
    EXPECT_EQ(fyr__str_appendf(&zero, "%s", "abc"), 3);
    EXPECT_EQ(zero.length, 4u);
    EXPECT_EQ(fyr__str_appendf(&zero, "%s", ""), 0);
    EXPECT_EQ(zero.length, 4u);

    // Text longer than the room is cut at N - 1 by every operation.
    std::string longer(N + 8, 'q');
    std::string kept(N - 1, 'q');
    fyr__str_init(&s, longer.c_str());
    EXPECT_EQ(s.data, kept);
    EXPECT_EQ(s.length, N);
    // A short text in between, so the cut text checked next cannot be left over from the init.
    fyr__str_set(&s, "x");
    fyr__str_set(&s, longer.c_str());
    EXPECT_EQ(s.data, kept);
    EXPECT_EQ(s.length, N);
    // The result is the stored length N, not the N + 8 characters that were offered.
    EXPECT_EQ(fyr__str_setf(&s, "%s", longer.c_str()), (int)N);
    EXPECT_EQ(s.data, kept);
    fyr__str_set(&s, "ab");
    // "ab" leaves room for N - 1 - 2 characters. For N = 32 that is 29, which makes 31 characters
    // and the terminator.
    EXPECT_EQ(fyr__str_appendf(&s, "%s", longer.c_str()), (int)N - 3);
    EXPECT_EQ(s.data, "ab" + std::string(N - 3, 'q'));
    EXPECT_EQ(s.length, N);
    EXPECT_EQ(fyr__str_appendf(&s, "%s", "more"), 0);  // already full
    EXPECT_EQ(s.length, N);
    EXPECT_EQ(s.data[N - 1], 0);
}

TEST_F(Containers, FixedStrings) {
    check_string_rules<fyr_str32>();
    check_string_rules<fyr_str64>();
    check_string_rules<fyr_str256>();
    check_string_rules<fyr_str512>();

    // Left uninitialised on purpose of the check: set must not depend on the former contents.
    fyr_str32 s;
    fyr__str_set(&s, "0123456789012345678901234567890123456789");  // 40 characters
    EXPECT_EQ(s.length, 32u);
    EXPECT_EQ(std::string(s.data), "0123456789012345678901234567890");
}

// Turns variable arguments into the va_list that fyr__vsnprintf takes.
int call_vsnprintf(char *buffer, size_t size, const char *format, ...) {
    va_list list;
    va_start(list, format);
    int result = fyr__vsnprintf(buffer, size, format, list);
    va_end(list);
    return result;
}

TEST_F(Containers, Vsnprintf) {
    // With a buffer the result is the number of characters stored, so size 4 gives 3 and "123",
    // where the standard vsnprintf would return 5. Only a null buffer with size 0 gives the full
    // length.
    struct Case {
        size_t size;  // 0 with a null buffer: measure
        int expected;
        const char *text;
    } cases[] = {
        {0, 5, nullptr}, {4, 3, "123"}, {6, 5, "12345"}, {16, 5, "12345"}, {1, 0, ""},
    };
    for (auto &c : cases) {
        char buffer[16];
        // The filler makes a missing terminator show up as extra characters in the comparison.
        memset(buffer, 'z', sizeof(buffer));
        int result = call_vsnprintf(c.text ? buffer : nullptr, c.size, "%d", 12345);
        EXPECT_EQ(result, c.expected) << c.size;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        }
    }
    char buffer[4] = {'z', 'z', 'z', 'z'};
    // Size 0 with a real buffer is not a request to measure: the result is 0, not the 1 character
    // that the text has.
    EXPECT_EQ(call_vsnprintf(buffer, 0, "%d", 1), 0);  // no room at all: nothing written
    EXPECT_EQ(buffer[0], 'z');
}

}  // namespace
