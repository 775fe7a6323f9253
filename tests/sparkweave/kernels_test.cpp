// Particle control kernels: the sprite instance they write, the lane model,
// ageing and removal, motion variants and the appearance words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sparkweave/sparkweave.h>

#include "kernel_rig.h"

using fyr_test::KernelRig;
using fyr_test::Particle;
using fyr_test::set_easing;

namespace {

// Runs one angle triple through the library's own four-lane conversion and returns lane 0. The
// tests compare this packed word with a sprite's word for exact equality, so both sides need the
// same rounding.
u64 packed_quaternion(f32 pitch, f32 yaw, f32 roll) {
    fyr_packed_quaternion_x4 q =
        fyr__euler_to_packed_quaternion_x4(_mm_set1_ps(pitch), _mm_set1_ps(yaw), _mm_set1_ps(roll));
    u64 out[4];
    fyr__store_packed_quaternion_x4(out, q);
    return out[0];
}

// Three 10-bit fields hold x, y and z from the high bits down. 511 stands for 0 and 1022 for +1,
// so this is (0, 1, 0).
constexpr u32 kUp = (511u << 20) | (1022u << 10) | 511u;

}  // namespace

// ---------------------------------------------------------------------------
// The sprite instance

TEST_F(KernelRig, GoldenSpriteInstance) {
    // Each curve starts and ends at the same value, so its sample does not depend on the
    // particle's age of 0.5. A wrong word below then points at packing or scaling, not at curve
    // sampling.
    set_easing(graph(FYR_EMITTER_GRAPH_STRETCH), 2.0f, 2.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_WIDTH), 1.0f, 1.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_HEIGHT), 0.5f, 0.5f);
    set_easing(graph(FYR_EMITTER_GRAPH_INTENSITY), 2.0f, 2.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_GRADIENT_MAPPER), 0.25f, 0.25f);
    set_easing(graph(FYR_EMITTER_GRAPH_CURVED_ALPHA), 1.0f, 1.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_ALPHA_SHARPNESS), 0.5f, 0.5f);
    e->gpu_data_index = 5;
    e->image_end_frame = 3.0f;
    Particle q;
    q.age = 500.0f;
    q.life = 1000.0f;
    q.position = {1.0f, 2.0f, 3.0f};
    q.direction = kUp;
    q.base_velocity = 10.0f;
    q.base_width = 2.0f;
    q.base_height = 3.0f;
    q.intensity = 1.5f;
    q.image_frame = 2.0f;
    q.captured_index = 7;
    fill(0, {q});
    stage->sprite_buffer = 0;

    // The job is built by hand because global_stretch belongs to the work entry and has to be set
    // before the kernel runs.
    fyr_control_work_entry job = make_job(0, 1, 0, 0);
    job.global_stretch = 1.5f;
    fyr__control_particles(nullptr, &job);

    const fyr_sprite_instance &s = sprites()[0];
    // 0: world position (+y at 10 units/s for 16 ms), 12: stretch 2 x 1.5.
    EXPECT_NEAR(s.position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(s.position[1], 2.16f, 1e-5f);
    EXPECT_NEAR(s.position[2], 3.0f, 1e-5f);
    EXPECT_EQ(s.stretch, 3.0f);
    // 16: orientation of roll 0 in the library's packed form.
    u64 quaternion;
    // The eight bytes are copied into one integer so that the packed orientation is compared bit
    // for bit, with no float tolerance.
    memcpy(&quaternion, s.quaternion, 8);
    EXPECT_EQ(quaternion, packed_quaternion(0.0f, 0.0f, 0.0f));
    // 24: 2 x 511.984375 = 1023.97 and 3 x 0.5 x 511.984375 = 767.98, truncated.
    EXPECT_EQ(s.size, 1023u | (767u << 16));
    // 28: vector_align_type 0: no alignment vector.
    EXPECT_EQ(s.alignment, 0u);
    // 32: intensity 2 x 1.5 x 255.9921875 = 767.98; gradient 0.25 -> 63.998.
    EXPECT_EQ(s.intensity_gradient, 767u | (63u << 16));
    // 36: curved 1 -> 255, sharpness 0.5 -> 127, normalised age 0.5 -> 127.
    EXPECT_EQ(s.alpha_age, 255u | (127u << 8) | (127u << 16));
    // 40: frame 2, interpolated, emitter GPU record 5.
    EXPECT_EQ(s.image_frame, 2u | 0x8000u | (5u << 16));
    // 44: link to sprite 7 of the other buffer (current buffer 0).
    EXPECT_EQ(s.captured_index, 0x40000007u);

    // Bytes as the renderer reads them (little-endian words at their offsets).
    const u8 *bytes = (const u8 *)&s;
    u32 word;
    memcpy(&word, bytes + 24, 4);
    // The low half 0x03FF is the width 1023 and the high half 0x02FF is the height 767.
    EXPECT_EQ(word, 0x02FF03FFu);
    memcpy(&word, bytes + 32, 4);
    EXPECT_EQ(word, 0x003F02FFu);
    memcpy(&word, bytes + 36, 4);
    // From the low byte up: curved alpha 0xFF, sharpness 0x7F, age 0x7F, and a top byte left at
    // zero.
    EXPECT_EQ(word, 0x007F7FFFu);
    memcpy(&word, bytes + 40, 4);
    // The high half is the GPU record 5. The low half is frame 2 with bit 15, the interpolation
    // bit, set.
    EXPECT_EQ(word, 0x00058002u);
    memcpy(&word, bytes + 44, 4);
    EXPECT_EQ(word, 0x40000007u);

    // The particle remembers its sprite for the next frame's link.
    EXPECT_EQ(p->captured_index[slot(0)], 0u);
    // The moved position is also written back to the particle, so the next tick continues from
    // 2.16 and not from 2.
    EXPECT_NEAR(p->position_y[slot(0)], 2.16f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Lane model

TEST_F(KernelRig, BankOffTheLaneBoundaryGivesDenseSprites) {
    // Ring start 2: particles occupy lanes 2.. of the first group.
    std::vector<Particle> particles(11);
    // The x position doubles as the particle's number, so a sprite written to the wrong place
    // shows which particle it came from. With ring start 2 the eleven particles fill slots 2 to
    // 12, which touch four groups of four lanes, the first and last only in part.
    for (u32 i = 0; i < particles.size(); ++i) particles[i].position = {(f32)i, 0.0f, 0.0f};
    fill(2, particles);
    memset(stage->sprites.data, 0xAB, 48u * 16u);
    const u32 sentinel = 0xABABABABu;

    // The sprites must not depend on how the bank is divided into jobs: 4096 takes the whole bank
    // at once, while 4 and 8 split it between lane groups.
    for (u32 job_size : {4096u, 4u, 8u}) {
        SCOPED_TRACE(job_size);
        memset(stage->sprites.data, 0xAB, 48u * 16u);
        // The previous pass wrote its results back into the particle arrays, so every particle is
        // restored before the next job size is tried.
        for (u32 i = 0; i < particles.size(); ++i) put(i, particles[i]);
        control(job_size);
        for (u32 i = 0; i < particles.size(); ++i) EXPECT_FLOAT_EQ(sprites()[i].position[0], (f32)i) << i;
        u32 after;
        // Sprite 11 is the first one past the particles. Unused lanes of the last group must not
        // spill into it, so its fill pattern has to survive.
        memcpy(&after, &sprites()[particles.size()], 4);
        EXPECT_EQ(after, sentinel) << "no sprite past the particles";
        // captured_index names each particle's own sprite.
        for (u32 i = 0; i < particles.size(); ++i) EXPECT_EQ(p->captured_index[slot(i)], i);
    }
}

// In a depth-ordered effect a sprite goes to the index held in the particle's depth_index, not to
// its place in the ring. The kernel also refreshes the sort key of that same depth entry.
TEST_F(KernelRig, OrderedEffectWritesSpritesAtDepthPositions) {
    fx->descriptor_flags = FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    fx->layer_sprite_offsets[0] = 0;
    std::vector<Particle> particles(3);
    for (u32 i = 0; i < 3; ++i) particles[i].position = {(f32)i + 1.0f, 0.0f, 0.0f};
    fill(1, particles);
    // Each layer has two depth lists, and the low bit of depth_list_buffers selects the current
    // one. The entries have to exist before the kernel runs, because it writes keys into them by
    // index.
    fyr_vector *list = &fx->depth_lists[0][fx->depth_list_buffers[0] & 1];
    fyr__vector_set_type<fyr_depth_entry>(list);
    for (u32 i = 0; i < 3; ++i) fyr__vector_push_back<fyr_depth_entry>(list, {0u, 0.0f});
    // Depth positions 2, 0, 1.
    p->depth_index[slot(0)] = 2;
    p->depth_index[slot(1)] = 0;
    p->depth_index[slot(2)] = 1;
    stage->camera = {0.0f, 0.0f, 0.0f};
    control();
    // Particle 0 at x = 1 has depth position 2, so it must turn up as sprite 2. The other two
    // follow the same rule.
    EXPECT_FLOAT_EQ(sprites()[2].position[0], 1.0f);
    EXPECT_FLOAT_EQ(sprites()[0].position[0], 2.0f);
    EXPECT_FLOAT_EQ(sprites()[1].position[0], 3.0f);
    // Depth keys are squared distances to the camera.
    fyr_depth_entry *entries = fyr__vector_data<fyr_depth_entry>(list);
    // The keys sit at the depth positions too: particle 0 at distance 1 gives 1 in entry 2,
    // particle 1 at distance 2 gives 4 in entry 0, and particle 2 at distance 3 gives 9 in entry
    // 1.
    EXPECT_FLOAT_EQ(entries[2].key, 1.0f);
    EXPECT_FLOAT_EQ(entries[0].key, 4.0f);
    EXPECT_FLOAT_EQ(entries[1].key, 9.0f);
}

// Nine particles meet room for four sprites. The kernel must fill those four and drop the other
// five without touching memory behind the buffer.
TEST_F(KernelRig, SpritesNeverPassTheOutputCapacity) {
    std::vector<Particle> particles(9);
    fill(0, particles);
    const u32 capacity = stage->sprites.capacity;
    e->first_sprite = capacity - 4;  // room for four sprites only
    // The output is a block with a sentinel region of eight sprites past the
    // capacity that the stage's vector reports.
    const u32 spare = 8;
    const u64 bytes = (u64)capacity * sizeof(fyr_sprite_instance);
    const u64 spare_bytes = (u64)spare * sizeof(fyr_sprite_instance);
    void *own = stage->sprites.data;
    u8 *block = (u8 *)fyr_AllocateAligned(fyr__get_allocator(), bytes + spare_bytes, 16);
    ASSERT_NE(block, nullptr);
    // The usable part is zeroed first, so a size other than 0 in the last four sprites can only
    // have been written by this control pass.
    memset(block, 0, bytes);
    memset(block + bytes, 0xCD, spare_bytes);
    // The vector keeps reporting its old capacity while its data now points at the larger block. A
    // write past the limit therefore lands in the pattern and can be detected instead of
    // corrupting the heap.
    stage->sprites.data = block;
    control();
    for (u32 i = capacity - 4; i < capacity; ++i) EXPECT_NE(sprites()[i].size, 0u) << i;
    const std::vector<u8> sentinel(spare_bytes, 0xCD);
    EXPECT_EQ(memcmp(block + bytes, sentinel.data(), spare_bytes), 0) << "a sprite was written past the capacity";
    // The stage gets its own buffer back before the block is freed; otherwise the vector would be
    // left pointing at released memory.
    stage->sprites.data = own;
    fyr_FreeMemory(fyr__get_allocator(), block);
}

// ---------------------------------------------------------------------------
// Ageing and removal

TEST_F(KernelRig, SingleShotLimits) {
    e->option_flags |= FYR_OPTION_SINGLE;
    e->runtime_flags |= FYR_RUNTIME_SINGLE;
    // The step equals the particle's life, so each call of age() brings exactly one expiry and the
    // tick number equals the number of loops.
    set_step(100.0);
    Particle q;
    q.life = 100.0f;  // expires every tick
    fill(0, {q});

    properties->single_shot_limit = 3;
    for (u32 tick = 1; tick <= 3; ++tick) {
        age();
        // With a limit of 3 the first two expiries restart the particle and the third removes it.
        ASSERT_EQ(bank->buffer.count, tick < 3 ? 1u : 0u) << "tick " << tick;
        if (tick < 3) {
            const u32 s = slot(0);
            EXPECT_EQ(p->age[s], 0.0f) << "restarted";
            // The low eight bits of the flags word count the loops; the state flags live above
            // them.
            EXPECT_EQ(p->flags[s] & 0xFFu, tick);
            EXPECT_TRUE(p->flags[s] & FYR_PARTICLE_JUMPED);
            EXPECT_FALSE(p->flags[s] & FYR_PARTICLE_DEAD);
            // Only age() runs here, and it is the control pass that consumes the jump mark.
            // Clearing it by hand lets the next tick show that a restart sets it again.
            p->flags[s] &= ~FYR_PARTICLE_JUMPED;
        }
    }

    // Limit 0: restarts at every expiry, also after the loop count passed 255.
    properties->single_shot_limit = 0;
    // The limit of 3 has emptied the bank, so a new particle is needed for the unlimited case.
    fill(0, {q});
    for (u32 tick = 1; tick <= 300; ++tick) age();
    ASSERT_EQ(bank->buffer.count, 1u);
    // 300 loops leave 300 - 256 = 44 in the eight-bit counter. The wrap must not carry into the
    // flags above it, which the check for the dead flag confirms.
    EXPECT_EQ(p->flags[slot(0)] & 0xFFu, 300u & 0xFFu);
    EXPECT_FALSE(p->flags[slot(0)] & FYR_PARTICLE_DEAD);

    // Stopping kills it at once.
    e->runtime_flags |= FYR_EMITTER_STOPPING;
    age();
    EXPECT_EQ(bank->buffer.count, 0u);
}

// Without the single option, particles leave only from the front of the ring. One that expires
// behind a living particle is marked dead and keeps its slot until the front reaches it.
TEST_F(KernelRig, OutOfOrderExpiryWaitsForTheFront) {
    set_step(100.0);
    e->max_life = 1000.0f;
    Particle old_one, short_one, young;
    old_one.age = 500.0f;
    old_one.life = 1000.0f;
    short_one.age = 0.0f;
    short_one.life = 50.0f;  // expires in the first tick
    young.life = 1000.0f;
    fill(0, {old_one, short_one, young});
    age();
    // The short particle has expired, but the older one in front of it is still alive at age 600,
    // so the count does not change.
    EXPECT_EQ(bank->buffer.count, 3u);
    EXPECT_TRUE(p->flags[slot(1)] & FYR_PARTICLE_DEAD);
    control();
    EXPECT_EQ(sprites()[1].size, 0u) << "a dead particle is drawn with zero size";
    EXPECT_NE(sprites()[0].size, 0u);
    // The front particle reaches the maximum life four ticks later and goes;
    // the dead one behind it waits until its own age reaches the maximum
    // life (with the young one, five ticks after that).
    for (u32 tick = 0; tick < 3; ++tick) age();
    // Three more ticks bring the front particle to age 900, still one step short of the maximum
    // life of 1000.
    EXPECT_EQ(bank->buffer.count, 3u);
    age();
    EXPECT_EQ(bank->buffer.count, 2u);
    // Here the front particle has reached 1000 and goes alone. The dead one behind it has only
    // reached 500.
    EXPECT_EQ(bank->removed, 1u);
    EXPECT_EQ(bank->buffer.start, 1u);
    for (u32 tick = 0; tick < 4; ++tick) age();
    EXPECT_EQ(bank->buffer.count, 2u);
    age();
    EXPECT_EQ(bank->buffer.count, 0u);
    // The count of removals covers the latest age() call only: it is 2 for the dead and the young
    // particle, not 3 for the whole test.
    EXPECT_EQ(bank->removed, 2u);
}

// Single emitters close gaps in the middle of the ring, so particles change slots. Their order has
// to survive the move, and the depth entries, which name particles by slot, have to be rewritten
// with them.
TEST_F(KernelRig, CompactionKeepsSpawnOrderAndDepthIds) {
    e->option_flags |= FYR_OPTION_SINGLE;
    e->runtime_flags |= FYR_RUNTIME_SINGLE;
    fx->descriptor_flags = FYR_EFFECT_DRAW_ORDER_BY_AGE;
    set_step(10.0);
    std::vector<Particle> particles(5);
    for (u32 i = 0; i < 5; ++i) {
        particles[i].position = {(f32)i, 0.0f, 0.0f};
        particles[i].uid = 100 + i;
        particles[i].age = 10.0f * (f32)i;
    }
    // The five particles take slots 101, 102, 103, 0 and 1, so the compaction has to move data
    // across the ring's end.
    fill(101, particles);  // wraps around the ring end (capacity 104)
    fyr_vector *list = &fx->depth_lists[0][fx->depth_list_buffers[0] & 1];
    fyr__vector_set_type<fyr_depth_entry>(list);
    for (u32 i = 0; i < 5; ++i) {
        // Entry i names the slot of particle i, and depth_index points back from the particle to
        // the entry. Compaction must keep both directions in agreement.
        fyr__vector_push_back<fyr_depth_entry>(list, {FYR_PARTICLE_ID(e->particle_bank_index, slot(i)), 0.0f});
        p->depth_index[slot(i)] = i;
    }
    // A limit of 0 keeps the loop count from ending any particle, so the two marked by hand are
    // the only ones to go.
    properties->single_shot_limit = 0;
    p->flags[slot(1)] |= FYR_PARTICLE_DEAD;
    p->flags[slot(3)] |= FYR_PARTICLE_DEAD;
    age();
    ASSERT_EQ(bank->buffer.count, 3u);
    const u32 expected[3] = {0, 2, 4};
    fyr_depth_entry *entries = fyr__vector_data<fyr_depth_entry>(list);
    for (u32 i = 0; i < 3; ++i) {
        const u32 s = slot(i);
        EXPECT_FLOAT_EQ(p->position_x[s], (f32)expected[i]);
        EXPECT_EQ(p->uid[s], 100 + expected[i]);
        // Following depth_index from the new slot must lead to an entry that names this same slot.
        // A stale id here would make the sort refer to another particle.
        EXPECT_EQ(entries[p->depth_index[s]].particle_id, FYR_PARTICLE_ID(e->particle_bank_index, s));
        // Moved entries take the particle's age as their key.
        if (expected[i] != 4) {
            // Particle 4 is left out because the survivors are packed towards the newest end of
            // the ring, so it stays where it was. Particles 0 and 2 do move, and the key of 0.0
            // given above is replaced.
            EXPECT_FLOAT_EQ(entries[p->depth_index[s]].key, p->age[s]);
        }
    }
    // The entries of removed particles are marked and not erased. Erasing them would shift the
    // later entries and break the depth_index values of the survivors.
    EXPECT_EQ(entries[1].particle_id, FYR_REMOVED_PARTICLE_ID);
    EXPECT_EQ(entries[3].particle_id, FYR_REMOVED_PARTICLE_ID);
}

TEST_F(KernelRig, LineLoopWrapsAndIsNotInterpolated) {
    e->derived_flags = FYR_DERIVED_LINE_STILL | FYR_DERIVED_EDGE_TRAVERSAL | FYR_DERIVED_EDGE_LOOP;
    // The y size is the length of the line. A particle at 4.5 is past the end at 4 and wraps to
    // 4.5 - 4 = 0.5.
    e->emitter_size = {1.0f, 4.0f, 1.0f};
    Particle q;
    q.position = {0.0f, 4.5f, 0.0f};
    q.direction = kUp;
    fill(0, {q});
    control();
    EXPECT_FLOAT_EQ(p->position_y[slot(0)], 0.5f);
    EXPECT_EQ(sprites()[0].image_frame & 0x8000u, 0u) << "jumped: no interpolation";
    // The mask leaves the sprite index without the buffer bits. Index 0 is the particle's own
    // sprite, so nothing is blended across the jump from one end to the other.
    EXPECT_EQ(sprites()[0].captured_index & 0x0FFFFFFFu, 0u) << "links to itself";
    EXPECT_EQ(p->flags[slot(0)] & FYR_PARTICLE_JUMPED, 0u) << "the jump is consumed";
    control();
    // The second pass has no wrap, so interpolation must come back after a single frame.
    EXPECT_EQ(sprites()[0].image_frame & 0x8000u, 0x8000u);

    // Kill: below 0 or past the end.
    e->derived_flags = FYR_DERIVED_LINE_STILL | FYR_DERIVED_EDGE_TRAVERSAL | FYR_DERIVED_EDGE_KILL;
    Particle below = q, inside = q;
    below.position.y = -0.5f;
    inside.position.y = 2.0f;
    q.position.y = 4.5f;
    // Slot 0 is past the end, slot 1 is below the start and slot 2 is inside the line, so only the
    // first two may die.
    fill(0, {q, below, inside});
    control();
    EXPECT_TRUE(p->flags[slot(0)] & FYR_PARTICLE_DEAD);
    EXPECT_TRUE(p->flags[slot(1)] & FYR_PARTICLE_DEAD);
    EXPECT_FALSE(p->flags[slot(2)] & FYR_PARTICLE_DEAD);
}

// ---------------------------------------------------------------------------
// Motion

TEST(MotionVariants, TableOfFlags) {
    // The end behaviour matters only for a path with edge traversal and no trajectory: 0 loops,
    // while 1 and 2 both kill. The other rows pass different flags to show which one takes
    // precedence.
    struct Row {
        u32 derived, property;
        i32 end_behaviour;
        fyr_motion_variant expected;
    };
    const u32 path = FYR_DERIVED_PATH, edge = FYR_DERIVED_EDGE_TRAVERSAL, trajectory = FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    const Row rows[] = {
        {path | edge, trajectory, 0, FYR_MOTION_PATH_TRAJECTORY},
        {path, trajectory, 1, FYR_MOTION_PATH_TRAJECTORY},
        {path | edge, 0, 1, FYR_MOTION_PATH_KILL},
        {path | edge, 0, 2, FYR_MOTION_PATH_KILL},
        {path | edge, 0, 0, FYR_MOTION_PATH_LOOP},
        {path, 0, 0, FYR_MOTION_DIRECTION},  // a path emitter without traversal moves freely
        {FYR_DERIVED_LINE_STILL | FYR_DERIVED_PATH_TRAJECTORY, 0, 0, FYR_MOTION_LINE_TRAJECTORY},
        {FYR_DERIVED_LINE_MOVING | FYR_DERIVED_PATH_TRAJECTORY, 0, 0, FYR_MOTION_LINE_TRAJECTORY},
        {FYR_DERIVED_LINE_MOVING, 0, 0, FYR_MOTION_DIRECTION},
        {FYR_DERIVED_MOTION_RANDOMNESS, 0, 0, FYR_MOTION_DIRECTION_WHITE_NOISE},
        {FYR_DERIVED_SIMPLEX_NOISE, 0, 0, FYR_MOTION_DIRECTION_SIMPLEX},
        {FYR_DERIVED_CURL_NOISE, 0, 0, FYR_MOTION_DIRECTION_CURL},
        {0, 0, 0, FYR_MOTION_DIRECTION},
        {FYR_DERIVED_ORBITAL | FYR_DERIVED_SIMPLEX_NOISE, 0, 0, FYR_MOTION_ORBITAL_SIMPLEX},
        {FYR_DERIVED_ORBITAL | FYR_DERIVED_CURL_NOISE, 0, 0, FYR_MOTION_ORBITAL_CURL},
        {FYR_DERIVED_ORBITAL | FYR_DERIVED_MOTION_RANDOMNESS, 0, 0, FYR_MOTION_ORBITAL_WHITE_NOISE},
        {FYR_DERIVED_ORBITAL, 0, 0, FYR_MOTION_ORBITAL},
        // Path traversal wins over orbit and noise; the line trajectory over noise.
        {path | edge | FYR_DERIVED_ORBITAL | FYR_DERIVED_CURL_NOISE, 0, 0, FYR_MOTION_PATH_LOOP},
        {FYR_DERIVED_LINE_STILL | FYR_DERIVED_PATH_TRAJECTORY | FYR_DERIVED_SIMPLEX_NOISE, 0, 0,
         FYR_MOTION_LINE_TRAJECTORY},
    };
    for (const Row &row : rows)
        EXPECT_EQ(fyr__choose_motion_variant(row.derived, row.property, row.end_behaviour), row.expected)
            << std::hex << row.derived << " " << row.property << " " << row.end_behaviour;
}

// The travel time is limited by the particle's age, so one spawned during the tick does not move
// for time before its birth. At 100 units/s, 8 ms gives 0.8 and the full 16 ms gives 1.6.
TEST_F(KernelRig, YoungParticleMovesPartOfTheStep) {
    Particle young, grown;
    young.age = 8.0f;  // half of the 16 ms tick
    young.base_velocity = 100.0f;
    grown = young;
    grown.age = 100.0f;
    fill(0, {young, grown});
    control();
    EXPECT_NEAR(p->position_y[slot(0)], 0.8f, 1e-5f);
    EXPECT_NEAR(p->position_y[slot(1)], 1.6f, 1e-5f);
}

TEST_F(KernelRig, OrbitKeepsItsCircleAndHasNoTangentOnTheAxis) {
    e->derived_flags = FYR_DERIVED_ORBITAL;
    e->world_position = {0.0f, 0.0f, 0.0f};
    Particle q;
    q.age = 100.0f;
    q.life = 1e9f;
    q.base_velocity = 1.0f;
    q.position = {2.0f, 0.0f, 0.0f};
    // This particle sits on the y axis through the emitter, where its distance from the axis is
    // zero and no tangent direction exists. It must stay exactly in place and not turn into NaN.
    Particle axis = q;
    axis.position = {0.0f, 5.0f, 0.0f};
    fill(0, {q, axis});
    // 600 ticks of 16 ms at 1 unit/s cover 9.6 units, about three quarters of the circle's 12.57.
    for (u32 tick = 0; tick < 600; ++tick) control();
    const f32 r = std::sqrt(p->position_x[slot(0)] * p->position_x[slot(0)] +
                            p->position_z[slot(0)] * p->position_z[slot(0)]);
    // Plain steps along the tangent would widen the circle a little: each adds 0.016 squared to
    // the squared radius, 0.1536 in all, which gives about 2.038. The tolerance allows for that
    // but not for a real drift.
    EXPECT_NEAR(r, 2.0f, 0.05f);
    EXPECT_NE(p->position_z[slot(0)], 0.0f) << "it moved along the circle";
    EXPECT_EQ(p->position_x[slot(1)], 0.0f);
    EXPECT_EQ(p->position_y[slot(1)], 5.0f);
    EXPECT_EQ(p->position_z[slot(1)], 0.0f);
}

TEST_F(KernelRig, WhiteNoiseWithoutStrengthFollowsTheDirection) {
    e->derived_flags = FYR_DERIVED_MOTION_RANDOMNESS;
    // At zero strength the random part must vanish and leave the plain direction, 10 units/s x
    // 0.016 s = 0.16 along x.
    set_easing(graph(FYR_EMITTER_GRAPH_MOTION_RANDOMNESS), 0.0f, 0.0f);
    Particle q;
    q.age = 100.0f;
    q.base_velocity = 10.0f;
    q.direction = (1022u << 20) | (511u << 10) | 511u;  // +x
    q.uid = 12345;
    fill(0, {q});
    control();
    EXPECT_NEAR(p->position_x[slot(0)], 0.16f, 1e-3f);
    EXPECT_NEAR(p->position_y[slot(0)], 0.0f, 1e-6f);
    EXPECT_NEAR(p->position_z[slot(0)], 0.0f, 1e-6f);

    // With strength it wanders, differently for each id, repeatably.
    set_easing(graph(FYR_EMITTER_GRAPH_MOTION_RANDOMNESS), 1.0f, 1.0f);
    Particle other = q;
    other.uid = 999;
    // Slots 0 and 2 hold the same particle with the same id in different lanes. Equal results show
    // that the noise depends on the id and not on the lane.
    fill(0, {q, other, q});
    control();
    EXPECT_NE(p->position_y[slot(0)], p->position_y[slot(1)]);
    EXPECT_EQ(p->position_y[slot(0)], p->position_y[slot(2)]);
}

TEST_F(KernelRig, NoiseVariantsStayFinite) {
    for (u32 flag : {FYR_DERIVED_SIMPLEX_NOISE, FYR_DERIVED_CURL_NOISE}) {
        SCOPED_TRACE(flag);
        e->derived_flags = flag;
        Particle q, zero_resolution;
        q.age = 100.0f;
        q.base_velocity = 1.0f;
        q.position = {0.3f, 0.7f, -1.2f};
        q.noise_resolution = 2.0f;
        zero_resolution = q;
        // A noise resolution of 0 is the edge case: the position must still come out finite. It
        // shares a group with a normal particle, so both are computed side by side.
        zero_resolution.noise_resolution = 0.0f;
        fill(0, {q, zero_resolution});
        control();
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_TRUE(std::isfinite(p->position_x[slot(i)]));
            EXPECT_TRUE(std::isfinite(p->position_y[slot(i)]));
            EXPECT_TRUE(std::isfinite(p->position_z[slot(i)]));
        }
        EXPECT_NE(p->position_x[slot(0)], 0.3f) << "noise moved it sideways";
    }
}

namespace {

// A path emitter on a straight path of `nodes` points up the y axis.
void use_straight_path(KernelRig *rig, fyr_emitter_state *e, fyr_effect_descriptor *d, u32 nodes) {
    // The index has to be stored in the descriptor first, because the next call finds the path
    // through it.
    d->emitter_path_index = fyr__add_emitter_path(d->library);
    fyr_emitter_path *path = fyr__get_emitter_path(d);
    path->nodes.count = 0;
    for (u32 i = 0; i < nodes; ++i) fyr__vector_push_back<fyr_path_node>(&path->nodes, {0.0f, (f32)i, 0.0f});
    path->path_node_count = nodes;
    path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
    // A zero handle, together with the unit emitter size set below, leaves the node coordinates
    // unchanged, so the tests can read the expected y straight from the node numbers.
    path->path_handle_x = path->path_handle_y = path->path_handle_z = 0.0f;
    // The rebuild works from the nodes and settings above, so it comes after all of them are in
    // place.
    fyr__rebuild_path_nodes(path);
    // The running emitter holds its own path index beside the descriptor's, and both must name the
    // same path.
    e->emitter_path_index = d->emitter_path_index;
    e->emitter_size = {1.0f, 1.0f, 1.0f};
    e->emitter_handle = {0.0f, 0.0f, 0.0f};
    (void)rig;
}

}  // namespace

// The path has three segments fewer than it has nodes, and segment k runs from node k + 1 to node
// k + 2. On this line y is therefore the path position plus 1, over a range from 1 to 4.
TEST_F(KernelRig, PathLoopWrapsAndPathKillClamps) {
    use_straight_path(this, e, descriptor, 6);  // 3 segments, y from 0 to 5
    properties->emission_type = EmissionType_Path;
    e->derived_flags = FYR_DERIVED_PATH | FYR_DERIVED_EDGE_TRAVERSAL;
    settings->end_behaviour = FYR_END_BEHAVIOUR_LOOP;
    set_step(0.0);  // no travel: the position itself is under test
    Particle q;
    q.path_position = 3.25f;
    Particle far = q;
    far.path_position = 10.5f;  // more than one lap past the end
    fill(0, {q, far});
    control();
    EXPECT_FLOAT_EQ(p->path_position[slot(0)], 0.25f);
    // 10.5 is three whole laps of 3 plus 1.5. Subtracting the path length just once would leave
    // 7.5, still past the end.
    EXPECT_FLOAT_EQ(p->path_position[slot(1)], 1.5f);
    EXPECT_EQ(sprites()[0].image_frame & 0x8000u, 0u) << "wrapped: not interpolated";
    // Segment 0 at t 0.25 lies at y = 1.25 (points 1 to 2 of the straight line).
    EXPECT_NEAR(p->position_y[slot(0)], 1.25f, 1e-5f);

    settings->end_behaviour = FYR_END_BEHAVIOUR_KILL;
    Particle past = q, negative = q, inside = q;
    past.path_position = 3.5f;
    negative.path_position = -0.5f;
    inside.path_position = 1.0f;
    fill(0, {past, negative, inside});
    control();
    EXPECT_TRUE(p->flags[slot(0)] & FYR_PARTICLE_DEAD);
    // 3.5 is held at the end position 3, which lies at y = 4. The dead particle thus keeps a valid
    // position on the path.
    EXPECT_NEAR(p->position_y[slot(0)], 4.0f, 1e-5f) << "clamped to the end of the last segment";
    EXPECT_TRUE(p->flags[slot(1)] & FYR_PARTICLE_DEAD);
    // A negative position is held at 0, the start of the first segment, which lies at y = 1.
    EXPECT_EQ(p->path_position[slot(1)], 0.0f);
    EXPECT_NEAR(p->position_y[slot(1)], 1.0f, 1e-5f);
    EXPECT_FALSE(p->flags[slot(2)] & FYR_PARTICLE_DEAD);

    // Trajectory with a velocity sample of 1 ends exactly at the path's end.
    descriptor->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    // The flag is set on the running emitter as well as on its descriptor, since each carries its
    // own copy of the property flags.
    e->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    Particle traveller;
    traveller.base_velocity = 1.0f;
    fill(0, {traveller});
    control();
    // The position is the velocity sample times the number of segments, 1 x 3. It does not build
    // up over time, so it reaches the end even with a step of 0, and it must not wrap back to 0.
    EXPECT_FLOAT_EQ(p->path_position[slot(0)], 3.0f);
    EXPECT_NEAR(p->position_y[slot(0)], 4.0f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Appearance

TEST_F(KernelRig, SizeRules) {
    // Different width and height samples show which curve was used: a base height of 0.75 gives
    // 2.25 with its own sample of 3 and 1.5 with the width's sample of 2.
    set_easing(graph(FYR_EMITTER_GRAPH_WIDTH), 2.0f, 2.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_HEIGHT), 3.0f, 3.0f);
    Particle q;
    q.base_width = 1.0f;
    q.base_height = 0.75f;
    Particle dead = q;
    dead.flags = FYR_PARTICLE_DEAD;
    Particle huge = q;
    // 2000 x 511.984375 is 1023968, far beyond 16 bits. Cut to its low bits it would read 40928, a
    // much smaller width, so the value has to stop at 65535.
    huge.base_width = 1000.0f;  // 2000 units: saturates
    struct Row {
        u32 property_flags;
        u32 width, height;
    };
    const Row rows[] = {
        {0, 1023, 1151},                                   // 2 and 2.25
        {FYR_PROPERTY_LIFETIME_UNIFORM_SIZE, 1023, 767},   // height uses the width sample: 1.5
        {FYR_PROPERTY_LIFETIME_UNIFORM_SIZE | FYR_PROPERTY_BASE_UNIFORM_SIZE, 1023, 767},  // min(2, 1.5)
    };
    for (const Row &row : rows) {
        e->property_flags = row.property_flags;
        fill(0, {q, dead, huge});
        control();
        EXPECT_EQ(sprites()[0].size, row.width | (row.height << 16)) << row.property_flags;
        EXPECT_EQ(sprites()[1].size, 0u) << "dead particles get size 0 before removal";
        EXPECT_EQ(sprites()[2].size & 0xFFFFu, 0xFFFFu) << "large sizes saturate";
    }
    // min(width, height) when the height sample is the smaller.
    e->property_flags = FYR_PROPERTY_LIFETIME_UNIFORM_SIZE | FYR_PROPERTY_BASE_UNIFORM_SIZE;
    // The height is now 4 x 2 = 8, so the minimum with the width of 2 applies and both halves hold
    // 1023.
    q.base_height = 4.0f;
    fill(0, {q});
    control();
    EXPECT_EQ(sprites()[0].size, 1023u | (1023u << 16));
    // Hidden emitters write size 0.
    e->option_flags |= FYR_OPTION_SOLO_MARK;
    control();
    EXPECT_EQ(sprites()[0].size, 0u);
}

TEST_F(KernelRig, ColourWordsAndAltSampling) {
    // The four curves rise from 0 to 1, so each sample equals the position at which the curve was
    // read. The packed values then tell whether that position came from the age or from the path.
    set_easing(graph(FYR_EMITTER_GRAPH_INTENSITY), 0.0f, 1.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_GRADIENT_MAPPER), 0.0f, 1.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_CURVED_ALPHA), 0.0f, 1.0f);
    set_easing(graph(FYR_EMITTER_GRAPH_ALPHA_SHARPNESS), 0.0f, 1.0f);
    use_straight_path(this, e, descriptor, 7);  // 4 segments
    properties->emission_type = EmissionType_Path;
    Particle q;
    q.age = 250.0f;  // a = 0.25
    // Seven nodes give four segments, so position 3 is 3 / 4 of the way along. It differs from the
    // age fraction 0.25 on purpose.
    q.path_position = 3.0f;  // path fraction 0.75
    Particle old = q;
    old.age = 1100.0f;  // past its life: the age byte wraps
    old.intensity = 400.0f;  // intensity saturates
    fill(0, {q, old});
    set_step(0.0);
    control();
    // 0.25 x 255.9921875 = 63.998, cut to 63 in both halves.
    EXPECT_EQ(sprites()[0].intensity_gradient, 63u | (63u << 16));
    EXPECT_EQ(sprites()[0].alpha_age, 63u | (63u << 8) | (63u << 16));
    // 1100 / 1000 of the life gives 1.1 x 255 = 280.5, cut to 280, of which the low byte is 24.
    // The mask on both sides states that wrap.
    EXPECT_EQ((sprites()[1].alpha_age >> 16) & 0xFFu, (u32)(255.0f * 1.1f) & 0xFFu);
    EXPECT_EQ(sprites()[1].intensity_gradient & 0xFFFFu, 0xFFFFu);

    // Alt colour sampling on a Path emitter: only the gradient position and
    // the age byte follow the path.
    e->property_flags = FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING;
    control();
    // The intensity still follows the age at 63, while the gradient follows the path: 0.75 x
    // 255.9921875 = 191.99, cut to 191.
    EXPECT_EQ(sprites()[0].intensity_gradient, 63u | (191u << 16));
    EXPECT_EQ(sprites()[0].alpha_age, 63u | (63u << 8) | (191u << 16));

    // Random colour replaces the gradient sample.
    e->option_flags |= FYR_OPTION_RANDOM_COLOR;
    q.random_color = 0.5f;
    fill(0, {q});
    control();
    // 0.5 x 255.9921875 = 127.996, cut to 127. The path position would have given 191, so this
    // also shows that random colour wins over alternative sampling.
    EXPECT_EQ(sprites()[0].intensity_gradient >> 16, 127u);
}

