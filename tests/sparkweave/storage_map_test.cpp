// Storage maps and byte streams.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace {

// Checks a u64-keyed map and a growable byte stream by driving their functions and looking
// directly at their counts, capacities and raw storage. The map keeps its values in insertion
// order and a separate, ascending list of keys, each paired with the index of its value, so the
// tests compare both orders after inserts and removals. A long random run repeats this against a
// plain model. The stream tests build text, read it back and force growth, with size counting the
// text's terminator. Both groups use one fixture through an alias, and the memory pool has to be
// set up before their first allocation.
class StorageMap : public ::testing::Test {
protected:
    // Runs before the first test of a suite. The alias makes Stream a second suite name on the
    // same class, so a run of both suites makes this call twice.
    static void SetUpTestSuite() { fyr_InitialiseMemory(64ull << 20); }
};
using Stream = StorageMap;

// id repeats the key, so a lookup that lands on the wrong value shows up at once.
struct record {
    u64 id;
    u32 value;
};

// Returns the keys in stored order without sorting them, so a comparison with an ascending list
// also proves the order.
std::vector<u64> keys_of(const fyr_storage_map *map) {
    std::vector<u64> out;
    for (u32 i = 0; i < map->keys.count; i++) out.push_back(fyr__vector_at<fyr_storage_map_pair>(&map->keys, i)->key);
    return out;
}

// ---------------------------------------------------------------------------
// Storage maps
// ---------------------------------------------------------------------------

TEST_F(StorageMap, InsertionOrderAndSortedKeys) {
    // A zeroed map is a valid empty map: lookups have to work before anything is allocated, and
    // the lower bound is then null rather than an end pointer.
    fyr_storage_map map = {};
    EXPECT_EQ(fyr__storage_map_get_index(&map, 10), FYR_INVALID_INDEX);
    EXPECT_EQ(fyr__storage_map_get<record>(&map, 10), nullptr);
    EXPECT_EQ(fyr__storage_map_lower_bound(&map, 10), nullptr);

    // Deliberately unsorted, so that insertion index and key position differ: 30 gets value index
    // 0 but ends up last among the keys.
    u64 keys[] = {30, 10, 20};
    for (u64 key : keys) {
        record *stored = fyr__storage_map_insert<record>(&map, key, record{key, (u32)key * 2});
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->id, key);
    }
    struct { u64 key; u32 index; } expected[] = {{30, 0}, {10, 1}, {20, 2}};
    for (auto &e : expected) {
        EXPECT_EQ(fyr__storage_map_get_index(&map, e.key), e.index);
        EXPECT_EQ(fyr__storage_map_at<record>(&map, e.index)->id, e.key);
        EXPECT_EQ(fyr__storage_map_get<record>(&map, e.key), fyr__storage_map_at<record>(&map, e.index));
    }
    EXPECT_EQ(keys_of(&map), (std::vector<u64>{10, 20, 30}));
    EXPECT_EQ(map.last_index, 2u);

    // Inserting a present key replaces its value in place.
    record *first = fyr__storage_map_at<record>(&map, 0);
    record *replaced = fyr__storage_map_insert<record>(&map, 20, record{20, 777});
    EXPECT_EQ(replaced, fyr__storage_map_at<record>(&map, 2));
    EXPECT_EQ(replaced->value, 777u);
    EXPECT_EQ(fyr__storage_map_size(&map), 3u);
    EXPECT_EQ(map.keys.count, 3u);
    // The address taken before the replacement is still right, so replacing did not move the value
    // storage.
    EXPECT_EQ(fyr__storage_map_at<record>(&map, 0), first);

    // Absent keys: -1 and null, never a read out of range; the lower bound of
    // keys below, between and above the stored ones.
    EXPECT_EQ(fyr__storage_map_get_index(&map, 15), FYR_INVALID_INDEX);
    EXPECT_EQ(fyr__storage_map_get<record>(&map, 15), nullptr);
    fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&map.keys);
    // position is an offset into the sorted pairs 10, 20, 30. Key 11 gives 1, the place of 20; 31
    // gives 3, one past the last pair, so a caller must check for the end before reading the
    // result.
    struct { u64 key; u32 position; } bounds[] = {{0, 0}, {10, 0}, {11, 1}, {30, 2}, {31, 3}, {~0ull, 3}};
    for (auto &b : bounds) EXPECT_EQ(fyr__storage_map_lower_bound(&map, b.key), pairs + b.position) << b.key;

    // Keys compare unsigned.
    fyr__storage_map_insert<record>(&map, 0x8000000000000000ull, record{1, 1});
    // In a signed comparison this key would be the smallest and come first.
    EXPECT_EQ(keys_of(&map).back(), 0x8000000000000000ull);
    fyr__storage_map_free(&map);
    EXPECT_EQ(map.values.count, 0u);
    EXPECT_EQ(map.keys.capacity, 0u);
    // A freed map answers lookups like an empty one.
    EXPECT_EQ(fyr__storage_map_get_index(&map, 10), FYR_INVALID_INDEX);
}

