// Stages: creation settings and defaults, the registry, slot limits and reuse,
// particle bank recycling through the free-bank maps, the states an added
// effect gets (emitter counts and numbers, ribbon buckets and records, GPU
// groups, path copies), the pairing of spawn-location sources with their
// spawners, advance requests, seeding, and the shut-down of a process that
// used stages.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

// The stage's registry entry (null when not registered).
bool is_registered(fyr_stage *stage) {
    fyr_global_store *store = fyr__get_global_store();
    // The key is the stage's address as a number. The stage itself is not read, so a test may ask
    // about a pointer it has just freed.
    return fyr__storage_map_get<fyr_stage *>(&store->stage_registry, (u64)(uintptr_t)stage) != nullptr;
}

// Builds effects and emitters in the inherited `library`. Stages made with make_stage go through
// keep_stage, so a test that frees one itself must also take it out of `stages`.
class StageTest : public fyr_test::OwnLibraryTest {
  protected:
    // One limit sizes three arrays: effect states, particle emitter states and ribbon emitter
    // states. make_stage(1) therefore leaves room for one effect and also for just one particle
    // emitter.
    fyr_stage *make_stage(u32 max_effects = 1000, i32 mode = 0) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, mode);
        info.max_effects = max_effects;
        return keep_stage(&info);
    }

    fyr_effect_descriptor *effect(const char *name) { return fyr__add_effect(library, name); }

    // An enabled particle emitter.
    fyr_effect_descriptor *particle(fyr_effect_descriptor *parent, const char *name, u32 extra_options = 0) {
        fyr_effect_descriptor *d = fyr_test::add_particle_emitter(parent, name);
        // Without the enabled flag an emitter gets no state when its effect is added, so the
        // helper sets it. A test that wants a disabled emitter has to clear the flag again.
        d->option_flags |= FYR_OPTION_ENABLED | extra_options;
        return d;
    }

    // An enabled ribbon emitter (segment count 128, Path emission).
    fyr_effect_descriptor *ribbon(fyr_effect_descriptor *parent, const char *name, u32 extra_options = 0) {
        fyr_effect_descriptor *d = fyr__add_emitter(parent, name);
        d->option_flags |= FYR_OPTION_ENABLED | extra_options;
        return d;
    }
};

// Copies the effect's list of particle emitter state indices from the stage's current buffer. The
// indices point into emitter_states; ribbon emitters are not among them. An effect without
// particle emitters gives an empty vector.
std::vector<u32> emitter_list(fyr_stage *stage, u32 effect_index) {
    const fyr_vector *list = &fyr__get_effect_state(stage, effect_index)->emitter_lists[stage->current_buffer];
    return std::vector<u32>(fyr__vector_data<u32>(list), fyr__vector_data<u32>(list) + list->count);
}

// ---------------------------------------------------------------------------
// Creation

TEST(StageInfo, DefaultsOfBothModes) {
    struct Case {
        i32 mode;
        // Mode 7 expects the same values as mode 0, so a mode that has no settings of its own
        // falls back to those of mode 0. Mode 1 differs in these two fields alone.
        u8 option_byte, sort_effects;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {7, 0, 0}};
    for (const Case &c : cases) {
        fyr_stage_info info;
        // Filled with a nonzero pattern first, so that a field the call forgets to write cannot
        // pass as a zero default.
        memset(&info, 0xAB, sizeof(info));
        ASSERT_EQ(fyr_CreateStageInfo(&info, c.mode), &info);
        // The value is 1000 / 60 in double precision. The comparison is exact, so a frame length
        // rounded to a float on the way would not match.
        EXPECT_EQ(info.frame_length, 16.666666666666668) << c.mode;
        EXPECT_EQ(info.max_sprites_per_layer, 5000u);
        EXPECT_EQ(info.max_effects, 1000u);
        EXPECT_EQ(info.max_ribbon_segments, 32678u);
        EXPECT_EQ(info.max_ribbons, 1000u);
        EXPECT_EQ(info.ribbon_subdivisions, 1u);
        EXPECT_EQ(info.control_job_size, 4096u);
        EXPECT_EQ(info.reserved_count, 3u);
        EXPECT_EQ(info.double_buffered_sprites, 1);
        EXPECT_EQ(info.grow_sprite_buffers, 1);
        EXPECT_EQ(info.option_byte, c.option_byte) << c.mode;
        EXPECT_EQ(info.sort_effects, c.sort_effects) << c.mode;
        EXPECT_EQ(info.reserved0, 0u);
        EXPECT_EQ(info.reserved1, 0u);
    }
}

// Each switch maps to its own stage flag: double buffering to 0x2000, growing to 0x80 and effect
// sorting to 0x80000. The sprite reserve is the next multiple of four above the request, so both
// 5000 and 5003 give 5004, but a request of 0 gives 8.
TEST_F(StageTest, CreatedStageTakesItsSettingsAndFlags) {
    struct Case {
        u8 double_buffered, grow, sort;
        u32 max_sprites;
        u32 flags;
        u32 sprite_reserve;
    } cases[] = {
        {1, 1, 0, 5000, 0x2000 | 0x80, 5004},
        {1, 1, 1, 100000, 0x2000 | 0x80 | 0x80000, 100004},
        {0, 0, 0, 5003, 0, 5004},
        {0, 1, 1, 0, 0x80 | 0x80000, 8},
    };
    for (const Case &c : cases) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.double_buffered_sprites = c.double_buffered;
        info.grow_sprite_buffers = c.grow;
        info.sort_effects = c.sort;
        info.max_sprites_per_layer = c.max_sprites;
        // Differs from the default of 1000, so the capacity checks below cannot pass on a default
        // that was left in place.
        info.max_effects = 12;
        // Created directly and not through keep_stage, so the loop has to free the stage itself.
        fyr_stage *s = fyr_CreateStage(&info);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tag, fyr_object_tag_stage);
        EXPECT_EQ(s->flags, c.flags);
        EXPECT_EQ(s->maximum_step, 240.0f);
        EXPECT_EQ(s->frame_length, 16.666666666666668);
        EXPECT_EQ(s->effect_capacity, 12u);
        EXPECT_EQ(s->effect_states.capacity, 12u);
        EXPECT_EQ(s->emitter_states.capacity, 12u);
        EXPECT_EQ(s->ribbon_emitter_states.capacity, 12u);
        // The layer capacity keeps the number as requested; the rounding up applies to the sprite
        // buffer's reserve alone.
        for (u32 l = 0; l < 4; ++l) EXPECT_EQ(s->layer_capacity[l], c.max_sprites);
        EXPECT_EQ(s->sprites.element_size, 48u);
        EXPECT_EQ(s->sprites.capacity, c.sprite_reserve);
        // Sprites, effect states and the stage itself must start on 16-byte boundaries.
        EXPECT_EQ((uintptr_t)s->sprites.data % 16, 0u);
        EXPECT_EQ((uintptr_t)s % 16, 0u);
        EXPECT_EQ((uintptr_t)s->effect_states.data % 16, 0u);
        // Banks are not made at creation. They appear when an added effect has emitters that need
        // them.
        EXPECT_EQ(s->particle_banks.count, 0u);
        EXPECT_EQ(s->particle_arrays.bucket_capacity, 32u);
        EXPECT_EQ(s->spawn_location_arrays.bucket_capacity, 8u);
        EXPECT_EQ(s->control_job_size, 4096u);
        EXPECT_TRUE(is_registered(s));
        fyr_FreeStage(s);
        // `s` is dangling here, which is fine because the lookup uses its address alone.
        EXPECT_FALSE(is_registered(s));
    }
}

