// Spawning on the worker pool: the same seed gives the same particles, byte
// for byte, whether the stage updates inline without jobs or on its update
// thread with three workers; Other Emitter entries that share a source and
// ordered effects (depth lists filled by the spawn jobs) included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

using fyr_test::emitter_state_of;
using fyr_test::set_constant;

// Shared setup for both tests. Descriptors go into effects first, then make_stage adds that list
// to a stage, so a descriptor pushed after make_stage is not on that stage. Two stages built this
// way start alike, and the static helpers flatten their results to bytes so that one comparison
// covers every array.
class SpawnThreadsTest : public fyr_test::OwnLibraryTest {
  protected:
    void SetUp() override {
        // The library is initialised here just when no worker has started yet, so a later test in
        // the same process reuses the running pool instead of initialising twice.
        if (fyr__started_worker_count() == 0) fyr_InitialiseLibrary(4, 64ull << 20);
        // Both tests use icosphere emitters, so the shared icosphere data is built before a stage
        // can spawn from it.
        if (!fyr__icospheres_built()) fyr__make_icospheres();
        OwnLibraryTest::SetUp();
    }

    // The nonzero variation settings let random draws affect life, velocity and width, so a
    // different draw order shows up in the compared bytes. Callers pass an amount of 0 when the
    // particle count comes from elsewhere: spawn_amount for the bursts, or a hand-filled work
    // entry in the second test.
    fyr_effect_descriptor *emitter(fyr_effect_descriptor *effect, const char *name, u32 type, f32 amount) {
        fyr_effect_descriptor *d = fyr_test::add_enabled_emitter(effect, name, type);
        set_constant(d, FYR_GRAPH_BASE_AMOUNT, amount);
        set_constant(d, FYR_GRAPH_BASE_LIFE, 400.0f);
        set_constant(d, FYR_GRAPH_VARIATION_LIFE, 300.0f);
        set_constant(d, FYR_GRAPH_BASE_VELOCITY, 2.0f);
        set_constant(d, FYR_GRAPH_VARIATION_VELOCITY, 1.0f);
        set_constant(d, FYR_GRAPH_PROPERTY_EMISSION_RANGE, 0.7f);
        set_constant(d, FYR_GRAPH_PROPERTY_SPLATTER, 0.2f);
        set_constant(d, FYR_GRAPH_VARIATION_WIDTH, 0.3f);
        return d;
    }