TEST_F(StorageMap, ByName) {
    fyr_storage_map map = {};
    u64 key = fyr__storage_map_insert_by_name<u32>(&map, "emitter_count", 5);
    // The returned key is the hash of the 13 characters without the terminator, with seed 0.
    EXPECT_EQ(key, XXH64("emitter_count", 13, 0));
    EXPECT_EQ(fyr__storage_map_get_index_by_name(&map, "emitter_count", 0), 0u);
    EXPECT_EQ(fyr__storage_map_get_index_by_name(&map, "emitter_count", 13), 0u);
    // An explicit length takes a prefix of a longer text.
    EXPECT_EQ(fyr__storage_map_get_index_by_name(&map, "emitter_count=12", 13), 0u);
    // Length 0 means the whole terminated text, here 16 characters, so the hash differs from that
    // of the 13-character prefix.
    EXPECT_EQ(fyr__storage_map_get_index_by_name(&map, "emitter_count=12", 0), FYR_INVALID_INDEX);
    EXPECT_EQ(*fyr__storage_map_get_by_name<u32>(&map, "emitter_count"), 5u);
    EXPECT_EQ(fyr__storage_map_get_by_name<u32>(&map, "emitter"), nullptr);
    fyr__storage_map_free(&map);
}

TEST_F(StorageMap, RemoveAndClear) {
    struct Case {
        u64 removed;
        std::vector<u64> ids;  // values left, in order
    } cases[] = {{30, {10, 20}}, {10, {30, 20}}, {20, {30, 10}}};
    // Removal closes the gap and keeps the order: without 30, value 10 moves from index 1 to 0 and
    // 20 from 2 to 1. Indices of later values taken before a removal are therefore stale, and the
    // pairs must be renumbered to match.
    for (auto &c : cases) {
        fyr_storage_map map = {};
        for (u64 key : {30, 10, 20}) fyr__storage_map_insert<record>(&map, key, record{key, 0});
        EXPECT_TRUE(fyr__storage_map_remove(&map, c.removed));
        EXPECT_FALSE(fyr__storage_map_remove(&map, c.removed));
        ASSERT_EQ(fyr__storage_map_size(&map), 2u);
        for (u32 i = 0; i < 2; i++) {
            EXPECT_EQ(fyr__storage_map_at<record>(&map, i)->id, c.ids[i]);
            EXPECT_EQ(fyr__storage_map_get_index(&map, c.ids[i]), i);
        }
        EXPECT_EQ(fyr__storage_map_get_index(&map, c.removed), FYR_INVALID_INDEX);
        fyr__storage_map_free(&map);
    }

    // Clearing calls back on every value (to free what the values own) and
    // keeps the storage.
    struct shape {
        u64 hash;
        fyr_stream bytes;
    };
    fyr_storage_map shapes = {};
    for (u64 hash = 1; hash <= 3; hash++) {
        shape s = {hash, {}};
        shape *stored = fyr__storage_map_insert<shape>(&shapes, hash, s);
        // The bytes go into the stored value, not the local s, so the map's entry is their only
        // owner and the callback frees them once.
        ASSERT_TRUE(fyr__stream_set(&stored->bytes, "png bytes"));
    }
    fyr__storage_map_clear<shape>(&shapes, [](shape *s) { fyr__stream_free(&s->bytes); });
    EXPECT_EQ(fyr__storage_map_size(&shapes), 0u);
    EXPECT_EQ(shapes.keys.count, 0u);
    EXPECT_NE(shapes.values.data, nullptr);
    for (u32 i = 0; i < 3; i++) {
        // The count is already 0, so the old entries are reached through the raw storage. Their
        // zeroed streams show that the callback worked on the stored values themselves.
        shape *s = (shape *)shapes.values.data + i;
        EXPECT_EQ(s->bytes.data, nullptr);
        EXPECT_EQ(s->bytes.size, 0u);
        EXPECT_EQ(s->bytes.capacity, 0u);
    }
    EXPECT_EQ(fyr__storage_map_get_index(&shapes, 2), FYR_INVALID_INDEX);
    fyr__storage_map_insert<shape>(&shapes, 9, shape{9, {}});
    EXPECT_EQ(fyr__storage_map_get_index(&shapes, 9), 0u);
    // This call takes no callback. The entry for 9 has an empty stream, so there are no bytes to
    // release first.
    fyr__storage_map_free(&shapes);
}