TEST_F(StageTest, ControlJobSizeBecomesAMultipleOfFourAtLeastFour) {
    // Pairs of requested and stored size. Sizes are rounded up and never down, so 4097 becomes
    // 4100, and 0 is lifted to 4 so that a job size is never zero.
    const u32 cases[][2] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {4095, 4096}, {4096, 4096}, {4097, 4100}};
    for (auto &c : cases) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.control_job_size = c[0];
        fyr_stage *s = fyr_CreateStage(&info);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->control_job_size, c[1]) << c[0];
        // The stage's copy of its creation settings has to hold the corrected size too, or the two
        // places would disagree.
        EXPECT_EQ(s->info.control_job_size, c[1]) << c[0];
        fyr_FreeStage(s);
    }
}

TEST_F(StageTest, StagesAreNumberedAndFreedStagesLeaveTheRegistry) {
    fyr_stage *a = make_stage();
    fyr_stage *b = make_stage();
    fyr_stage *c = make_stage();
    // Numbers are compared with the stage before, not with fixed values, since stages made earlier
    // in the process may already have used up the low ones.
    EXPECT_EQ(b->stage_number, a->stage_number + 1);
    EXPECT_EQ(c->stage_number, b->stage_number + 1);
    fyr_global_store *store = fyr__get_global_store();
    // The registry belongs to the whole process, so the test compares its size with an earlier one
    // instead of expecting an exact count.
    const u32 before = fyr__storage_map_size(&store->stage_registry);
    fyr_FreeStage(b);
    // `b` was the second stage kept, at position 1. It leaves the fixture's list here so that
    // nothing that walks the list later meets the freed pointer.
    stages.erase(stages.begin() + 1);
    EXPECT_EQ(fyr__storage_map_size(&store->stage_registry), before - 1);
    EXPECT_TRUE(is_registered(a));
    EXPECT_TRUE(is_registered(c));
    // Freeing is refused for anything that is not a live stage.
    fyr_FreeStage(nullptr);
    // The first word holds the tag of another kind of object and the rest is zero. The array is
    // real memory, so the call can read a tag there and turn it down.
    u32 not_a_stage[64] = {fyr_object_tag_package};
    fyr_FreeStage((fyr_stage *)not_a_stage);
    EXPECT_EQ(fyr__storage_map_size(&store->stage_registry), before - 1);
}

// A stage has two random states, and seeding sets both to the same start. Seed 0 is replaced by
// 0xFFFFFFFF, so stages seeded with either value give the same sequence.
TEST_F(StageTest, SeedZeroSeedsAsFFFFFFFFAndBothStatesMatch) {
    fyr_stage *a = make_stage();
    fyr_stage *b = make_stage();
    fyr_SetStageSeed(a, 0);
    fyr_SetStageSeed(b, 0xFFFFFFFFull);
    fyr_random_state expected;
    // The expected state comes from the plain seeding function, which shows that the stage adds
    // nothing of its own to the seed.
    fyr_SeedRandom(&expected, 0xFFFFFFFFull);
    EXPECT_EQ(a->random.s0, expected.s0);
    EXPECT_EQ(a->random.s1, expected.s1);
    EXPECT_EQ(a->update_random.s0, expected.s0);
    EXPECT_EQ(a->update_random.s1, expected.s1);
    EXPECT_EQ(b->random.s0, expected.s0);
    EXPECT_EQ(b->update_random.s1, expected.s1);
    // Seeding again replaces both states entirely; nothing of the earlier seed is mixed in.
    fyr_SetStageSeed(a, 42);
    fyr_SeedRandom(&expected, 42);
    EXPECT_EQ(a->random.s0, expected.s0);
    EXPECT_EQ(a->update_random.s1, expected.s1);
}

TEST_F(StageTest, SettersKeepTheirValuesAndIgnoreBadIndices) {
    // With a capacity of two, index 2 is the first one past the end, the closest bad index a range
    // check could let through.
    fyr_stage *s = make_stage(2);
    fyr_effect_descriptor *e = effect("E");
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_SetEffectPosition(s, 0, {1, 2, 3});
    fyr_SetEffectPosition(s, FYR_INVALID_INDEX, {9, 9, 9});
    fyr_SetEffectPosition(s, 2, {9, 9, 9});
    // Read after the two bad calls, so it also shows that neither of them wrote its 9s into slot
    // 0.
    fyr_vec3 p = fyr__get_effect_state(s, 0)->position;
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    fyr_SetStageCamera(s, {1, 1, 1}, {4, 5, 6});
    // The two vectors go to separate fields: the first to camera_a, the second to camera.
    EXPECT_EQ(s->camera_a.x, 1.0f);
    EXPECT_EQ(s->camera.y, 5.0f);
    fyr_SetStageFlag(s, true);
    EXPECT_EQ(s->flags & FYR_STAGE_SPAWNING_SUSPENDED, FYR_STAGE_SPAWNING_SUSPENDED);
    fyr_SetStageFlag(s, false);
    EXPECT_EQ(s->flags & FYR_STAGE_SPAWNING_SUSPENDED, 0u);
    // Back to exactly the flags of a stage with default settings, double buffering and growing, so
    // switching the flag on and off disturbs no other bit.
    EXPECT_EQ(s->flags, 0x2000u | 0x80u);
}

// A request's target is the effect's time alive plus the given time. An effect has at most one
// request, and a later call can raise its target but not lower it.
TEST_F(StageTest, SecondAdvanceKeepsTheLargerTargetInOneRequest) {
    fyr_stage *s = make_stage(4);
    fyr_effect_descriptor *e = effect("E");
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 1);
    fyr_AdvanceEffectTime(s, 0, 300.0f);
    fyr_AdvanceEffectTime(s, 0, 1000.0f);
    // The time alive is still 0, so the three calls ask for 300, 1000 and 200. The second raises
    // the target and this one changes nothing.
    fyr_AdvanceEffectTime(s, 0, 200.0f);
    fyr_AdvanceEffectTime(s, 1, 50.0f);
    fyr_AdvanceEffectTime(s, FYR_INVALID_INDEX, 50.0f);
    // Index 4 equals the capacity and so lies one past the last slot.
    fyr_AdvanceEffectTime(s, 4, 50.0f);
    fyr_AdvanceEffectTime(s, 3, 50.0f);  // below the capacity, but never handed out
    ASSERT_EQ(s->advance_requests[0].count, 2u);
    // This pointer is read again after a later advance. It stays valid because that call changes
    // an existing entry; an appended one could move the vector's storage.
    const fyr_advance_request *r = fyr__vector_data<fyr_advance_request>(&s->advance_requests[0]);
    EXPECT_EQ(r[0].effect_index, 0u);
    EXPECT_EQ(r[0].target, 1000.0f);
    EXPECT_EQ(r[1].effect_index, 1u);
    EXPECT_EQ(r[1].target, 50.0f);
    EXPECT_TRUE(fyr__get_effect_state(s, 0)->state_flags & FYR_EFFECT_STATE_ADVANCE);
    EXPECT_FALSE(fyr__get_effect_state(s, 2)->state_flags & FYR_EFFECT_STATE_ADVANCE);
    // The target counts from the time alive, which does not wrap with the loop.
    fyr__get_effect_state(s, 1)->time_alive = 5000.0f;
    fyr__get_effect_state(s, 1)->age = 10.0f;
    // 5000 + 100 gives 5100, which is more than the 50 already stored, so the entry is raised in
    // place. Counting from the age of 10 would give 110.
    fyr_AdvanceEffectTime(s, 1, 100.0f);
    EXPECT_EQ(r[1].target, 5100.0f);
}

