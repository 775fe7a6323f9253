// Helpers of the library text tests: packages built in memory from a
// "data.txt" and image entries, a shape loader that takes raw RGBA bytes,
// the library's text as a string, and the fixture libraries.
#pragma once

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

namespace fyr_test {

inline const std::string library_data = std::string(FYR_TEST_DATA_DIR) + "/library/";

inline std::string read_file(const std::string &path) {
    std::string bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
        fclose(file);
    }
    return bytes;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(fclose(file), 0);
}

inline void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

typedef std::vector<std::pair<std::string, std::string>> entry_list;

// The bytes of a package holding "data.txt" and the given entries, written
// with the given header version.
inline std::string package_bytes(const std::string &text, const entry_list &entries = {}, u32 version = 3) {
    fyr_package *package = fyr__create_package("");
    package->header.version = version;
    auto add = [&](const std::string &name, const std::string &bytes) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name.c_str());
        fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size());
        fyr__add_package_entry(package, &entry);
    };
    add("data.txt", text);
    for (const auto &[name, bytes] : entries) add(name, bytes);
    fyr_stream *image = fyr__save_package_to_memory(package);
    std::string out = image ? std::string(image->data, image->size) : std::string();
    fyr__free_stream(image);
    fyr_FreePackage(package);
    return out;
}

// A shape loader that takes the bytes as raw RGBA pixels when their count
// fits the record; the image object is a marker the test can recognise.
struct ShapeLog {
    u32 calls = 0;
    std::vector<std::string> names;
};
inline char shape_marker;
inline void raw_shape_loader(const char *name, fyr_image_record *record, const void *bytes, u32 count, void *user) {
    if (ShapeLog *log = (ShapeLog *)user) {
        ++log->calls;
        log->names.push_back(name);
    }
    if (fyr__is_raw_pixel_image(record, count)) record->image = &shape_marker;
}
inline void fill_shape_frame(void *image, fyr_shape_frame *frame, u32 index) {
    frame->uv[0] = (f32)index;
    frame->layer = 7;
}

inline std::string hash_text(const std::string &bytes) {
    return std::to_string((unsigned long long)XXH64(bytes.data(), bytes.size(), 0));
}

// The two images of the fixture library: 2 x 2 and 4 x 2 (4 frames) RGBA.
inline std::string fire_bytes() { return std::string(16, '\x11'); }
inline std::string smoke_bytes() { return std::string(32, '\x22'); }
inline entry_list fixture_images() { return {{"fire.png", fire_bytes()}, {"smoke.png", smoke_bytes()}}; }

// The hand-written fixture text with the image hashes filled in.
inline std::string basic_text() {
    std::string text = read_file(library_data + "basic/data.txt");
    replace_all(text, "@FIRE_HASH@", hash_text(fire_bytes()));
    replace_all(text, "@SMOKE_HASH@", hash_text(smoke_bytes()));
    return text;
}

inline fyr_effect_library *load_package(const std::string &bytes, ShapeLog *log = nullptr) {
    return fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), raw_shape_loader, fill_shape_frame, log);
}

// A library from text alone (no images).
inline fyr_effect_library *load_text(const std::string &text) {
    return load_package(package_bytes(text));
}

inline std::string stream_text(const fyr_stream *stream) {
    if (!stream->data || stream->size == 0) return std::string();
    u64 size = stream->size;
    while (size > 0 && stream->data[size - 1] == 0) --size;  // the terminator
    return std::string(stream->data, size);
}

inline std::string library_text(fyr_effect_library *library) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    fyr__write_library_text(library, &stream);
    std::string text = stream_text(&stream);
    fyr__stream_free(&stream);
    return text;
}

// Frees every library still registered (loads register theirs).
inline void free_libraries() {
    fyr_global_store *store = fyr__get_global_store();
    while (store && fyr__storage_map_size(&store->library_registry))
        fyr_FreeLibrary(*fyr__storage_map_at<fyr_effect_library *>(&store->library_registry, 0));
}

inline fyr_effect_descriptor *child(fyr_effect_descriptor *d, u32 i) {
    return i < d->children.count ? fyr__descriptor_at(&d->children, i) : nullptr;
}

inline fyr_graph *own_graph(fyr_effect_descriptor *d, u32 type) {
    fyr_graph_set *set = fyr__get_graph_set(d->library, d->graph_set_index);
    return fyr__get_set_graph(set, fyr__get_graph_set_index_of_type((u32)set->set_kind, type));
}

inline fyr_graph *transform_graph(fyr_effect_descriptor *d, u32 type) {
    fyr_graph_set *set = fyr__get_graph_set(d->library, d->transform_graph_set_index);
    return fyr__get_set_graph(set, fyr__get_graph_set_index_of_type(FYR_GRAPH_SET_TRANSFORM, type));
}

class LibraryTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        free_libraries();
    }
    void TearDown() override { free_libraries(); }
};

}  // namespace fyr_test