    // Two effects: one of every shape (with an Other Emitter pair), and one
    // drawn in depth order.
    void build() {
        fyr_effect_descriptor *shapes = fyr__add_effect(library, "Shapes");
        emitter(shapes, "Point", EmissionType_Point, 300.0f);
        fyr_effect_descriptor *area = emitter(shapes, "Area", EmissionType_Area, 200.0f);
        area->option_flags |= FYR_OPTION_SPAWN_ON_GRID | FYR_OPTION_GRID_SPAWN_RANDOM;
        fyr__get_emitter_settings(area)->emission_direction = FYR_EMISSION_DIRECTION_BOTH_WAYS;
        fyr_effect_descriptor *ellipse = emitter(shapes, "Ellipse", EmissionType_Ellipse, 200.0f);
        ellipse->option_flags |= FYR_OPTION_FILL_AREA;
        fyr__get_emitter_settings(ellipse)->emission_direction = FYR_EMISSION_DIRECTION_SURFACE;
        emitter(shapes, "Cylinder", EmissionType_Cylinder, 150.0f);
        fyr_effect_descriptor *sphere = emitter(shapes, "Sphere", EmissionType_Icosphere, 150.0f);
        fyr__get_emitter_properties(sphere)->grid_rows = 2.0f;
        fyr_effect_descriptor *line = emitter(shapes, "Line", EmissionType_Line, 120.0f);
        line->option_flags |= FYR_OPTION_SPAWN_ON_GRID;
        fyr__get_emitter_properties(line)->grid_columns = 7.0f;
        fyr_effect_descriptor *path = emitter(shapes, "Path", EmissionType_Path, 250.0f);
        // Creates the path if the emitter has none, so the pointer fetched on the next line can be
        // written through.
        fyr__get_or_add_emitter_path(path);
        fyr_emitter_path *p = fyr__get_emitter_path(path);
        p->path_rotation_range = 1.5f;
        p->maximum_active_paths = 3;
        p->path_rotation_stagger = 40.0f;
        // Runs after the path fields above are set, so the flags are worked out from the final
        // values.
        fyr__update_emitter_runtime_flags(path);
        fyr__get_emitter_settings(path)->emission_direction = FYR_EMISSION_DIRECTION_PATH_GRADIENT;

        fyr_effect_descriptor *source = emitter(shapes, "Source", EmissionType_Point, 60.0f);
        // The index is rebuilt once the source exists and before its path_hash is read as the
        // pairing key below. Keep this order when adding more paired emitters.
        fyr__rebuild_library_index(library);
        fyr_effect_descriptor *follow = emitter(shapes, "Follow", EmissionType_OtherEmitter, 5.0f);
        follow->property_flags |= FYR_PROPERTY_USE_SPAWN_RATIO;
        fyr__get_emitter_properties(follow)->paired_emitter_hash = source->path_hash;
        // Two single-shot emitters with no steady amount: their particles come from spawn_amount,
        // 2 each. Together with Follow they make three emitters paired with the same source, which
        // is the sharing case the test has to cover.
        for (const char *name : {"BurstA", "BurstB"}) {
            fyr_effect_descriptor *burst = emitter(shapes, name, EmissionType_OtherEmitter, 0.0f);
            burst->option_flags |= FYR_OPTION_SINGLE;
            fyr__get_emitter_properties(burst)->spawn_amount = 2;
            fyr__get_emitter_properties(burst)->paired_emitter_hash = source->path_hash;
        }
        // Called after the last paired_emitter_hash is written, as it works from the pairings
        // present in the effect at that moment.
        fyr__mark_paired_emitters(shapes);
        effects.push_back(shapes);

        fyr_effect_descriptor *ordered = fyr__add_effect(library, "Ordered");
        // Depth ordering is what gives depth_lists something to compare. The second emitter goes
        // on layer 1 while the first keeps its default layer, so the effect is not limited to one
        // layer's ordering.
        ordered->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
        emitter(ordered, "Sorted", EmissionType_Ellipse, 400.0f);
        fyr_effect_descriptor *aged = emitter(ordered, "Layered", EmissionType_Area, 300.0f);
        fyr__get_emitter_properties(aged)->layer = 1;
        effects.push_back(ordered);
    }