// ---------------------------------------------------------------------------
// Slots and banks

TEST_F(StageTest, InstanceLimitAndSlotReuse) {
    // One slot in every state array, so both the effect limit and the emitter limit are reached at
    // once.
    fyr_stage *s = make_stage(1);
    fyr_effect_descriptor *e = effect("E");
    particle(e, "A");
    particle(e, "B");  // a second emitter finds no state slot: the effect keeps the first
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Refusal is reported as -1 and must leave nothing behind, so the effect list still has one
    // entry.
    EXPECT_EQ(fyr_AddEffectToStage(s, e), -1);
    EXPECT_EQ(s->effect_lists[s->current_buffer].count, 1u);
    EXPECT_EQ(emitter_list(s, 0), std::vector<u32>{0});
    EXPECT_EQ(fyr__get_effect_state(s, 0)->active_emitters, 1u);

    // A slot freed by the update's end of an effect is taken again.
    fyr__vector_push_back<u64>(&s->free_effect_states, 0);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 0);
    // The add before took the index off the free list, so the stage is full again. If the entry
    // stayed there, two effects would share slot 0.
    EXPECT_EQ(fyr_AddEffectToStage(s, e), -1);

    // Clearing sets the count of used slots back to 0, so slots are handed out from 0 again under
    // the same limit.
    fyr_ClearParticles(s, false);
    EXPECT_EQ(s->effect_states.count, 0u);
    EXPECT_EQ(s->effect_lists[0].count + s->effect_lists[1].count, 0u);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), -1);

    // The stage stays usable after its memory is released: the next add allocates again, and the
    // limit of one effect still holds.
    fyr_ReleaseStageMemory(s);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), -1);
}

TEST_F(StageTest, ClearWithoutReleaseReusesBanksAndReleaseMakesNewOnes) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    fyr_effect_descriptor *a = particle(e, "A");
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    const u32 bank = fyr__get_emitter_state(s, 0)->particle_bank_index;
    EXPECT_EQ(bank, 0u);
    fyr_particle_bank *b = fyr__get_particle_bank(s, bank);
    EXPECT_EQ(b->buffer.capacity, 104u);  // laid out for 100
    fyr_particle_soa *arrays = fyr__get_particle_arrays(s, bank);
    // The buffer points back to the struct that holds its array pointers. Both are reached through
    // the same bank index.
    EXPECT_EQ(b->buffer.owner, arrays);
    // Slots without a particle read as dead particles.
    for (u32 i = 0; i < b->buffer.capacity; ++i) {
        // With 1 in both arrays, age times inverse max age is 1, which is a life fully used up.
        // Code that walks whole blocks of slots can thus read the unused ones without harm.
        ASSERT_EQ(arrays->age[i], 1.0f);
        ASSERT_EQ(arrays->inverse_max_age[i], 1.0f);
        ASSERT_EQ(arrays->flags[i], 0u);
    }
    // Set by hand so that the clear below has a count to reset.
    b->buffer.count = 17;  // particles spawned meanwhile
    // Kept to prove that the memory itself is reused. An equal bank index alone would also fit a
    // bank that had been freed and allocated anew.
    f32 *age_array = arrays->age;

    // Cleared without release: the bank waits under the emitter's uid.
    fyr_ClearParticles(s, false);
    // Free banks are filed by the uid of the emitter descriptor, so a bank goes back to an
    // instance of the same emitter.
    const fyr_vector *cached = fyr__storage_map_get<fyr_vector>(&s->free_particle_banks, a->uid);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->count, 1u);
    EXPECT_EQ(fyr__get_particle_bank(s, bank)->buffer.count, 0u);

    // Two instances: the first takes the cached bank, the second a new one.
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 1);
    EXPECT_EQ(fyr__get_emitter_state(s, 0)->particle_bank_index, bank);
    EXPECT_EQ(fyr__get_particle_arrays(s, bank)->age, age_array);  // same memory
    // Index 1 is a new bank, since the one cached entry went to the first instance. The total is
    // then 2, which shows that the first add made no bank.
    EXPECT_EQ(fyr__get_emitter_state(s, 1)->particle_bank_index, 1u);
    EXPECT_EQ(s->particle_banks.count, 2u);

    // Released: banks and maps are gone; the next instance gets a new bank.
    fyr_ClearParticles(s, true);
    EXPECT_EQ(s->particle_banks.count, 0u);
    EXPECT_EQ(fyr__storage_map_size(&s->free_particle_banks), 0u);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(s->particle_banks.count, 1u);
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->buffer.count, 0u);
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->buffer.capacity, 104u);
}

TEST_F(StageTest, RemovedCachedBanksFreeTheirMemoryAndRecycleTheHeaders) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    // As a spawn-location source, A gets a spawn-location bank beside its particle bank. B gets a
    // particle bank only, which makes two banks of one kind and one of the other.
    fyr_effect_descriptor *a = particle(e, "A", FYR_OPTION_SPAWN_LOCATION_SOURCE);
    fyr_effect_descriptor *b = particle(e, "B");
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(s->particle_banks.count, 2u);
    ASSERT_EQ(s->spawn_location_banks.count, 1u);
    // The clear has to come first: it moves the banks into the free maps, which is where the
    // removals below look for them.
    fyr_ClearParticles(s, false);

    // Removing emitter A alone frees A's banks, not B's.
    fyr_RemoveEffectFromStage(s, a);
    EXPECT_EQ(fyr__storage_map_get<fyr_vector>(&s->free_particle_banks, a->uid), nullptr);
    EXPECT_EQ(fyr__storage_map_get<fyr_vector>(&s->free_spawn_location_banks, a->uid), nullptr);
    EXPECT_NE(fyr__storage_map_get<fyr_vector>(&s->free_particle_banks, b->uid), nullptr);
    // The header stays in the array with its memory gone and its in-use mark cleared. Taking it
    // out would shift the indices of the banks behind it.
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->buffer.data, nullptr);
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->in_use, 0u);

    // The library's effect reaches its emitters too.
    fyr_RemoveEffectFromStage(s, e);
    EXPECT_EQ(fyr__storage_map_size(&s->free_particle_banks), 0u);

    // The next banks reuse the freed headers: no header is lost and the bank
    // count stays inside the 12 bits of a particle id.
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Still two and one, as before the removal. Headers added at the end instead would have raised
    // the particle bank count to 4.
    EXPECT_EQ(s->particle_banks.count, 2u);
    EXPECT_EQ(s->spawn_location_banks.count, 1u);
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->in_use, 1u);
    EXPECT_EQ(fyr__get_particle_bank(s, 1)->in_use, 1u);
    EXPECT_EQ(fyr__get_particle_bank(s, 0)->buffer.capacity, 104u);

    // Removing the children of a folder recurses into it.
    fyr_effect_descriptor *folder = fyr__add_folder(library, "F");
    fyr_ClearParticles(s, false);
    // The folder is empty, so both cached banks, A's and B's, must survive the call.
    fyr_RemoveChildrenFromStage(s, folder);  // nothing of the stage's
    EXPECT_EQ(fyr__storage_map_size(&s->free_particle_banks), 2u);
    // Passing the effect as the parent reaches A and B as its children, so both entries go.
    fyr_RemoveChildrenFromStage(s, e);
    EXPECT_EQ(fyr__storage_map_size(&s->free_particle_banks), 0u);
}