TEST_F(KernelRig, ImageFrames) {
    // The end frame is inclusive, so a loop is end + 1 frames long. With end 3, frame 9.5 wraps to
    // 1.5 and shows 1. Play once holds 9.5 at 3 instead, and reverse subtracts the result from the
    // end, giving 3 - 3 = 0.
    struct Row {
        u32 options;
        f32 end, frame;
        u32 shown;
    };
    const Row rows[] = {
        {0, 3.0f, 9.5f, 1},                     // 9.5 - 2 x 4
        {FYR_OPTION_IMAGE_REVERSE_ANIMATION, 3.0f, 9.5f, 1},  // 3 - 1.5
        {FYR_OPTION_IMAGE_PLAY_ONCE, 3.0f, 9.5f, 3},
        {FYR_OPTION_IMAGE_PLAY_ONCE | FYR_OPTION_IMAGE_REVERSE_ANIMATION, 3.0f, 1.0f, 2},
        {FYR_OPTION_IMAGE_PLAY_ONCE | FYR_OPTION_IMAGE_REVERSE_ANIMATION, 3.0f, 9.5f, 0},
        {0, 0.0f, 5.7f, 0},  // a loop of one frame
    };
    for (const Row &row : rows) {
        e->option_flags = FYR_OPTION_ENABLED | row.options;
        e->image_end_frame = row.end;
        Particle q;
        q.image_frame = row.frame;
        fill(0, {q});
        control();
        // Bit 15 of the low half is the interpolation flag, so only the lower 15 bits are
        // compared.
        EXPECT_EQ(sprites()[0].image_frame & 0x7FFFu, row.shown) << row.options << " " << row.frame;
    }
    // The frame advances by the rate and is stored unwrapped.
    e->option_flags = FYR_OPTION_ENABLED;
    e->image_frame_rate = 10.0f;
    e->image_end_frame = 3.0f;
    set_step(100.0);
    Particle q;
    q.image_frame = 3.5f;
    fill(0, {q});
    control();
    // 10 frames/s x 0.1 s adds 1 to 3.5. The stored 4.5 stays past the end, and only the value
    // shown is wrapped, to 0.5 and so frame 0.
    EXPECT_FLOAT_EQ(p->image_frame[slot(0)], 4.5f);
    EXPECT_EQ(sprites()[0].image_frame & 0x7FFFu, 0u);
}