// Random inserts, replacements and removals against std::map plus a plain
// array of values in insertion order.
TEST_F(StorageMap, MatchesOrderedModel) {
    std::mt19937_64 random(11);
    fyr_storage_map map = {};
    std::vector<std::pair<u64, u64>> values;  // (key, value) in insertion order
    for (u32 step = 0; step < 3000; step++) {
        // Gives 400 possible keys, half of them with the top bit set, so 3000 steps hit present
        // keys often and cover the unsigned order too.
        u64 key = random() % 200 + (random() % 2 ? 0x8000000000000000ull : 0);
        auto found = std::find_if(values.begin(), values.end(), [&](auto &v) { return v.first == key; });
        if (random() % 4 == 0) {
            // The result is compared before the model erases its pair, because erasing invalidates
            // found.
            EXPECT_EQ(fyr__storage_map_remove(&map, key), found != values.end());
            if (found != values.end()) values.erase(found);
        } else {
            fyr__storage_map_insert<u64>(&map, key, step);
            // A replacement keeps its place in the insertion order; only a new key goes to the
            // end.
            if (found != values.end()) found->second = step;
            else values.push_back({key, step});
        }
    }
    ASSERT_EQ(fyr__storage_map_size(&map), values.size());
    std::map<u64, u32> sorted;
    for (u32 i = 0; i < values.size(); i++) {
        EXPECT_EQ(*fyr__storage_map_at<u64>(&map, i), values[i].second);
        EXPECT_EQ(fyr__storage_map_get_index(&map, values[i].first), i);
        // std::map orders these keys unsigned, so walking it yields the order expected of the key
        // list.
        sorted[values[i].first] = i;
    }
    std::vector<u64> expected_keys;
    for (auto &kv : sorted) expected_keys.push_back(kv.first);
    EXPECT_EQ(keys_of(&map), expected_keys);
    fyr__storage_map_free(&map);
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

std::string text_of(const fyr_stream *s) { return s->data ? std::string(s->data) : std::string(); }

TEST_F(Stream, TextBuilding) {
    fyr_stream s = {};
    ASSERT_TRUE(fyr__stream_set(&s, "abc"));
    // Three characters and the terminator.
    EXPECT_EQ(s.size, 4u);
    EXPECT_EQ(fyr__stream_appendf_count(&s, "%s", "de"), 2);
    EXPECT_EQ(text_of(&s), "abcde");
    // The append starts on the old terminator and writes a new one: 4 + 2 = 6, not 7.
    EXPECT_EQ(s.size, 6u);
    EXPECT_EQ(fyr__stream_appendf_count(&s, "%s", ""), -1);  // nothing to append
    EXPECT_EQ(s.size, 6u);
    fyr__stream_free(&s);

    fyr_stream zero = {};
    EXPECT_EQ(fyr__stream_appendf_count(&zero, "%s", "abc"), 3);
    EXPECT_EQ(zero.size, 4u);
    EXPECT_EQ(text_of(&zero), "abc");
    fyr__stream_free(&zero);

    fyr_stream lines = {};
    char *text = fyr__stream_appendf(&lines, "%s", "x");
    EXPECT_EQ(text, lines.data);
    EXPECT_EQ(text_of(&lines), "x\n");
    EXPECT_EQ(lines.size, 3u);
    fyr__stream_appendf(&lines, "key=%d", 12);
    fyr__stream_appendf(&lines, "%s", "");  // an empty line still gets its break
    EXPECT_EQ(text_of(&lines), "x\nkey=12\n\n");
    // Ten characters, three of them breaks, and the terminator.
    EXPECT_EQ(lines.size, 11u);

    // Long appends: the capacity always keeps a spare byte and the storage
    // stays zero beyond the text.
    std::string expected = text_of(&lines);
    for (int i = 0; i < 200; i++) {
        // Lengths run from 0 to 36. An empty piece at an even step, such as 74, is skipped because
        // the counting append would return -1; at an odd step, such as 37, it adds just a break.
        std::string piece(i % 37, (char)('a' + i % 26));
        if (i % 2) {
            fyr__stream_appendf(&lines, "%s", piece.c_str());
            expected += piece + "\n";
        } else if (!piece.empty()) {
            EXPECT_EQ(fyr__stream_appendf_count(&lines, "%s", piece.c_str()), (int)piece.size());
            expected += piece;
        }
        ASSERT_EQ(lines.size, expected.size() + 1);
        ASSERT_GT(lines.capacity, lines.size - 1);
        ASSERT_EQ((uintptr_t)lines.data % 16, 0u);
        // Starts at the terminator itself, which sits at size - 1.
        for (u64 b = lines.size - 1; b < lines.capacity; b++) ASSERT_EQ(lines.data[b], 0);
    }
    EXPECT_EQ(text_of(&lines), expected);

    // Appending the stream's own text while it has to grow.
    fyr_stream self = {};
    fyr__stream_set(&self, "abcdefgh");
    while (self.capacity > self.size + 8) fyr__stream_appendf_count(&self, "%s", "z");
    std::string before = text_of(&self);
    // The argument points into the buffer that is being extended, so its text must be read before
    // that buffer is overwritten or released. The loop above leaves at most 8 bytes beyond the
    // size, while the text has at least 8 characters.
    EXPECT_EQ(fyr__stream_appendf_count(&self, "%s", self.data), (int)before.size());
    EXPECT_EQ(text_of(&self), before + before);
    fyr__stream_free(&self);

    // set over a longer text leaves only the new text.
    fyr__stream_set(&lines, "short");
    EXPECT_EQ(lines.size, 6u);
    // Index 5 is the new terminator; 6 and 7 held the digits of "key=12" before, so they show that
    // the old tail was wiped.
    EXPECT_EQ(lines.data[6], 0);
    EXPECT_EQ(lines.data[7], 0);
    fyr__stream_free(&lines);
    EXPECT_EQ(lines.data, nullptr);
    EXPECT_EQ(lines.capacity, 0u);
}

TEST_F(Stream, ReadingBytesAndLines) {
    fyr_stream s = {};
    ASSERT_TRUE(fyr__stream_set(&s, "abc"));
    char buffer[8] = {};
    // Four bytes are stored, so a read of 5 is refused as a whole and the position stays put;
    // there are no partial reads.
    EXPECT_FALSE(fyr__stream_read(&s, buffer, 5));
    EXPECT_EQ(s.read_position, 0u);
    EXPECT_TRUE(fyr__stream_read(&s, buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_FALSE(fyr__stream_read(&s, buffer, 3));
    // The last two bytes are 'c' and the terminator, which is read like any other byte.
    EXPECT_TRUE(fyr__stream_read(&s, buffer, 2));
    EXPECT_EQ(s.read_position, 4u);
    EXPECT_FALSE(fyr__stream_read(&s, buffer, 1));
    // Position 4 plus this length wraps to 3, which a check of the sum against the size would
    // accept.
    EXPECT_FALSE(fyr__stream_read(&s, buffer, ~0ull));
    fyr__stream_free(&s);

    struct Case {
        const char *name;
        std::string bytes;  // copied as bytes: a text case carries its own terminator
        // A break ends a line but opens no new one at the end of the data, and a terminator is not
        // a line of its own.
        std::vector<std::string> lines;
    } cases[] = {
        {"bytes without a final break", std::string("ab\ncd"), {"ab", "cd"}},
        {"text with its terminator", std::string("ab\ncd\n\0", 7), {"ab", "cd"}},
        {"empty line in the middle", std::string("a\n\nb\0", 5), {"a", "", "b"}},
        {"carriage return stays", std::string("k=1\r\n"), {"k=1\r"}},
        {"only a terminator", std::string("\0", 1), {}},
        {"nothing", std::string(), {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_stream t = {};
        ASSERT_TRUE(fyr__stream_copy_data(&t, c.bytes.data(), c.bytes.size()));
        // A raw copy adds no terminator, so line reading has to stop at the size and cannot count
        // on a zero byte.
        EXPECT_EQ(t.capacity, c.bytes.size());
        std::vector<std::string> got;
        for (;;) {
            fyr_stream_line line = fyr__stream_read_line(&t);
            // Only a null start means the end; an empty line has length 0 but a real start.
            if (!line.start) {
                EXPECT_EQ(line.end, nullptr);
                EXPECT_EQ(line.length, 0u);
                break;
            }
            EXPECT_EQ(line.length, (u32)(line.end - line.start));
            got.push_back(std::string(line.start, line.length));
            // Keeps a reader that fails to advance from looping forever.
            ASSERT_LT(got.size(), 10u);
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(fyr__stream_read_line(&t).start, nullptr);
        fyr__stream_free(&t);
    }
}

TEST_F(Stream, CopiesHeapStreamsAndFailures) {
    fyr_stream *heap = fyr__create_stream();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->tag, 0x271F8u);
    EXPECT_EQ(heap->size, 0u);
    // Known to the shut-down's sweep while it lives.
    fyr_storage_map *registry = &fyr__get_global_store()->stream_registry;
    EXPECT_NE(fyr__storage_map_get_index(registry, (u64)(uintptr_t)heap), FYR_INVALID_INDEX);
    ASSERT_TRUE(fyr__stream_set(heap, "hello"));

    fyr_stream copy = {};
    ASSERT_TRUE(fyr__stream_copy(&copy, heap));
    EXPECT_EQ(text_of(&copy), "hello");
    EXPECT_EQ(copy.capacity, 6u);
    // The tag is not copied with the text: the copy is still an embedded stream, although its
    // source came from the heap.
    EXPECT_EQ(copy.tag, 0u);
    // Copying a part of its own bytes.
    ASSERT_TRUE(fyr__stream_copy_data(&copy, copy.data + 1, 5));
    EXPECT_EQ(text_of(&copy), "ello");
    ASSERT_TRUE(fyr__stream_copy(&copy, &copy));
    EXPECT_EQ(copy.size, 5u);

    // resize: grows (read position back to 0) or only sets the size.
    copy.read_position = 3;
    // 4 fits the present storage, so only the size changes and the read position survives.
    ASSERT_TRUE(fyr__stream_resize(&copy, 4));
    EXPECT_EQ(copy.read_position, 3u);
    ASSERT_TRUE(fyr__stream_resize(&copy, 64));
    EXPECT_EQ(copy.read_position, 0u);
    EXPECT_EQ(copy.size, 64u);
    EXPECT_EQ(copy.data[10], 0);
    EXPECT_EQ((uintptr_t)copy.data % 16, 0u);

    // A request the pool can never serve fails and changes nothing.
    char *data = copy.data;
    EXPECT_FALSE(fyr__stream_reserve(&copy, 5ull << 30));
    EXPECT_FALSE(fyr__stream_resize(&copy, 5ull << 30));
    // Both the block and the size are as before, so the stream stays usable after a failed
    // request.
    EXPECT_EQ(copy.data, data);
    EXPECT_EQ(copy.size, 64u);
    fyr__stream_free(&copy);

    fyr__free_stream(heap);
    // The stream is gone; its address serves only as a number to look up and is not read through.
    EXPECT_EQ(fyr__storage_map_get_index(registry, (u64)(uintptr_t)heap), FYR_INVALID_INDEX);
    fyr_stream embedded = {};
    fyr__free_stream(&embedded);  // no stream tag: left alone
    fyr__free_stream(nullptr);
}

}  // namespace