    // The two kinds of stage differ in the single-threaded flag alone. Seed, camera, limits and
    // the order in which effects are added are the same, so a difference in the results can be put
    // down to how the work was run.
    fyr_stage *make_stage(bool single_threaded) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 64;
        fyr_stage *s = keep_stage(&info);
        if (!s) return nullptr;
        if (single_threaded) s->flags |= FYR_STAGE_SINGLE_THREADED;
        fyr_SetStageSeed(s, 4242);
        // A fixed camera keeps the depth ordering comparable, since depth is measured from the
        // viewpoint.
        fyr_SetStageCamera(s, {0, 0, 0}, {3.0f, 2.0f, -6.0f});
        // A negative return means the effect was not added. Without this check, two stages lacking
        // the same effect would still compare equal.
        for (fyr_effect_descriptor *e : effects) EXPECT_GE(fyr_AddEffectToStage(s, e), 0);
        return s;
    }

    // Every live particle of every emitter, array by array, in ring order.
    static std::vector<u8> particles(fyr_stage *s) {
        std::vector<u8> out;
        for (u32 i = 0; i < s->emitter_states.count; ++i) {
            const fyr_emitter_state *e = &s->emitter_states.data[i];
            // An index past the end of the bank list means the emitter has no particle bank to
            // read, so it adds nothing to the output.
            if (e->particle_bank_index >= s->particle_banks.count) continue;
            const fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
            // The four count bytes go in front of the arrays, so a differing particle count shows
            // up even where the array bytes would happen to line up.
            const u8 *count = (const u8 *)&bank->count;
            out.insert(out.end(), count, count + 4);
            for (u32 a = 0; a < bank->arrays.count; ++a) {
                const fyr_soa_array *array = fyr__soa_buffer_array(bank, a);
                for (u32 k = 0; k < bank->count; ++k) {
                    // Position k in the ring is turned into a physical slot before the address is
                    // computed: slot 5 with 12-byte elements starts at byte 60. The cast makes the
                    // multiplication 64 bits wide.
                    const u8 *v = (const u8 *)array->address + (u64)fyr__soa_buffer_slot(bank, k) * array->element_size;
                    out.insert(out.end(), v, v + array->element_size);
                }
            }
        }
        return out;
    }

    // Particles of Other Emitters born in the last tick (age below the step).
    static u32 other_emitter_births(fyr_stage *s) {
        u32 n = 0;
        for (u32 i = 0; i < s->emitter_states.count; ++i) {
            const fyr_emitter_state *e = &s->emitter_states.data[i];
            const fyr_emitter_properties *p = fyr__get_emitter_properties(e->descriptor);
            if (!p || p->emission_type != EmissionType_OtherEmitter) continue;
            const fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
            const fyr_particle_soa *a = fyr__get_particle_arrays(s, e->particle_bank_index);
            // The limit is two steps, so a step of 16 accepts ages up to 32, and one particle can
            // be counted on successive ticks. The sum is therefore good for asking whether births
            // happened, not how many.
            for (u32 k = 0; k < bank->count; ++k)
                if (a->age[fyr__soa_buffer_slot(bank, k)] <= (f32)s->step * 2.0f) ++n;
        }
        return n;
    }

    static std::vector<u8> depth_lists(fyr_stage *s) {
        std::vector<u8> out;
        u32 count = 0;
        // Walking the stage's own effect list makes the order of effects part of the comparison,
        // along with the entries themselves.
        fyr_effect_list_entry *list = fyr_GetStageEffectList(s, &count);
        for (u32 i = 0; i < count; ++i) {
            fyr_effect_state *e = fyr__get_effect_state(s, list[i].effect_index);
            for (u32 l = 0; l < 4; ++l) {
                // Each list has two buffers, and the low bit of depth_list_buffers picks the
                // current one: a value of 2 selects buffer 0, and 3 selects buffer 1.
                const fyr_vector *v = &e->depth_lists[l][e->depth_list_buffers[l] & 1];
                const u8 *d = (const u8 *)v->data;
                // A list without storage has a null data pointer and is skipped.
                if (d) out.insert(out.end(), d, d + (u64)v->count * sizeof(fyr_depth_entry));
            }
        }
        return out;
    }

    std::vector<fyr_effect_descriptor *> effects;
};

