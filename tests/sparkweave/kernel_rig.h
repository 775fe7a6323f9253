// A stage holding one effect with one particle emitter whose bank the tests
// fill by hand, and helpers that run the control and age jobs on it the way
// the stage update cuts them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "effect_tree_fixture.h"

namespace fyr_test {

// Sets a two-node easing graph's compiled values directly (no range clamp).
inline void set_easing(fyr_graph *graph, f32 start, f32 end, u32 easing = FYR_EASING_LINEAR) {
    graph->easing_type = easing;
    graph->flags = 0;
    graph->oscillator_frequency = 0.0f;
    graph->oscillator_amplitude = 0.0f;
    for (u32 i = 0; i < 4; ++i) graph->compiled[i] = _mm_setzero_ps();
    graph->compiled[FYR_GRAPH_COMPILED_START] = _mm_set1_ps(start);
    graph->compiled[FYR_GRAPH_COMPILED_END] = _mm_set1_ps(end);
    // The handles sit at one third and two thirds of the way, which as cubic control points gives
    // a straight line: start 0 and end 3 put them at 1 and 2. With start equal to end, all four
    // values are the same and the graph is constant.
    graph->compiled[FYR_GRAPH_COMPILED_START_HANDLE] = _mm_set1_ps(start + (end - start) / 3.0f);
    graph->compiled[FYR_GRAPH_COMPILED_END_HANDLE] = _mm_set1_ps(start + (end - start) * 2.0f / 3.0f);
}

// Particle values a test sets; the rest of the 26 arrays are zero.
struct Particle {
    f32 age = 0.0f;
    // Must not be zero, because put() stores its reciprocal.
    f32 life = 1000.0f;
    fyr_vec3 position = {0.0f, 0.0f, 0.0f};
    // Three 10-bit fields in which 511 stands for zero and 1022 for one, so only the middle field
    // has a length.
    u32 direction = (511u << 20) | (1022u << 10) | 511u;  // +y
    f32 base_velocity = 0.0f;
    f32 base_weight = 0.0f;
    f32 base_width = 1.0f;
    f32 base_height = 1.0f;
    f32 intensity = 1.0f;
    f32 rotation = 0.0f;
    f32 image_frame = 0.0f;
    u32 flags = 0;
    u32 uid = 0;
    u32 captured_index = 0;
    f32 path_position = 0.0f;
    f32 path_offset = 0.0f;
    f32 noise_offset = 0.0f;
    f32 noise_resolution = 1.0f;
    f32 random_color = 0.0f;
    // The top 16 bits hold w at the largest signed 16-bit value; the 48 zero bits below leave the
    // other three components at zero.
    u64 quaternion = 32767ull << 48;  // identity (w = 1)
};

// Tests derive from this fixture, lay out particles with fill(), adjust graphs or state through
// the cached pointers, call control() or age(), then read the particle arrays or sprites(). The
// jobs run directly on the calling thread, so results can be read as soon as the call returns.
class KernelRig : public OwnLibraryTest {
  protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it is in, so without this wrapper a failed
        // base set-up would carry on here with an unusable library.
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        effect = fyr__add_effect(library, "Effect");
        descriptor = add_particle_emitter(effect, "Emitter");
        descriptor->option_flags |= FYR_OPTION_ENABLED;
        descriptor->effect_flags = 0;
        effect->effect_flags = 0;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_sprites_per_layer = 1000;
        stage = keep_stage(&info);
        ASSERT_NE(stage, nullptr);
        // A fixed seed keeps runs repeatable.
        fyr_SetStageSeed(stage, 1);
        effect_index = fyr_AddEffectToStage(stage, effect);
        // A negative index means failure, and it has to be caught before the cast to u32 below
        // turns it into a huge one.
        ASSERT_GE(effect_index, 0);
        fx = fyr__get_effect_state(stage, (u32)effect_index);
        fx->globals[FYR_GLOBAL_OVERALL_SCALE] = 1.0f;
        fx->first_sprite = 0;
        // The low bit of current_buffer picks one of two emitter lists. The effect has a single
        // emitter, so entry 0 is the one under test.
        emitter_index = fyr__vector_data<u32>(&fx->emitter_lists[stage->current_buffer & 1])[0];
        e = fyr__get_emitter_state(stage, emitter_index);
        bank = fyr__get_particle_bank(stage, e->particle_bank_index);
        p = fyr__get_particle_arrays(stage, e->particle_bank_index);
        settings = fyr__get_emitter_settings(descriptor);
        properties = fyr__get_emitter_properties(descriptor);
        settings->vector_align_type = 0;
        settings->noise_algorithm = 0;
        properties->layer = 0;
        properties->emission_type = EmissionType_Point;
        properties->single_shot_limit = 0;
        // A plain emitter: no flags, graphs with simple constant values.
        e->derived_flags = 0;
        e->property_flags = 0;
        e->option_flags = FYR_OPTION_ENABLED;
        e->runtime_flags = 0;
        e->first_sprite = 0;
        e->image = nullptr;
        e->image_end_frame = 0.0f;
        e->image_frame_rate = 0.0f;
        e->max_life = 1000.0f;
        e->age = 0.0f;
        e->age_seconds = 0.0f;
        // graph() reads this pointer, so it has to be set before the graph calls that follow.
        graphs = set_of(descriptor);
        // Two nodes of equal value make the graph flat at 1 over the whole range.
        set_nodes(graph(FYR_EMITTER_GRAPH_VELOCITY_ADJUSTER), {{0.0f, 1.0f}, {20000.0f, 1.0f}});
        set_nodes(graph(FYR_EMITTER_GRAPH_VARIATION_MOTION_RANDOMNESS), {{0.0f, 1.0f}, {20000.0f, 1.0f}});
        for (u32 i : {FYR_EMITTER_GRAPH_INTENSITY, FYR_EMITTER_GRAPH_ALPHA_SHARPNESS, FYR_EMITTER_GRAPH_CURVED_ALPHA,
                      FYR_EMITTER_GRAPH_VELOCITY, FYR_EMITTER_GRAPH_WIDTH, FYR_EMITTER_GRAPH_HEIGHT,
                      FYR_EMITTER_GRAPH_STRETCH, FYR_EMITTER_GRAPH_VELOCITY_TURBULENCE,
                      FYR_EMITTER_GRAPH_NOISE_RESOLUTION, FYR_EMITTER_GRAPH_MOTION_RANDOMNESS,
                      FYR_EMITTER_GRAPH_ROLL_SPIN, FYR_EMITTER_GRAPH_PITCH_SPIN, FYR_EMITTER_GRAPH_YAW_SPIN})
            set_easing(graph(i), 1.0f, 1.0f);
        // Weight and gradient mapper rest at 0 instead of 1, so neither adds anything until a test
        // sets it.
        set_easing(graph(FYR_EMITTER_GRAPH_WEIGHT), 0.0f, 0.0f);
        set_easing(graph(FYR_EMITTER_GRAPH_GRADIENT_MAPPER), 0.0f, 0.0f);
        set_step(16.0);
    }