TEST_F(KernelRig, CapturedLinks) {
    // Bit 30 of the link names the buffer of the sprite linked to. Normally that is last frame's
    // sprite 9 in the other buffer. After a jump the link goes to the particle's own sprite 0 in
    // the current buffer, except in an ordered effect with a loop count above 0, which keeps the
    // old link.
    struct Row {
        bool ordered, jumped;
        u32 loops, buffer;
        u32 expected;
    };
    // The particle's sprite is 0; its previous sprite was 9.
    const Row rows[] = {
        {false, false, 0, 0, 0x40000009u}, {false, false, 0, 1, 0x00000009u}, {false, true, 3, 0, 0x00000000u},
        {false, true, 3, 1, 0x40000000u},  {true, true, 0, 1, 0x40000000u},   {true, true, 2, 1, 0x00000009u},
        {true, false, 0, 0, 0x40000009u},
    };
    for (const Row &row : rows) {
        fx->descriptor_flags = row.ordered ? FYR_EFFECT_DRAW_ORDER_BY_AGE : 0u;
        stage->sprite_buffer = row.buffer;
        Particle q;
        // The stored word carries a bit above the sprite index. The expected links contain only
        // the index 9 and the buffer bit, so that extra bit must not leak through.
        q.captured_index = (1u << 28) | 9u;
        q.flags = (row.jumped ? FYR_PARTICLE_JUMPED : 0u) | row.loops;
        fill(0, {q});
        if (row.ordered) {
            fyr_vector *list = &fx->depth_lists[0][fx->depth_list_buffers[0] & 1];
            fyr__vector_set_type<fyr_depth_entry>(list);
            // The list is reused by several rows, so it is emptied first and then holds just the
            // one entry that the particle's sprite and key go to.
            list->count = 0;
            fyr__vector_push_back<fyr_depth_entry>(list, {0u, 0.0f});
        }
        control();
        EXPECT_EQ(sprites()[0].captured_index, row.expected)
            << row.ordered << row.jumped << " loops " << row.loops << " buffer " << row.buffer;
    }
    // A wrapped single sprite sets bit 31.
    e->runtime_flags |= FYR_RUNTIME_WRAP_SINGLE;
    fx->descriptor_flags = 0;
    Particle q;
    fill(0, {q});
    control();
    EXPECT_TRUE(sprites()[0].captured_index & 0x80000000u);
}