TEST_F(StageTest, BankCountStaysInsideTheParticleIdBits) {
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    // Ten effects more than there are banks, so the bank limit is reached before the effect limit
    // can refuse an add.
    info.max_effects = FYR_MAX_PARTICLE_BANKS + 10;
    fyr_stage *s = keep_stage(&info);
    ASSERT_NE(s, nullptr);
    fyr_effect_descriptor *e = effect("E");
    particle(e, "A");
    for (u32 i = 0; i < FYR_MAX_PARTICLE_BANKS; ++i) {
        ASSERT_EQ(fyr_AddEffectToStage(s, e), (i32)i);
        // The bank's particle memory is not needed here; the test stays small.
        fyr__soa_buffer_free(&fyr__get_particle_bank(s, i)->buffer);
    }
    EXPECT_EQ(s->particle_banks.count, FYR_MAX_PARTICLE_BANKS);
    // One more: the effect plays without the emitter that found no bank.
    ASSERT_EQ(fyr_AddEffectToStage(s, e), (i32)FYR_MAX_PARTICLE_BANKS);
    EXPECT_EQ(s->particle_banks.count, FYR_MAX_PARTICLE_BANKS);
    EXPECT_EQ(emitter_list(s, FYR_MAX_PARTICLE_BANKS).size(), 0u);
    // The emitter that got no bank leaves no state behind: the count stays level with the banks,
    // although the effect itself was added.
    EXPECT_EQ(s->emitter_states.count, FYR_MAX_PARTICLE_BANKS);
    fyr_ClearParticles(s, true);
}

// ---------------------------------------------------------------------------
// Adding effects

TEST_F(StageTest, MixedChildrenGiveExactEmitterCountsAndNumbers) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    // The flags, sort passes and user data are set to values that stand out, so the checks below
    // show that they were copied from the descriptor.
    e->effect_flags = FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    e->sort_passes = 3;
    e->user_data = 77;
    fyr_effect_descriptor *a = particle(e, "A");
    particle(e, "Hidden", FYR_OPTION_HIDDEN);
    fyr_effect_descriptor *disabled = particle(e, "Disabled");
    // particle() has enabled it, so the flag is cleared again here.
    disabled->option_flags &= ~FYR_OPTION_ENABLED;
    fyr_effect_descriptor *r = ribbon(e, "R");
    fyr_effect_descriptor *folder = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_FOLDER);
    fyr__set_descriptor_name(folder, "Folder");
    fyr__add_effect_child(e, folder, FYR_DESCRIPTOR_FOLDER);
    // The folder and the sub-effect are enabled on purpose: only their descriptor type can then be
    // what keeps them out of the emitter count.
    folder->option_flags |= FYR_OPTION_ENABLED;
    fyr_effect_descriptor *sub = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(sub, "Sub");
    fyr__add_sub_effect(e, sub);
    sub->option_flags |= FYR_OPTION_ENABLED;
    fyr_effect_descriptor *hidden_ribbon = ribbon(e, "HiddenRibbon", FYR_OPTION_HIDDEN);
    (void)hidden_ribbon;
    fyr_effect_descriptor *b = particle(e, "B");
    // A bit set on the descriptor beforehand shows that the state takes over its runtime flags and
    // adds the first-update flag to them.
    a->runtime_flags = 0x100;

    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    const fyr_effect_state *state = fyr__get_effect_state(s, 0);
    EXPECT_EQ(state->descriptor, e);
    EXPECT_EQ(state->library, library);
    EXPECT_EQ(state->graph_set_index, e->graph_set_index);
    EXPECT_EQ(state->descriptor_flags, FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_GLOBAL_UNIFORM_SIZE);
    EXPECT_EQ(state->state_flags, FYR_EFFECT_STATE_FIRST_UPDATE);
    EXPECT_EQ(state->idle_timeout, 1000.0f);
    EXPECT_EQ(state->first_sprite, -1);
    EXPECT_EQ(state->sort_passes, 3u);
    EXPECT_EQ(state->user_data, 77u);
    EXPECT_EQ(state->age, 0.0f);
    // Three are A, R and B: the count covers particle and ribbon emitters together.
    EXPECT_EQ(state->active_emitters, 3u);
    EXPECT_EQ(s->advance_requests[0].count, 0u);
    ASSERT_EQ(s->effect_lists[s->current_buffer].count, 1u);
    EXPECT_EQ(fyr__vector_data<fyr_effect_list_entry>(&s->effect_lists[s->current_buffer])[0].effect_index, 0u);

    // Particle emitters: A and B, numbered around the ribbon emitter.
    EXPECT_EQ(s->emitter_states.count, 2u);
    EXPECT_EQ(emitter_list(s, 0), (std::vector<u32>{0, 1}));
    const fyr_emitter_state *ea = fyr__get_emitter_state(s, 0);
    const fyr_emitter_state *eb = fyr__get_emitter_state(s, 1);
    EXPECT_EQ(ea->descriptor, a);
    EXPECT_EQ(eb->descriptor, b);
    EXPECT_EQ(ea->emitter_number, 0u);
    // B is number 2 although it sits in particle slot 1, because ribbon emitter R took number 1.
    // Hidden and disabled emitters use up no number.
    EXPECT_EQ(eb->emitter_number, 2u);
    EXPECT_EQ(ea->effect_state_index, 0u);
    EXPECT_EQ(ea->runtime_flags, 0x100u | FYR_EMITTER_FIRST_UPDATE);
    EXPECT_EQ(eb->runtime_flags, FYR_EMITTER_FIRST_UPDATE);
    EXPECT_EQ(ea->graph_set_index, a->graph_set_index);
    EXPECT_EQ(ea->settings_index, a->settings_index);
    EXPECT_EQ(ea->option_flags, a->option_flags);
    // A missing GPU group is -1 in a signed field, while the other missing links use
    // FYR_INVALID_INDEX. Code that tests for a link must use the matching value.
    EXPECT_EQ(ea->gpu_group_index, -1);
    EXPECT_EQ(ea->spawn_location_index, FYR_INVALID_INDEX);
    EXPECT_EQ(ea->ribbon_emitter_index, FYR_INVALID_INDEX);
    EXPECT_EQ(ea->particle_bank_index, 0u);
    EXPECT_EQ(eb->particle_bank_index, 1u);
    EXPECT_EQ(ea->path_copies, nullptr);
    EXPECT_EQ(s->particle_banks.count, 2u);

    // The ribbon emitter: number 1, its bucket and its GPU record.
    EXPECT_EQ(s->ribbon_emitter_states.count, 1u);
    const fyr_ribbon_emitter_state *rs = fyr__get_ribbon_emitter_state(s, 0);
    EXPECT_EQ(rs->descriptor, r);
    EXPECT_EQ(rs->emitter_number, 1u);
    EXPECT_EQ(rs->effect_state_index, 0u);
    // The bucket key is the ribbon's segment count, so ribbon emitters with equal counts share a
    // bucket.
    EXPECT_EQ(rs->ribbon_key, 128u);
    EXPECT_EQ(rs->segment_count, 128u);
    EXPECT_EQ(rs->segment_block_start, FYR_INVALID_INDEX);
    EXPECT_EQ(rs->path_index, r->emitter_path_index);
    EXPECT_EQ(rs->ribbon_record_index, 0u);
    EXPECT_EQ(s->ribbon_records.count, 1u);
    EXPECT_EQ(fyr__storage_map_size(&s->ribbon_buckets), 1u);
    fyr_ribbon_bucket *bucket = fyr__get_ribbon_bucket(s, 128);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->header.segments_per_ribbon, 128u);
    EXPECT_EQ(bucket->header.subdivisions, 1u);
    EXPECT_EQ(bucket->header.ribbons, 1u);
    EXPECT_EQ(bucket->geometry.vertices_per_segment, 4u);
    EXPECT_EQ(bucket->geometry.triangles_per_segment, 4u);
    // Four triangles of three corners each make the 12 indices per segment.
    EXPECT_EQ(bucket->geometry.indices_per_segment, 12u);
    EXPECT_EQ(bucket->ribbon_buffer.capacity, 12u);  // laid out for 10
    EXPECT_EQ(bucket->ribbon_buffer.owner, &bucket->ribbons);
    EXPECT_NE(bucket->ribbons.instances, nullptr);
    ASSERT_EQ(bucket->emitter_lists[s->current_buffer].count, 1u);
    // The bucket's list holds indices into the ribbon emitter states, so this 0 is R and not
    // particle emitter A.
    EXPECT_EQ(fyr__vector_data<u32>(&bucket->emitter_lists[s->current_buffer])[0], 0u);
}

