// Helpers of the library text tests: a shape loader that takes raw RGBA
// bytes, the fixture libraries and their images, loading from text, and the
// tree and graph accessors (packages and written texts: library_text.h).
#pragma once

#include <xxhash.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

#include "library_text.h"
#include "test_files.h"

namespace fyr_test {

inline const std::string library_data = std::string(FYR_TEST_DATA_DIR) + "/library/";

inline void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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