// The angle shown is the stored angle plus the spin times the curve's sample, 0.25 + 0.5 x 1 =
// 0.75. It is worked out afresh from the age and not added up, so the stored rotation must stay at
// 0.25.
TEST_F(KernelRig, RollSpinUsesTheOvertimeGraph) {
    e->derived_flags = FYR_DERIVED_SPIN_ROLL;
    set_easing(graph(FYR_EMITTER_GRAPH_ROLL_SPIN), 0.0f, 2.0f);
    Particle q;
    q.age = 500.0f;  // sample 1
    q.rotation = 0.25f;
    fill(0, {q});
    p->roll_spin[slot(0)] = 0.5f;
    control();
    u64 quaternion;
    memcpy(&quaternion, sprites()[0].quaternion, 8);
    EXPECT_EQ(quaternion, packed_quaternion(0.0f, 0.0f, 0.75f));
    EXPECT_EQ(p->rotations[slot(0)], 0.25f) << "the stored angle is not changed";
}

TEST_F(KernelRig, RollWithoutSpinGivesTheWordsOfItsAngle) {
    // Without spin or relative angle the words kept at spawn are copied; with
    // either, they are computed each tick. Both give the angle's quaternion.
    const f32 rolls[] = {0.0f, 0.25f, -3.0f, 100.0f, 1e-3f, -0.0f, 6.2f, 2.5f, -7.75f};
    // The angles include both signs of zero, a tiny one and several beyond a full turn. Nine
    // particles also make two full lane groups and one with a single lane.
    std::vector<Particle> particles;
    for (f32 roll : rolls) {
        Particle q;
        q.rotation = roll;
        particles.push_back(q);
    }
    for (const bool relative : {false, true}) {
        e->property_flags = relative ? FYR_PROPERTY_RELATIVE_ANGLE : 0u;
        // A relative angle is taken together with the emitter's roll, so a roll of 0 makes both
        // branches expect the same words.
        e->roll = 0.0f;
        fill(0, particles);
        control();
        for (u32 i = 0; i < std::size(rolls); ++i) {
            u64 quaternion;
            memcpy(&quaternion, sprites()[i].quaternion, 8);
            // Exact equality matters here: an emitter that switches between copied and computed
            // words must not show a change in orientation.
            EXPECT_EQ(quaternion, packed_quaternion(0.0f, 0.0f, rolls[i])) << rolls[i] << " relative " << relative;
        }
    }
}