TEST_F(StageTest, RibbonRecordsTakeTheSettingsAndBucketsKeepTheirOwners) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    // Ribbon emitters with five different segment counts: five buckets, so
    // that the bucket map's storage grows and moves.
    for (u32 i = 0; i < 12; ++i) {
        fyr_effect_descriptor *r = ribbon(e, ("R" + std::to_string(i)).c_str());
        fyr_ribbon_settings *settings = fyr__get_ribbon_settings(r);
        // i % 10 gives ten counts, from 8 to 80 in steps of 8. Emitters 10 and 11 repeat 8 and 16
        // and so join the first two buckets: twelve records, ten buckets.
        settings->applied_segment_count = 8 + 8 * (i % 10);
        settings->ribbon_segment_count = (u32)settings->applied_segment_count;
        settings->ribbon_shader_type = 2;
        settings->ribbon_fixed_angle_normal_y = 0.5f;
        // A different slot for each emitter shows below that record i was written from emitter i.
        r->lookup_slot = 40 + i;
    }
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(fyr__storage_map_size(&s->ribbon_buckets), 10u);
    for (u32 i = 0; i < fyr__storage_map_size(&s->ribbon_buckets); ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&s->ribbon_buckets, i);
        // The owner pointer leads into the bucket itself. When the map moves its buckets to larger
        // storage, the pointer has to be set again, or it would still refer to the old place.
        EXPECT_EQ(b->ribbon_buffer.owner, &b->ribbons) << i;
        // The 16-byte alignment must survive the move as well.
        EXPECT_EQ((uintptr_t)b % 16, 0u);
        EXPECT_EQ(b->header.segments_per_ribbon, (u32)b->key);
    }
    ASSERT_EQ(s->ribbon_records.count, 12u);
    const fyr_ribbon_emitter_record *records = fyr__vector_data<fyr_ribbon_emitter_record>(&s->ribbon_records);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(records[i].lookup_slot, 40 + i);
        EXPECT_EQ(records[i].shader_type, 2u);
        EXPECT_EQ(records[i].fixed_angle_normal[1], 0.5f);
        EXPECT_EQ(records[i].rotation, 0u);
    }
    // Emitters 0 and 10 both have 8 segments.
    EXPECT_EQ(fyr__get_ribbon_bucket(s, 8)->emitter_lists[s->current_buffer].count, 2u);
    // A reused ribbon record slot is written afresh.
    fyr_ClearParticles(s, false);
    EXPECT_EQ(s->ribbon_records.count, 0u);
    EXPECT_EQ(fyr__storage_map_size(&s->ribbon_buckets), 0u);
}

TEST_F(StageTest, WarmUpTimeQueuesOneAdvanceRequest) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    // The warm-up must be set before the add, which turns it into an ordinary advance request. The
    // effect has lived for 0 ms, so the target is the warm-up time itself.
    e->warmup_time = 500.0f;
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(s->advance_requests[0].count, 1u);
    EXPECT_EQ(fyr__vector_data<fyr_advance_request>(&s->advance_requests[0])[0].target, 500.0f);
    EXPECT_TRUE(fyr__get_effect_state(s, 0)->state_flags & FYR_EFFECT_STATE_ADVANCE);
    // The advance flag is added to the first-update flag and does not replace it.
    EXPECT_TRUE(fyr__get_effect_state(s, 0)->state_flags & FYR_EFFECT_STATE_FIRST_UPDATE);
}