    // GoogleTest calls this even when SetUp failed, hence the null check on the stage.
    void TearDown() override {
        // A test may have held the stage as the recorder does.
        if (stage) stage->flags &= ~(FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS | FYR_STAGE_WARMING_UP);
        OwnLibraryTest::TearDown();
    }

    fyr_graph *graph(u32 position) { return fyr__get_set_graph(graphs, position); }

    // Keeps the scalar step and its four-lane copies, in milliseconds and in seconds, in
    // agreement; 16 gives 0.016 seconds. Change the step through here rather than field by field.
    void set_step(f64 ms) {
        stage->step = ms;
        stage->step_seconds = ms / 1000.0;
        for (u32 k = 0; k < 4; ++k) {
            stage->step_x4[k] = (f32)ms;
            stage->step_seconds_x4[k] = (f32)(ms / 1000.0);
        }
    }

    // Lays the bank out as `count` particles from ring slot `start`.
    void fill(u32 start, const std::vector<Particle> &particles) {
        // The start must be set before put() is called, since slot() works from it. Pass no more
        // particles than the bank's capacity, or the later ones wrap round and overwrite the
        // first.
        bank->buffer.start = start;
        bank->buffer.count = (u32)particles.size();
        e->particle_count = (u32)particles.size();
        for (u32 i = 0; i < particles.size(); ++i) put(i, particles[i]);
    }

    // Maps a particle's order in the bank to its place in the arrays. With capacity 8 and start 6,
    // particles 0 to 3 are in slots 6, 7, 0 and 1.
    u32 slot(u32 i) const { return (bank->buffer.start + i) % bank->buffer.capacity; }