TEST_F(KernelRig, TransformPlacesRelativeParticlesAndAligns) {
    e->option_flags |= FYR_OPTION_RELATIVE_POSITION;
    e->emitter_handle = {1.0f, 0.0f, 0.0f};
    e->world_position = {10.0f, 20.0f, 30.0f};
    // 90 degrees about y; the library rotates by the conjugate.
    const f32 h = std::sqrt(0.5f);
    // The scalar part comes first: w and y are both the cosine and sine of 45 degrees, half of the
    // 90-degree turn.
    e->orientation = {h, 0.0f, h, 0.0f};
    fx->globals[FYR_GLOBAL_OVERALL_SCALE] = 2.0f;
    settings->vector_align_type = 2;
    Particle q;
    q.position = {1.0f, 0.0f, 0.0f};
    fill(0, {q});
    set_step(0.0);
    control();
    // (2, 0, 0) turned by the conjugate of a quarter turn about y: (0, 0, 2).
    const fyr_vec3 expected = {0.0f, 0.0f, 2.0f};
    // The handle is added before the turn, giving (2, 0, 0), then come the scale of 2 and the
    // emitter's position. The result is (10, 20, 34).
    EXPECT_NEAR(sprites()[0].position[0], expected.x * 2.0f + 10.0f, 1e-4f);
    EXPECT_NEAR(sprites()[0].position[1], expected.y * 2.0f + 20.0f, 1e-4f);
    EXPECT_NEAR(sprites()[0].position[2], expected.z * 2.0f + 30.0f, 1e-4f);
    // (0, 1, 0) is unchanged by a turn about y: snorm8 (0, 127, 0).
    EXPECT_EQ(sprites()[0].alignment, 127u << 8);
    EXPECT_EQ(sprites()[0].alignment >> 24, 0u);

    // Bounding boxes: the job keeps its own box.
    stage->flags |= FYR_STAGE_BOUNDING_BOXES;
    fyr_control_work_entry job = make_job(0, 1, 0, 0);
    fyr__control_particles(nullptr, &job);
    // With a single particle both corners of the box equal its sprite position. The step is 0, so
    // this second pass leaves it where it was.
    EXPECT_FLOAT_EQ(job.bounds_min.x, sprites()[0].position[0]);
    EXPECT_FLOAT_EQ(job.bounds_max.z, sprites()[0].position[2]);
}