TEST_F(StageTest, SpawnLocationSourcesPairWithTheirSpawners) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    fyr_effect_descriptor *source = particle(e, "Source");
    fyr_effect_descriptor *other = particle(e, "Other");
    fyr_effect_descriptor *lonely = particle(e, "Lonely");
    // The ribbon source and OnRibbon are both relative while OnRibbonWorld is not, so the
    // orientation flag can be checked with and without a match.
    fyr_effect_descriptor *ribbon_source = ribbon(e, "RibbonSource", FYR_OPTION_RELATIVE_POSITION);
    fyr_effect_descriptor *on_ribbon = particle(e, "OnRibbon", FYR_OPTION_RELATIVE_POSITION);
    fyr_effect_descriptor *on_ribbon_world = particle(e, "OnRibbonWorld");
    fyr_effect_descriptor *ribbon_spawner = ribbon(e, "RibbonSpawner");
    // Pairing compares path hashes, so a source needs one that is not zero and differs from the
    // other source's.
    ASSERT_NE(source->path_hash, 0u);
    ASSERT_NE(source->path_hash, ribbon_source->path_hash);
    auto pair = [](fyr_effect_descriptor *d, u32 type, u64 key) {
        fyr_emitter_properties *p = fyr__get_emitter_properties(d);
        p->emission_type = type;
        p->paired_emitter_hash = key;
    };
    pair(other, EmissionType_OtherEmitter, source->path_hash);
    // A key that belongs to no emitter of the effect, for the case where the search finds nothing.
    pair(lonely, EmissionType_OtherEmitter, 12345);
    pair(on_ribbon, EmissionType_SpawnOnRibbon, ribbon_source->path_hash);
    pair(on_ribbon_world, EmissionType_SpawnOnRibbon, ribbon_source->path_hash);
    pair(ribbon_spawner, EmissionType_OtherEmitter, source->path_hash);
    // Must follow the pairing and precede the add: it flags the sources that the keys name, and a
    // flagged particle emitter gets its spawn-location bank when the effect is added.
    fyr__mark_paired_emitters(e);
    ASSERT_TRUE(source->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);
    ASSERT_TRUE(ribbon_source->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);

    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Particle slots in child order: Source 0, Other 1, Lonely 2, OnRibbon 3,
    // OnRibbonWorld 4; ribbon slots: RibbonSource 0, RibbonSpawner 1.
    ASSERT_EQ(s->emitter_states.count, 5u);
    ASSERT_EQ(s->ribbon_emitter_states.count, 2u);
    const fyr_emitter_state *es = fyr__get_emitter_state(s, 0);
    const fyr_emitter_state *eo = fyr__get_emitter_state(s, 1);
    const fyr_emitter_state *el = fyr__get_emitter_state(s, 2);
    const fyr_emitter_state *er = fyr__get_emitter_state(s, 3);
    const fyr_emitter_state *ew = fyr__get_emitter_state(s, 4);

    // The source owns a spawn-location bank; Other Emitter shares it.
    EXPECT_EQ(es->spawn_location_index, 0u);
    EXPECT_EQ(s->spawn_location_banks.count, 1u);
    EXPECT_EQ(fyr__get_spawn_location_bank(s, 0)->capacity, 104u);
    EXPECT_EQ(fyr__get_spawn_location_bank(s, 0)->owner, fyr__get_spawn_location_arrays(s, 0));
    // Other holds the index of the source's bank and has none of its own, which is why the bank
    // count above is 1.
    EXPECT_EQ(eo->spawn_location_index, es->spawn_location_index);
    EXPECT_EQ(eo->ribbon_emitter_index, FYR_INVALID_INDEX);
    // No source with its key: no link.
    EXPECT_EQ(el->spawn_location_index, FYR_INVALID_INDEX);
    EXPECT_EQ(el->ribbon_emitter_index, FYR_INVALID_INDEX);
    // Spawn on Ribbon: the ribbon emitter state, its bucket key, and the
    // ribbon's orientation only when both are relative.
    EXPECT_EQ(er->ribbon_emitter_index, 0u);
    // The bucket is found by key and not by pointer, so the link still holds when the bucket map
    // moves its storage.
    EXPECT_EQ(er->source_ribbon_key, 128u);
    EXPECT_EQ(er->runtime_flags & FYR_EMITTER_RIBBON_ORIENTATION, FYR_EMITTER_RIBBON_ORIENTATION);
    EXPECT_EQ(ew->ribbon_emitter_index, 0u);
    EXPECT_EQ(ew->runtime_flags & FYR_EMITTER_RIBBON_ORIENTATION, 0u);
    EXPECT_EQ(er->spawn_location_index, FYR_INVALID_INDEX);

    // The ribbon spawner (emission type 7) keeps its source in its own state;
    // the particle emitter state with its slot number (1) is untouched.
    const fyr_ribbon_emitter_state *rsp = fyr__get_ribbon_emitter_state(s, 1);
    // The index refers to the particle emitter states, where Source is 0; for such a source the
    // kind is 1. Ribbon slot 1 and particle slot 1 are different emitters, so writing the link to
    // the wrong array would damage Other.
    EXPECT_EQ(rsp->source_emitter_index, 0u);
    EXPECT_EQ(rsp->source_emitter_kind, 1u);
    EXPECT_EQ(eo->spawn_location_index, es->spawn_location_index);
    EXPECT_EQ(eo->ribbon_emitter_index, FYR_INVALID_INDEX);
    EXPECT_EQ(eo->runtime_flags, FYR_EMITTER_FIRST_UPDATE);

    // Clearing returns the spawn-location bank once, under the source only.
    fyr_ClearParticles(s, false);
    EXPECT_EQ(fyr__storage_map_size(&s->free_spawn_location_banks), 1u);
    const fyr_vector *cached = fyr__storage_map_get<fyr_vector>(&s->free_spawn_location_banks, source->uid);
    ASSERT_NE(cached, nullptr);
    // Source and Other both hold bank index 0. If each of them returned it, the bank would be
    // cached twice and later handed to two sources.
    EXPECT_EQ(cached->count, 1u);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(s->spawn_location_banks.count, 1u);
    // The links are made anew at each add, so Other finds the source's recycled bank again.
    EXPECT_EQ(fyr__get_emitter_state(s, 1)->spawn_location_index, 0u);
}