TEST_F(SpawnThreadsTest, TheSameSeedGivesTheSameParticlesWithAndWithoutWorkers) {
    // With no worker running, the threaded stage would not exercise the pool and the comparison
    // would prove nothing.
    ASSERT_GE(fyr__started_worker_count(), 1u);
    build();
    fyr_stage *inline_stage = make_stage(true);
    fyr_stage *threaded = make_stage(false);
    u32 spawned = 0;
    u32 from_sources = 0;
    for (int tick = 0; tick < 40; ++tick) {
        fyr_UpdateStage(inline_stage, 1000.0 / 60.0);
        fyr_UpdateStage(threaded, 1000.0 / 60.0);
        // The threaded stage may still be updating when fyr_UpdateStage returns, so its banks and
        // depth lists must not be read before this wait.
        fyr_WaitForStageUpdate(threaded);
        // The uid counters are compared first because a mismatch here says that the number of
        // spawns differs, which is easier to act on than a difference in raw bytes.
        ASSERT_EQ(inline_stage->particle_uid_counter, threaded->particle_uid_counter) << "tick " << tick;
        ASSERT_EQ(particles(inline_stage), particles(threaded)) << "tick " << tick;
        ASSERT_EQ(depth_lists(inline_stage), depth_lists(threaded)) << "tick " << tick;
        // The counter is a running total, so the last tick's value is kept, whereas the births
        // below are summed tick by tick.
        spawned = threaded->particle_uid_counter;
        from_sources += other_emitter_births(threaded);
    }
    // Other Emitters spawned on the source's particles, single shots included.
    EXPECT_GT(from_sources, 0u);
    // Guards against a hollow pass in which both stages match because they spawned little or
    // nothing.
    EXPECT_GT(spawned, 1000u);
}

// Spawn jobs driven straight through the job system: many emitters' jobs at
// once on the stage's work queue, each writing only its own slots.
TEST_F(SpawnThreadsTest, SpawnJobsOfManyEmittersRunInParallel) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Many");
    std::vector<fyr_effect_descriptor *> list;
    for (u32 i = 0; i < 24; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "E%u", i);
        // Types cycle with i % 6: remainders 0 to 4 are used directly as the emission type and 5
        // is replaced by the icosphere, so 24 emitters give four rounds. The amount is 0 because
        // the entries below request the spawns.
        list.push_back(emitter(effect, name, (i % 6 == 5) ? EmissionType_Icosphere : (i % 6), 0.0f));
    }
    effects.push_back(effect);
    fyr_stage *a = make_stage(true);
    fyr_stage *b = make_stage(false);
    f32 globals[FYR_GLOBAL_COUNT];
    for (f32 &g : globals) g = 1.0f;
    for (fyr_stage *s : {a, b}) {
        // No stage update runs in this test, so the step and the emitter state that an update
        // would supply are filled in by hand.
        s->step = 16.0;
        s->step_seconds = 0.016;
        // Sized up front, so the entry addresses given to the queue stay put, and the vector
        // outlives the wait at the end of the loop body.
        std::vector<fyr_spawn_work_entry> entries(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            fyr_emitter_state *e = emitter_state_of(s, list[k]);
            ASSERT_NE(e, nullptr);
            e->orientation = {1.0f, 0.0f, 0.0f, 0.0f};
            e->emitter_size = {1.0f, 2.0f, 3.0f};
            e->amount_per_tick = 500.0;
            e->spawn_accumulator = 0.0;
            // The interval is the reciprocal of the amount, 1 / 500 = 0.002 of a tick, and the two
            // must be changed together.
            e->spawn_interval = 1.0 / 500.0;
            fyr_spawn_work_entry &w = entries[k];
            memset(&w, 0, sizeof(w));
            // Each entry takes the stage's generator state as it stands, and the stages share a
            // seed, so matching entries on both begin with the same random state.
            w.random = s->update_random;
            w.stage = s;
            w.emitter = (u32)(e - s->emitter_states.data);
            w.settings = fyr__get_emitter_settings(list[k]);
            w.properties = fyr__get_emitter_properties(list[k]);
            w.globals = globals;
            w.overall_scale = 1.0f;
            w.room = 500;
            fyr__queue_spawn_work(s, &w);  // queues the job at once (inline on `a`)
            // The count is already settled when queueing returns, even on `b`, where the job may
            // still be writing its particles.
            ASSERT_EQ(w.count, 500u);
        }
        fyr__run_spawn_queue(s);  // waits for every spawn job
    }
    // Compares the outcome of 24 emitters asked for 500 spawns each, 12,000 per stage.
    EXPECT_EQ(particles(a), particles(b));
}

}  // namespace