TEST_F(KernelRig, WarmupWritesNoSpritesButKeepsSpawnLocations) {
    u32 locations_index = 0;
    {
        // Give the emitter a spawn-location bank laid out like its particle bank.
        fyr_soa_buffer empty = {};
        fyr_spawn_location_soa no_arrays = {};
        // The arrays and the bank are pushed as a pair, so one index finds both.
        fyr__bucket_array_push_back<fyr_spawn_location_soa>(&stage->spawn_location_arrays, no_arrays);
        fyr__vector_push_back<fyr_soa_buffer>(&stage->spawn_location_banks, empty);
        locations_index = stage->spawn_location_banks.count - 1;
        fyr_soa_buffer *locations = fyr__get_spawn_location_bank(stage, locations_index);
        fyr__soa_buffer_reset(locations);
        fyr__soa_layout_spawn_locations(locations, fyr__get_spawn_location_arrays(stage, locations_index),
                                        bank->buffer.capacity - 4);
        // Both rings need the same capacity because slot(i) is used to index the particle arrays
        // and the spawn locations alike. With different sizes they would wrap at different places.
        ASSERT_EQ(locations->capacity, bank->buffer.capacity);
    }
    e->spawn_location_index = locations_index;
    e->option_flags |= FYR_OPTION_SPAWN_LOCATION_SOURCE;
    fyr_soa_buffer *locations = fyr__get_spawn_location_bank(stage, locations_index);
    fyr_spawn_location_soa *l = fyr__get_spawn_location_arrays(stage, locations_index);
    Particle q;
    q.position = {1.0f, 2.0f, 3.0f};
    q.age = 1500.0f;  // past its life: the stored normalised age is capped at 1
    fill(3, {q, q});
    // The location ring gets the same start and count as the particle bank. Slots 3 and 4 lie in
    // two lane groups, so the write across a group boundary is covered too.
    locations->start = 3;
    locations->count = 2;
    set_step(0.0);
    stage->flags |= FYR_STAGE_WARMING_UP;
    memset(stage->sprites.data, 0xCD, 48);
    control();
    u32 word;
    memcpy(&word, stage->sprites.data, 4);
    // The first word of the buffer still holds the fill pattern, so the pass skipped the sprite
    // output while it stored the locations.
    EXPECT_EQ(word, 0xCDCDCDCDu) << "no sprite during warm-up";
    EXPECT_EQ(l->world_position_y[slot(1)], 2.0f);
    EXPECT_EQ(l->normalised_age[slot(1)], 1.0f);
    EXPECT_EQ(l->captured_world_position_y[slot(1)], 2.0f);
    // The test laid out this bank's memory itself, so it also releases it.
    fyr__soa_buffer_free(locations);
}