// A GPU group is identified by the settings index together with the maximum life. Emitters that
// agree in both share one group, even across effects, and the group counts its users.
TEST_F(StageTest, GpuGroupsAreSharedByKeyAcrossEffects) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e1 = effect("E1");
    fyr_effect_descriptor *g1 = particle(e1, "G1");
    fyr_effect_descriptor *g2 = particle(e1, "G2");
    fyr_effect_descriptor *cpu = particle(e1, "Cpu");
    // Running on the GPU is a property flag, unlike the enabled and hidden flags, which are option
    // flags.
    g1->property_flags |= FYR_PROPERTY_RUN_ON_GPU;
    g2->property_flags |= FYR_PROPERTY_RUN_ON_GPU;
    g1->max_life = 1000.0f;
    g2->max_life = 30.0f;
    (void)cpu;
    fyr_effect_descriptor *e2 = effect("E2");
    fyr_effect_descriptor *g3 = particle(e2, "G3");
    g3->property_flags |= FYR_PROPERTY_RUN_ON_GPU;
    g3->settings_index = g1->settings_index;  // same key as G1 ...
    g3->max_life = 1000.0f;                   // ... and the same lifetime

    ASSERT_EQ(fyr_AddEffectToStage(s, e1), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, e2), 1);
    ASSERT_EQ(s->gpu_groups.count, 2u);
    ASSERT_EQ(s->gpu_group_keys.count, 2u);
    const fyr_gpu_group_key *keys = fyr__vector_data<fyr_gpu_group_key>(&s->gpu_group_keys);
    // The keys are sorted by hash so that they can be searched quickly, while the groups stay in
    // the order they were made. Each key's `index` leads from one order to the other.
    EXPECT_LT(keys[0].hash, keys[1].hash);

    const fyr_emitter_state *s1 = fyr__get_emitter_state(s, 0);
    const fyr_emitter_state *s2 = fyr__get_emitter_state(s, 1);
    const fyr_emitter_state *s3 = fyr__get_emitter_state(s, 2);
    // States run on across effects: E1 takes 0 to 2, with its CPU emitter at 2, and G3 of E2 is
    // number 3.
    const fyr_emitter_state *s4 = fyr__get_emitter_state(s, 3);
    EXPECT_EQ(s1->gpu_group_index, 0);
    EXPECT_EQ(s2->gpu_group_index, 1);
    EXPECT_EQ(s3->gpu_group_index, -1);
    EXPECT_EQ(s4->gpu_group_index, 0);
    // G3 joined group 0 after group 1 had been made, and the value stayed at 1, so joining an
    // existing group does not change it.
    EXPECT_EQ(s->last_gpu_group, 1);

    const fyr_gpu_group *group = fyr__vector_at<fyr_gpu_group>(&s->gpu_groups, 0);
    EXPECT_EQ(group->key, (i32)g1->settings_index);
    EXPECT_EQ(group->lifetime, 1000.0f);
    // The two users are G1 and G3.
    EXPECT_EQ(group->users, 2u);
    EXPECT_EQ(group->capacity, 100000u);
    EXPECT_EQ(group->batch_slots, 127u);  // floor(1000 / 8) + 2
    EXPECT_EQ(group->batches.count, 127u);
    EXPECT_EQ(group->batch_start, 0u);
    EXPECT_EQ(group->live_particles, 0u);
    const fyr_gpu_group *small = fyr__vector_at<fyr_gpu_group>(&s->gpu_groups, 1);
    EXPECT_EQ(small->users, 1u);
    EXPECT_EQ(small->batch_slots, 5u);  // floor(30 / 8) + 2

    // The key is the one-shot hash of the eight key bytes.
    u8 bytes[8];
    i32 k = (i32)g1->settings_index;
    f32 l = 1000.0f;
    // The settings index fills the first four bytes and the lifetime the last four. Copying them
    // byte by byte gives the same layout as the key without any padding.
    memcpy(bytes, &k, 4);
    memcpy(bytes + 4, &l, 4);
    const u64 hash = XXH64(bytes, 8, 0);
    // Sorting by hash may put group 0's key in either place, so both are accepted, provided the
    // entry with this hash leads to group 0.
    EXPECT_TRUE(keys[0].hash == hash ? keys[0].index == 0 : keys[1].index == 0 && keys[1].hash == hash);
}

TEST_F(StageTest, PathEmittersGetTheirPathCopies) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    struct Case {
        u32 rotating;  // runtime flag 0x8000000
        u32 max_paths;
        // Copies that start use up cycles: 5 cycles for 3 copies leave 2. With 2 cycles for 3
        // copies none remain, and the third copy starts in state -1.
        u32 max_cycles;
        // With a stagger the copies of a rotating path do not start together: in the case of 4
        // paths and a stagger of 100, the first is active and the other three start at -1.
        f32 stagger;
        u32 options;
        // The ring has one copy for each allowed path but at least one, so a maximum of 0 still
        // gives a ring of 1.
        u32 ring, active, remaining;
        std::vector<i32> states;
    } cases[] = {
        {0, 3, 0, 0, 0, 3, 1, 0, {0, 0, 0}},
        {1, 3, 5, 0, 0, 3, 3, 2, {0, 0, 0}},
        {1, 3, 2, 0, 0, 3, 3, 0, {0, 0, -1}},
        {1, 4, 0, 100, 0, 4, 1, 0, {0, -1, -1, -1}},
        {1, 0, 0, 0, 0, 1, 1, 0, {0}},  // no ring size: one copy
        {0, 2, 0, 0, FYR_OPTION_GRID_SPAWN_CLOCKWISE, 2, 1, 0, {0, 0}},
    };
    std::vector<fyr_effect_descriptor *> emitters;
    for (const Case &c : cases) {
        fyr_effect_descriptor *d = particle(e, ("P" + std::to_string(emitters.size())).c_str());
        // The clockwise bit is cleared before the case's options are added, so the case alone
        // decides it, whatever a new emitter starts with.
        d->option_flags = (d->option_flags & ~FYR_OPTION_GRID_SPAWN_CLOCKWISE) | c.options;
        fyr__get_emitter_properties(d)->emission_type = EmissionType_Path;
        fyr__get_or_add_emitter_path(d);
        fyr_emitter_path *path = fyr__get_emitter_path(d);
        ASSERT_NE(path, nullptr);
        fyr__vector_clear(&path->nodes);
        for (u32 i = 0; i < 6; ++i) fyr__vector_push_back<fyr_path_node>(&path->nodes, {0.0f, (f32)i, 0.0f});
        // Needed after the nodes are replaced, so that whatever the path derives from its nodes
        // matches the new six.
        fyr__rebuild_path_nodes(path);
        path->path_node_count = 6;
        path->maximum_active_paths = c.max_paths;
        path->maximum_path_cycles = c.max_cycles;
        path->path_rotation_stagger = c.stagger;
        path->path_rotation_range = 1.0f;
        path->path_rotation_pitch = 0.25f;
        // Assigned and not added, so no other runtime flag can affect how the copies are set up.
        d->runtime_flags = c.rotating ? FYR_RUNTIME_PATH_ROTATION : 0;
        emitters.push_back(d);
    }
    fyr_SetStageSeed(s, 7);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // The particle emitters were added in the order of the cases, so state i belongs to case i.
    for (u32 i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const fyr_emitter_state *st = fyr__get_emitter_state(s, i);
        ASSERT_NE(st->path_copies, nullptr) << i;
        ASSERT_NE(st->path_copy_slot, FYR_INVALID_INDEX);
        // The block is reachable by pointer and by table slot, and both have to name the same
        // memory.
        EXPECT_EQ(s->path_copy_blocks.blocks[st->path_copy_slot], st->path_copies);
        EXPECT_EQ(st->active_path_copies, c.active) << i;
        EXPECT_EQ(st->remaining_path_cycles, (i32)c.remaining) << i;
        EXPECT_EQ(st->path_copy_cursor, 0u);
        EXPECT_EQ(st->path_copy_ring_start, 0u);
        // With six nodes a path starts at 6 - 4 = 2; with the clockwise option it starts at 0, the
        // other end.
        const f32 start = (c.options & FYR_OPTION_GRID_SPAWN_CLOCKWISE) ? 0.0f : 2.0f;  // node count - 4
        EXPECT_EQ(st->path_copies[0].grid_position, start) << i;
        for (u32 k = 0; k < c.ring; ++k) EXPECT_EQ(st->path_copies[k].state, c.states[k]) << i << " copy " << k;
        // Rotations are checked for active copies of rotating cases alone.
        for (u32 k = 0; c.rotating && k < c.active; ++k) {
            const u64 q = st->path_copies[k].rotation;
            // The rotation is a quaternion packed into 64 bits as four signed 16-bit parts, x
            // lowest and w highest, with 32767 standing for 1. Rounding to 16 bits is why the
            // length is compared with a tolerance.
            const f32 x = (i16)(q & 0xFFFF) / 32767.0f, y = (i16)((q >> 16) & 0xFFFF) / 32767.0f;
            const f32 z = (i16)((q >> 32) & 0xFFFF) / 32767.0f, w = (i16)(q >> 48) / 32767.0f;
            EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0f, 1e-3f) << i << " copy " << k;
            // This value unpacks to x = y = z = 0 and w = 1, which is no rotation at all.
            EXPECT_NE(q, 0x7FFF000000000000ull);  // a range of 1 radian rotates
        }
    }
    EXPECT_EQ(s->path_copy_blocks.count, std::size(cases));
    // Cleared: the blocks go; the next add takes table slots from 0 again.
    fyr_ClearParticles(s, false);
    EXPECT_EQ(s->path_copy_blocks.count, 0u);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    EXPECT_EQ(fyr__get_emitter_state(s, 0)->path_copy_slot, 0u);
}

