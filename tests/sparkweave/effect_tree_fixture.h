// Test fixtures over in-memory effect libraries (see effect_tree.h): a clean
// global library registry for every test, and a library of the test's own
// with the stages it makes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <sparkweave/sparkweave.h>

#include "effect_tree.h"

namespace fyr_test {

// A constant graph of the emitter; its cached largest life follows.
inline void set_constant(fyr_effect_descriptor *d, u32 type, f32 value) {
    set_nodes(graph_of(d, type), {{0.0f, value}});
    fyr__update_emitter_max_life(d);
}

// The stage's state of an emitter descriptor (null when it has none).
inline fyr_emitter_state *emitter_state_of(fyr_stage *s, fyr_effect_descriptor *d) {
    for (u32 i = 0; i < s->emitter_states.count; ++i)
        if (s->emitter_states.data[i].descriptor == d) return &s->emitter_states.data[i];
    return nullptr;
}

// Every test starts with no library registered, so that the global lookup
// table holds only what the test builds, and frees what it made.
class EffectTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        free_all_libraries();
    }
    void TearDown() override { free_all_libraries(); }

    static void free_all_libraries() {
        fyr_global_store *store = fyr__get_global_store();
        while (fyr__storage_map_size(&store->library_registry) > 0) {
            u32 last = fyr__storage_map_size(&store->library_registry) - 1;
            fyr_FreeLibrary(*fyr__storage_map_at<fyr_effect_library *>(&store->library_registry, last));
        }
    }
};

// An EffectTreeTest with a library of its own and the stages the test keeps;
// the stages are freed before the libraries.
class OwnLibraryTest : public EffectTreeTest {
  protected:
    void SetUp() override {
        EffectTreeTest::SetUp();
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override {
        free_stages();
        EffectTreeTest::TearDown();
    }

    // A stage made with `info` (null: the defaults), kept for the tear-down.
    fyr_stage *keep_stage(fyr_stage_info *info) {
        fyr_stage *s = fyr_CreateStage(info);
        EXPECT_NE(s, nullptr);
        if (s) stages.push_back(s);
        return s;
    }

    void free_stages() {
        for (fyr_stage *s : stages) fyr_FreeStage(s);
        stages.clear();
    }

    fyr_effect_library *library = nullptr;
    std::vector<fyr_stage *> stages;
};

}  // namespace fyr_test