TEST_F(KernelRig, RenewedIdsAreDistinctAndRepeatable) {
    stage->flags |= FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS;
    fyr_vector *records = &stage->sprite_uid_lists[stage->sprite_buffer & 1][0];
    fyr__vector_set_type<fyr_sprite_uid>(records);
    fyr__vector_reserve<fyr_sprite_uid>(records, 64);
    e->option_flags |= FYR_OPTION_SINGLE;
    e->runtime_flags |= FYR_RUNTIME_SINGLE;
    // A life of 100 at 50 ms per tick means an expiry at every second age() call.
    set_step(50.0);
    std::vector<Particle> particles(6);
    for (u32 i = 0; i < 6; ++i) {
        particles[i].uid = 10 + i;
        particles[i].life = 100.0f;
    }
    // Each run resets the id counter to 100 and refills the same particles. Without that the
    // second run would start from later ids and could not match the first.
    auto run = [&](std::vector<u32> *ids) {
        stage->particle_uid_counter = 100;
        fill(0, particles);
        for (u32 tick = 0; tick < 6; ++tick) {
            control();
            for (u32 i = 0; i < 6; ++i) ids->push_back(p->uid[slot(i)]);
            age();
        }
    };
    std::vector<u32> a, b;
    run(&a);
    run(&b);
    EXPECT_EQ(a, b);
    // Every restart (ticks 2 and 4 after the expiries) gave six new ids, all
    // distinct from each other and from the spawn ids.
    std::vector<u32> last(a.end() - 6, a.end());
    std::sort(last.begin(), last.end());
    EXPECT_EQ(std::unique(last.begin(), last.end()), last.end());
    // The spawn ids were 10 to 15, so an id of 100 or more must have come from the counter.
    for (u32 id : last) EXPECT_GE(id, 100u);
    const fyr_sprite_uid *r = fyr__vector_data<fyr_sprite_uid>(records);
    // The last age() call restarted the particles once more, yet their ids still match the records
    // of the last control pass. New ids are therefore given out in the control pass that follows a
    // restart, not by age().
    EXPECT_EQ(r[0].uid, p->uid[slot(0)]);
    EXPECT_EQ(r[0].emitter, e->settings_index);
}