TEST_F(StageTest, AddingTheSameEffectTwiceGivesSeparateStates) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("E");
    particle(e, "A");
    ribbon(e, "R");
    // A range above zero makes each add draw a start offset from the stage's random state.
    e->noise_base_offset_range = 10.0f;
    fyr_SetStageSeed(s, 3);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 1);
    EXPECT_EQ(emitter_list(s, 0), std::vector<u32>{0});
    EXPECT_EQ(emitter_list(s, 1), std::vector<u32>{1});
    EXPECT_EQ(fyr__get_emitter_state(s, 1)->effect_state_index, 1u);
    // Emitter numbers start from 0 again for each effect, while the state indices run on through
    // the stage.
    EXPECT_EQ(fyr__get_emitter_state(s, 1)->emitter_number, 0u);
    EXPECT_EQ(fyr__get_ribbon_emitter_state(s, 1)->emitter_number, 1u);
    EXPECT_EQ(s->particle_banks.count, 2u);
    // Both ribbon emitters have 128 segments, so the second instance joins the first one's bucket.
    EXPECT_EQ(fyr__storage_map_size(&s->ribbon_buckets), 1u);
    EXPECT_EQ(fyr__get_ribbon_bucket(s, 128)->emitter_lists[s->current_buffer].count, 2u);
    // Start offsets come from the stage's random state.
    fyr_random_state expected;
    fyr_SeedRandom(&expected, 3);
    const f32 first = fyr__random_unit(&expected) * 10.0f;
    // The second offset is the very next draw, so one add of this effect takes exactly one number.
    // A further draw while adding would shift every later result for a given seed.
    const f32 second = fyr__random_unit(&expected) * 10.0f;
    EXPECT_EQ(fyr__get_effect_state(s, 0)->start_offset, first);
    EXPECT_EQ(fyr__get_effect_state(s, 1)->start_offset, second);
}

TEST_F(StageTest, ClearKeepsCapacityFlagsCameraAndRandomState) {
    fyr_stage *s = make_stage(5);
    fyr_effect_descriptor *e = effect("E");
    particle(e, "A");
    fyr_SetStageCamera(s, {1, 2, 3}, {4, 5, 6});
    fyr_SetStageSeed(s, 9);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Copied after the add, which may draw numbers, so that any difference later could come only
    // from the clear.
    const fyr_random_state random = s->random;
    // One flag of each sort: warming up describes the current run and is dropped by the clear,
    // while bounding boxes is a setting and stays.
    s->flags |= FYR_STAGE_WARMING_UP | FYR_STAGE_BOUNDING_BOXES;
    // No update runs here, so leftovers are set by hand in the sprite buffer, a layer count and a
    // layer buffer.
    s->sprites.count = 10;
    s->layer_sprite_counts[2] = 4;
    s->layer_sprite_buffers[1][3].count = 2;
    fyr_ClearParticles(s, false, 123);
    EXPECT_EQ(s->flags, 0x2000u | 0x80u | FYR_STAGE_BOUNDING_BOXES);
    EXPECT_EQ(s->effect_capacity, 5u);
    EXPECT_EQ(s->camera.z, 6.0f);
    EXPECT_EQ(s->random.s0, random.s0);
    EXPECT_EQ(s->random.s1, random.s1);
    EXPECT_EQ(s->sprites.count, 0u);
    EXPECT_EQ(s->layer_sprite_counts[2], 0u);
    EXPECT_EQ(s->layer_sprite_buffers[1][3].count, 0u);
    EXPECT_EQ(s->emitter_states.count, 0u);
    EXPECT_EQ(s->control_list.count, 0u);
}

// ---------------------------------------------------------------------------
// Shut-down

TEST(StageShutdown, StagesCreatedFreedAndLeftRegisteredShutDownCleanly) {
    // Shutting down takes apart the library's state for the whole process, so it runs in a child
    // process, where the other tests keep theirs. A false return stands for a step that did not go
    // as expected.
    fyr_test::ChildResult r = fyr_test::run_in_child([] {
        fyr_InitialiseMemory(64u << 20);
        fyr_effect_library *library = fyr_CreateLibrary();
        fyr_effect_descriptor *e = fyr__add_effect(library, "E");
        fyr_effect_descriptor *a = fyr_test::add_particle_emitter(e, "A");
        // Both flags are set so that spawn-location banks and GPU groups exist too and have to be
        // released at the end.
        a->option_flags |= FYR_OPTION_ENABLED | FYR_OPTION_SPAWN_LOCATION_SOURCE;
        a->property_flags |= FYR_PROPERTY_RUN_ON_GPU;
        fyr_effect_descriptor *r = fyr__add_emitter(e, "R");
        r->option_flags |= FYR_OPTION_ENABLED;

        // A null info is accepted here, so a stage can be made without filling in settings.
        fyr_stage *freed = fyr_CreateStage(nullptr);
        if (fyr_AddEffectToStage(freed, e) != 0) return false;
        fyr_ClearParticles(freed, false);
        // This add takes its banks from the free maps, so the stage is freed after a full cycle of
        // caching and reuse.
        if (fyr_AddEffectToStage(freed, e) != 0) return false;
        fyr_FreeStage(freed);

        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 1);
        fyr_stage *left = fyr_CreateStage(&info);
        if (fyr_AddEffectToStage(left, e) != 0 || fyr_AddEffectToStage(left, e) != 1) return false;
        // Two instances return their banks and one takes a bank back. The stage thus enters
        // shut-down with banks both in use and still cached.
        fyr_ClearParticles(left, false);
        if (fyr_AddEffectToStage(left, e) != 0) return false;
        // `left` was not freed and is still registered, so the shut-down has to deal with it.
        fyr_Shutdown();
        // The allocator pointer must be null afterwards, which shows that the library has let go
        // of its memory manager.
        return fyr__get_allocator() == nullptr;
    });
    EXPECT_EQ(r.exit_code, 0);
    // The whole output is compared, so any extra line, such as a report of memory still in use,
    // would make the test fail.
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

}  // namespace