    void put(u32 i, const Particle &q) {
        const u32 s = slot(i);
        p->uid[s] = q.uid;
        p->captured_index[s] = q.captured_index;
        p->age[s] = q.age;
        p->inverse_max_age[s] = 1.0f / q.life;
        p->position_x[s] = q.position.x;
        p->position_y[s] = q.position.y;
        p->position_z[s] = q.position.z;
        p->rotations[s] = q.rotation;
        // The call receives no angle, only the arrays and the slot, so the rotation is stored
        // first.
        fyr__store_roll_quaternion(p, s);
        p->direction[s] = q.direction;
        p->quaternion[s] = q.quaternion;
        p->depth_index[s] = 0;
        p->path_position[s] = q.path_position;
        p->path_offset[s] = q.path_offset;
        p->flags[s] = q.flags;
        p->base_velocity[s] = q.base_velocity;
        p->base_weight[s] = q.base_weight;
        p->base_width[s] = q.base_width;
        p->base_height[s] = q.base_height;
        p->noise_offset[s] = q.noise_offset;
        p->noise_resolution[s] = q.noise_resolution;
        // Particle has no spin fields; a test that needs spin writes these arrays at slot(i) after
        // fill().
        p->roll_spin[s] = 0.0f;
        p->pitch_spin[s] = 0.0f;
        p->yaw_spin[s] = 0.0f;
        p->intensity[s] = q.intensity;
        p->random_color[s] = q.random_color;
        p->image_frame[s] = q.image_frame;
    }

    fyr_control_work_entry make_job(u32 start, u32 end, u32 lane_offset, u32 sprite_offset) {
        fyr_control_work_entry job = {};
        job.start = start;
        job.end = end;
        // Rounds up to whole groups of four lanes: 10 becomes 12, while 12 stays 12.
        job.aligned_end = (end + 3u) & ~3u;
        job.lane_offset = lane_offset;
        job.sprite_offset = sprite_offset;
        job.emitter_index = emitter_index;
        job.stage = stage;
        job.settings = settings;
        job.properties = properties;
        job.sprite_buffer = &stage->sprites;
        job.global_stretch = 1.0f;
        job.global_intensity = 1.0f;
        job.global_noise = 1.0f;
        return job;
    }

    // Control jobs cut as the stage update cuts them (job size in lanes).
    std::vector<fyr_control_work_entry> cut_jobs(u32 job_size) {
        std::vector<fyr_control_work_entry> jobs;
        // Signed, because the last subtraction in the loop usually takes it below zero.
        i64 n = bank->buffer.count;
        u32 start = 0, output = 0;
        bool first = true;
        while (n > 0) {
            u32 end = start + (u32)std::min<i64>(job_size, n);
            // Only the first job can begin partway through a group of four. Ten particles from
            // slot 6 with a job size of 8 give lanes 0 to 8 with offset 2, then lanes 8 to 12 with
            // offset 0.
            u32 offset = first ? (bank->buffer.start % bank->buffer.capacity) & 3u : 0u;
            // When one job could hold all the particles, its end moves past the skipped lanes: 3
            // particles at offset 2 end at lane 5, not 3, which would drop the last two. Clearing
            // n prevents a second job from repeating lanes this one already covers.
            if (first && job_size >= n && offset != 0) {
                end += offset;
                n = 0;
            }
            jobs.push_back(make_job(start, end, offset, output));
            start += job_size;
            n += (i64)offset - job_size;
            // The skipped lanes produce no sprites, so a first job of 8 lanes at offset 2 puts the
            // next job's output at 6. The job size must not be 0, or the loop would never end.
            output += job_size - offset;
            first = false;
        }
        return jobs;
    }

    void control(u32 job_size = 4096) {
        for (fyr_control_work_entry &job : cut_jobs(job_size)) fyr__control_particles(nullptr, &job);
    }

    void age() {
        fyr_age_work_entry job = {};
        const u32 count = bank->buffer.count;
        // An empty bank gives -1.
        job.last_index = (i32)count - 1;
        job.emitter_index = emitter_index;
        job.lane_offset = (bank->buffer.start % bank->buffer.capacity) & 3u;
        job.aligned_end = 4u * ((count + 3u) / 4u);
        // The skipped lanes can push the last particles into another group: 7 particles at offset
        // 2 need 9 lanes, so 8 grows to 12, while 5 particles need 7 and stay at 8. With no
        // particles the unsigned subtraction wraps to a large number or gives 0, and nothing is
        // added.
        if (job.aligned_end - job.lane_offset < count) job.aligned_end += 4;
        job.settings = settings;
        job.properties = properties;
        job.stage = stage;
        fyr__control_particle_age(nullptr, &job);
    }

    // Views the same stage buffer that make_job() hands to the control jobs, so call it after
    // control().
    fyr_sprite_instance *sprites() { return (fyr_sprite_instance *)stage->sprites.data; }

    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *descriptor = nullptr;
    fyr_stage *stage = nullptr;
    i32 effect_index = -1;
    fyr_effect_state *fx = nullptr;
    u32 emitter_index = 0;
    fyr_emitter_state *e = nullptr;
    fyr_particle_bank *bank = nullptr;
    // Indexed by ring slot, so go through slot(i) to reach particle i.
    fyr_particle_soa *p = nullptr;
    fyr_emitter_settings *settings = nullptr;
    fyr_emitter_properties *properties = nullptr;
    fyr_graph_set *graphs = nullptr;
};

}  // namespace fyr_test