TEST(KernelMaths, InlineSineIsTheLibrarys) {
    // The kernels' inline copy must give the library's bits exactly.
    for (i32 i = -20000; i <= 20000; i += 4) {
        const fyr_f32x4 angle = _mm_setr_ps((f32)i * 0.0031f, (f32)(i + 1) * 0.0031f, (f32)(i + 2) * 0.0031f,
                                            (f32)(i + 3) * 0.0031f);
        fyr_f32x4 s1, c1, s2, c2;
        fyr__sincos_x4(angle, &s1, &c1);
        fyr__sincos_inline_x4(angle, &s2, &c2);
        // Comparing bytes also tells 0 from -0, which a float comparison would treat as equal.
        ASSERT_EQ(memcmp(&s1, &s2, 16), 0) << i;
        ASSERT_EQ(memcmp(&c1, &c2, 16), 0) << i;
    }
}

TEST(KernelMaths, LifetimeSampleForms) {
    // Linear, Bezier and the per-particle oscillator form.
    fyr_graph graph;
    memset((void *)&graph, 0, sizeof(graph));
    fyr_test::set_easing(&graph, 2.0f, 4.0f);
    fyr_lifetime_graph g;
    fyr__prepare_lifetime_graph(&g, &graph);
    alignas(16) f32 out[4];
    _mm_store_ps(out, fyr__sample_lifetime_graph_x4(&g, _mm_setr_ps(0.0f, 0.25f, 0.5f, 1.0f)));
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    // A quarter of the way from 2 to 4 is 2.5.
    EXPECT_FLOAT_EQ(out[1], 2.5f);
    EXPECT_FLOAT_EQ(out[3], 4.0f);
    // Constant easing: the start value everywhere, even with Bezier and
    // oscillator bits set.
    graph.easing_type = FYR_EASING_CONSTANT;
    graph.flags = FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR;
    graph.oscillator_frequency = graph.oscillator_amplitude = 1.0f;
    fyr__prepare_lifetime_graph(&g, &graph);
    // Preparing the graph drops both options when the easing is constant, so the sampler takes
    // neither path and returns the start value 2.
    EXPECT_EQ(g.bezier, 0u);
    EXPECT_EQ(g.oscillator, 0u);
    _mm_store_ps(out, fyr__sample_lifetime_graph_x4(&g, _mm_set1_ps(0.7f)));
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    // Oscillator: v (sin(2 pi (f + ox) a) amplitude + 0.5) + oy.
    fyr_test::set_easing(&graph, 1.0f, 1.0f);
    graph.flags = FYR_GRAPH_ENABLE_OSCILLATOR;
    graph.oscillator_frequency = 1.0f;
    graph.oscillator_amplitude = 0.5f;
    // The sampler's oscillator values are held as four-lane vectors. The offsets are set only in
    // this form, while frequency and amplitude also have the scalar fields above.
    graph.compiled[FYR_GRAPH_COMPILED_FREQUENCY] = _mm_set1_ps(1.0f);
    graph.compiled[FYR_GRAPH_COMPILED_AMPLITUDE] = _mm_set1_ps(0.5f);
    graph.compiled[FYR_GRAPH_COMPILED_OFFSET_X] = _mm_set1_ps(0.25f);
    graph.compiled[FYR_GRAPH_COMPILED_OFFSET_Y] = _mm_set1_ps(3.0f);
    fyr__prepare_lifetime_graph(&g, &graph);
    ASSERT_EQ(g.oscillator, 1u);
    _mm_store_ps(out, fyr__sample_lifetime_graph_x4(&g, _mm_set1_ps(0.2f)));
    // sin(2 pi x 1.25 x 0.2) = sin(pi / 2) = 1: 1 x (0.5 + 0.5) + 3.
    EXPECT_NEAR(out[0], 4.0f, 2e-3f);
}

TEST_F(KernelRig, LargeOutputsStreamTheSameSprites) {
    std::vector<Particle> particles(37);
    for (u32 i = 0; i < particles.size(); ++i) {
        particles[i].position = {(f32)i, 1.0f, 2.0f};
        particles[i].age = 10.0f * (f32)i;
        particles[i].base_velocity = 3.0f;
    }
    fill(3, particles);
    control();
    // The sprites are copied before the reserve call, which may move the buffer and leave the old
    // pointer invalid.
    std::vector<fyr_sprite_instance> small(sprites(), sprites() + particles.size());
    // An output of more than 8 MiB is written with streaming stores.
    ASSERT_TRUE(fyr__vector_reserve<fyr_sprite_instance>(&stage->sprites, 200000));
    // The first pass changed the particles, so they are filled in again. Otherwise the second pass
    // would start from moved positions and other links, and the bytes would differ for that reason
    // alone.
    fill(3, particles);
    control();
    EXPECT_EQ(memcmp(small.data(), sprites(), small.size() * sizeof(fyr_sprite_instance)), 0);
}
