#include "sparkweave/sprite_data/sprite_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/lifetimes.h"
#include "sparkweave/simulation/update.h"

// ---------------------------------------------------------------------------
// Records

fyr_sprite_capture_arrays fyr__sprite_capture_arrays(const fyr_soa_buffer *buffer) {
    fyr_sprite_capture_arrays arrays = {nullptr, nullptr, nullptr};
    if (!buffer || !buffer->data || buffer->arrays.count < 3) return arrays;
    arrays.uids = (fyr_sprite_uid *)fyr__soa_buffer_array(buffer, 0)->address;
    arrays.interpolation = (f32 *)fyr__soa_buffer_array(buffer, 1)->address;
    arrays.instances = (fyr_sprite_instance *)fyr__soa_buffer_array(buffer, 2)->address;
    return arrays;
}

fyr_ribbon_capture_arrays fyr__ribbon_capture_arrays(const fyr_soa_buffer *buffer) {
    fyr_ribbon_capture_arrays arrays = {nullptr, nullptr, nullptr};
    if (!buffer || !buffer->data || buffer->arrays.count < 3) return arrays;
    arrays.instances = (fyr_ribbon_instance *)fyr__soa_buffer_array(buffer, 0)->address;
    arrays.uids = (fyr_sprite_uid *)fyr__soa_buffer_array(buffer, 1)->address;
    arrays.interpolation = (f32 *)fyr__soa_buffer_array(buffer, 2)->address;
    return arrays;
}

fyr_sprite_data *fyr_GetSpriteData(fyr_effect_descriptor *effect) {
    if (!fyr__is_descriptor(effect) || !effect->library) return nullptr;
    return fyr__storage_map_get<fyr_sprite_data>(&effect->library->sprite_data, effect->path_hash);
}

// Frees a compressed buffer and its capture buffer; a block the two share is
// freed once.
static void fyr__free_buffer_pair(fyr_soa_buffer *capture, fyr_soa_buffer *compressed) {
    if (compressed->data && compressed->data == capture->data) {
        fyr__vector_free(&compressed->arrays);
        memset(compressed, 0, sizeof(*compressed));
    } else {
        fyr__soa_buffer_free(compressed);
    }
    fyr__soa_buffer_free(capture);
}

static void fyr__free_info(fyr_sprite_data_info *info) {
    fyr__vector_free(&info->frames);
    fyr__vector_free(&info->ribbon_frames);
    fyr__vector_free(&info->ribbon_property_counts);
}

void fyr__free_sprite_data(fyr_sprite_data *record) {
    if (!record || !fyr__get_allocator()) return;
    fyr__free_buffer_pair(&record->sprites, &record->compressed_sprites);
    fyr__free_buffer_pair(&record->ribbons, &record->compressed_ribbons);
    fyr__free_info(&record->captured);
    fyr__free_info(&record->compressed);
    fyr__vector_free(&record->ribbon_segment_data);
    memset(record, 0, sizeof(*record));
}

// The info's vectors of their own (its other fields are already copied).
static bool fyr__copy_info_vectors(fyr_sprite_data_info *copy, const fyr_sprite_data_info *source) {
    return fyr__vector_copy<fyr_sprite_data_frame>(&copy->frames, &source->frames) &&
           fyr__vector_copy<fyr_ribbon_data_frame>(&copy->ribbon_frames, &source->ribbon_frames) &&
           fyr__vector_copy<u32>(&copy->ribbon_property_counts, &source->ribbon_property_counts);
}

// A capture buffer and its compressed buffer with blocks of their own; a
// compressed buffer that shares its capture's block shares the copy's.
static bool fyr__copy_buffer_pair(fyr_soa_buffer *capture, fyr_soa_buffer *compressed,
                                  const fyr_soa_buffer *source_capture, const fyr_soa_buffer *source_compressed) {
    if (!fyr__soa_buffer_clone(capture, source_capture)) return false;
    if (!source_compressed->data || source_compressed->data != source_capture->data)
        return fyr__soa_buffer_clone(compressed, source_compressed);
    fyr__soa_buffer_copy(compressed, source_compressed);
    compressed->owner = nullptr;
    fyr__soa_buffer_rebase(compressed, capture->data);
    return compressed->arrays.count == source_compressed->arrays.count;
}

bool fyr__copy_sprite_data(fyr_sprite_data *copy, const fyr_sprite_data *source) {
    // The plain fields; every container starts empty, so that a failure
    // part way frees only what the copy owns.
    *copy = *source;
    for (fyr_sprite_data_info *info : {&copy->captured, &copy->compressed}) {
        fyr__vector_init(&info->frames);
        fyr__vector_init(&info->ribbon_frames);
        fyr__vector_init(&info->ribbon_property_counts);
    }
    fyr__vector_init(&copy->ribbon_segment_data);
    for (fyr_soa_buffer *buffer : {&copy->sprites, &copy->compressed_sprites, &copy->ribbons, &copy->compressed_ribbons})
        memset(buffer, 0, sizeof(*buffer));
    const bool copied =
        fyr__copy_info_vectors(&copy->captured, &source->captured) &&
        fyr__copy_info_vectors(&copy->compressed, &source->compressed) &&
        fyr__vector_copy<fyr_ribbon_segment>(&copy->ribbon_segment_data, &source->ribbon_segment_data) &&
        fyr__copy_buffer_pair(&copy->sprites, &copy->compressed_sprites, &source->sprites, &source->compressed_sprites) &&
        fyr__copy_buffer_pair(&copy->ribbons, &copy->compressed_ribbons, &source->ribbons, &source->compressed_ribbons);
    if (copied) return true;
    fyr__free_sprite_data(copy);
    return false;
}

f32 fyr__clamp_recording_frame_rate(f32 rate) {
    if (rate != rate) return 60.0f;
    if (rate < FYR_MIN_RECORDING_FRAME_RATE) return FYR_MIN_RECORDING_FRAME_RATE;
    if (rate > FYR_MAX_RECORDING_FRAME_RATE) return FYR_MAX_RECORDING_FRAME_RATE;
    return rate;
}

// ---------------------------------------------------------------------------
// Stage helpers

void fyr__set_stage_sprite_uids(fyr_stage *stage, bool on) {
    std::atomic_ref<u32> flags(stage->flags);
    for (u32 b = 0; b < 2; ++b)
        for (u32 l = 0; l < 4; ++l) {
            fyr_vector *uids = &stage->sprite_uid_lists[b][l];
            if (on) {
                uids->alignment = 0;
                fyr__vector_reserve<fyr_sprite_uid>(uids, stage->layer_capacity[l]);
            } else {
                fyr__vector_free(uids);
            }
        }
    if (on)
        flags.fetch_or(FYR_STAGE_SPRITE_UIDS);
    else
        flags.fetch_and(~FYR_STAGE_SPRITE_UIDS);
}

// v rotated by q (the library's convention: the rotation of q's conjugate).
static fyr_vec3 fyr__rotate_by_conjugate(fyr_quaternion q, fyr_vec3 v) {
    const fyr_quaternion c = {q.w, -q.x, -q.y, -q.z};
    const fyr_quaternion p = {0.0f, v.x, v.y, v.z};
    const fyr_quaternion r = fyr__quaternion_multiply(fyr__quaternion_multiply(c, p), q);
    return {r.x, r.y, r.z};
}

void fyr__transform_by_parent(fyr_vec3 *world_angles, fyr_vec3 local_angles, f32 *scale, fyr_vec3 *position,
                              fyr_vec3 local_position, fyr_vec3 offset, fyr_quaternion *rotation,
                              const fyr_parent_transform *parent) {
    const fyr_quaternion local = fyr__euler_to_quaternion(local_angles.x, local_angles.y, local_angles.z);
    *rotation = fyr__quaternion_multiply(local, parent->rotation);
    *world_angles = {local_angles.x + parent->angles.x, local_angles.y + parent->angles.y,
                     local_angles.z + parent->angles.z};
    *scale = parent->scale;
    const fyr_vec3 moved = fyr__rotate_by_conjugate(
        parent->rotation, {local_position.x + offset.x, local_position.y + offset.y, local_position.z + offset.z});
    *position = {moved.x + parent->world_position.x, moved.y + parent->world_position.y,
                 moved.z + parent->world_position.z};
}

// ---------------------------------------------------------------------------
// Linking of captured frames

static const fyr_sprite_data_frame *fyr__captured_frame(const fyr_sprite_data *record, u32 frame) {
    return fyr__vector_at<fyr_sprite_data_frame>(&record->captured.frames, frame);
}

// Sorted uid keys of one layer of a frame (built only when needed).
static bool fyr__build_uid_keys(fyr_vector *keys, const fyr_sprite_uid *uids, u32 first, u32 count) {
    keys->count = 0;
    if (!count || !fyr__vector_resize<fyr_link_key>(keys, count)) return false;
    fyr_link_key *k = fyr__vector_data<fyr_link_key>(keys);
    for (u32 i = 0; i < count; ++i) k[i] = {uids[first + i].uid, first + i, 0};
    fyr__sort_link_keys(k, count);
    return true;
}

// Number of sprites of a layer of a frame that lie inside the capture buffer.
static u32 fyr__layer_span(const fyr_sprite_data *record, const fyr_sprite_data_frame *frame, u32 layer) {
    const u32 total = record->captured.total_sprites;
    const u32 first = frame->index_offset[layer];
    if (first >= total) return 0;
    return frame->sprite_count[layer] < total - first ? frame->sprite_count[layer] : total - first;
}

void fyr__link_captured_sprites(fyr_sprite_instance *sprites, fyr_sprite_data *record, u32 previous_frame, u32 frame) {
    const u32 frames = record->captured.frames.count;
    if (!sprites || frame >= frames || previous_frame >= frames) return;
    const fyr_sprite_uid *uids = fyr__sprite_capture_arrays(&record->sprites).uids;
    const fyr_sprite_data_frame *a = fyr__captured_frame(record, previous_frame);
    const fyr_sprite_data_frame *b = fyr__captured_frame(record, frame);
    fyr_vector keys;
    fyr__vector_init(&keys);
    for (u32 layer = 0; layer < 4; ++layer) {
        const u32 first = b->index_offset[layer], count = fyr__layer_span(record, b, layer);
        bool built = false, any = false;
        for (u32 s = first; s < first + count; ++s) {
            const u32 e = sprites[s].captured_index;
            if (e == FYR_NO_PREDECESSOR) continue;
            if (uids[s].age != 0) {
                sprites[s].captured_index =
                    (e & FYR_CAPTURED_WRAP_BIT) | ((e & FYR_CAPTURED_INDEX_MASK) + a->index_offset[layer]);
                continue;
            }
            // A particle that restarted: find its sprite in the previous frame by uid.
            if (!built) {
                any = fyr__build_uid_keys(&keys, uids, a->index_offset[layer], fyr__layer_span(record, a, layer));
                built = true;
            }
            if (!any) continue;
            const fyr_link_key *match =
                fyr__find_link_key(fyr__vector_data<fyr_link_key>(&keys), keys.count, uids[s].uid);
            if (match) sprites[s].captured_index = match->position | (e & FYR_CAPTURED_WRAP_BIT);
        }
    }
    fyr__vector_free(&keys);
}

void fyr__link_loop_seam(fyr_sprite_instance *sprites, fyr_sprite_data *record) {
    const u32 frames = record->captured.frames.count;
    if (!sprites || frames == 0) return;
    const fyr_sprite_uid *uids = fyr__sprite_capture_arrays(&record->sprites).uids;
    const fyr_sprite_data_frame *first = fyr__captured_frame(record, 0);
    const fyr_sprite_data_frame *last = fyr__captured_frame(record, frames - 1);
    fyr_vector keys;
    fyr__vector_init(&keys);
    for (u32 layer = 0; layer < 4; ++layer) {
        const u32 begin = first->index_offset[layer], count = fyr__layer_span(record, first, layer);
        bool built = false, any = false;
        for (u32 s = begin; s < begin + count; ++s) {
            const u32 e = sprites[s].captured_index;
            if (e == FYR_NO_PREDECESSOR || !(e & FYR_CAPTURED_WRAP_BIT)) continue;
            if (!built) {
                any = fyr__build_uid_keys(&keys, uids, last->index_offset[layer], fyr__layer_span(record, last, layer));
                built = true;
            }
            if (!any) break;
            // The last sprite of the last frame with the same uid.
            const fyr_link_key *k = fyr__vector_data<fyr_link_key>(&keys);
            const fyr_link_key *match = fyr__find_last_link_key_at_most(k, keys.count, uids[s].uid);
            if (match && match->key == uids[s].uid) sprites[s].captured_index = match->position;
        }
    }
    fyr__vector_free(&keys);
}

void fyr__finish_sprite_links(fyr_sprite_instance *sprites, fyr_sprite_data *record) {
    if (!sprites) return;
    for (u32 f = 0; f < record->captured.frames.count; ++f) {
        const fyr_sprite_data_frame *frame = fyr__captured_frame(record, f);
        for (u32 layer = 0; layer < 4; ++layer) {
            const u32 first = frame->index_offset[layer], count = fyr__layer_span(record, frame, layer);
            for (u32 s = first; s < first + count; ++s)
                if (sprites[s].captured_index != FYR_NO_PREDECESSOR) sprites[s].captured_index &= ~FYR_CAPTURED_WRAP_BIT;
        }
    }
}

// trunc(v) as a byte of a signed 8-bit component; 0 for what is not a number.
static u32 fyr__signed_byte(f32 v) {
    if (!(v > -128.0f && v < 128.0f)) return 0;
    return (u32)(i32)v & 0xFFu;
}

void fyr__compute_sprite_motion(fyr_sprite_data *record) {
    fyr_sprite_instance *sprites = fyr__sprite_capture_arrays(&record->sprites).instances;
    if (!sprites) return;
    const u32 total = record->captured.total_sprites;
    for (u32 f = 0; f < record->captured.frames.count; ++f) {
        const fyr_sprite_data_frame *frame = fyr__captured_frame(record, f);
        for (u32 layer = 0; layer < 4; ++layer) {
            const u32 first = frame->index_offset[layer], count = fyr__layer_span(record, frame, layer);
            for (u32 i = first; i < first + count; ++i) {
                fyr_sprite_instance *s = &sprites[i];
                if (s->captured_index == FYR_NO_PREDECESSOR || s->alignment != 0) {
                    s->stretch = 0.0f;
                    continue;
                }
                if (s->captured_index >= total) {
                    printf("Error: instance.captured_index out of range.\n");
                    continue;
                }
                const fyr_sprite_instance *p = &sprites[s->captured_index];
                const f32 dx = s->position[0] - p->position[0];
                const f32 dy = s->position[1] - p->position[1];
                const f32 dz = s->position[2] - p->position[2] + 0.000001f;
                const f32 c = dx * dx + dy * dy + dz * dz;
                // One Newton step of the bit-level inverse square root estimate.
                u32 bits;
                memcpy(&bits, &c, sizeof(bits));
                bits = 0x5F3759DFu - (bits >> 1);
                f32 r;
                memcpy(&r, &bits, sizeof(r));
                r = r * (1.5f - 0.5f * c * r * r);
                const f32 length = 1.0f / r;
                s->stretch *= length;
                const f32 ux = length > 0.0f ? dx / length : dx;
                const f32 uy = length > 0.0f ? dy / length : dy;
                const f32 uz = length > 0.0f ? dz / length : dz;
                s->alignment = fyr__signed_byte(ux * 127.0f) | fyr__signed_byte(uy * 127.0f) << 8 |
                               fyr__signed_byte(uz * 127.0f) << 16;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Recording

namespace {

// What one recording keeps beside the record.
struct recording {
    fyr_stage *stage;
    fyr_effect_descriptor *effect;
    fyr_sprite_data_settings *settings;
    fyr_sprite_data *record;
    f32 tick;                 // ms of one recorded frame
    u32 frame_limit;          // frames a pass may create (99999 while recording until done)
    bool looped;
    bool until_done;
    u32 effect_index;         // the effect's state in the stage, -1 none
    fyr_vec3 saved_camera;
    f32 saved_warmup;
    u32 saved_frames;
    u32 saved_frames_after_compression;
    f32 saved_animation_length;
};

// The counters of one pass over the ticks.
struct pass_state {
    u32 n;        // tick
    u32 i;        // frame
    u32 extra;    // ticks since the loop wrapped
    bool wrapped;
    bool seen;    // a sprite or ribbon was seen
};

// Working memory of the capture pass.
struct capture_state {
    fyr_vector layer_counts;      // u32: sprites captured per frame and layer (frame x 4 + layer)
    u32 shift[4];                 // sprites the previous tick put in front of an earlier lap, per layer
    fyr_vector scratch_sprites[4];  // fyr_sprite_instance
    fyr_vector scratch_uids[4];     // fyr_sprite_uid
    fyr_vector ribbon_counts;     // u32: ribbon instances captured per frame
    fyr_vector bucket_counts;     // u32: per frame and bucket (frame x buckets + bucket)
    u32 buckets;
    fyr_vector scratch_ribbons;   // fyr_ribbon_instance
    fyr_vector scratch_ribbon_uids;  // fyr_sprite_uid
    fyr_vector tick_bucket_counts;   // u32 per bucket, this tick
};

template <class T> bool resize_zeroed(fyr_vector *vector, u32 n) {
    const u32 before = vector->count;
    if (!fyr__vector_resize<T>(vector, n)) return false;
    if (n > before) memset((T *)vector->data + before, 0, (u64)(n - before) * sizeof(T));
    return true;
}

inline std::atomic_ref<u32> stage_flags(fyr_stage *stage) { return std::atomic_ref<u32>(stage->flags); }

// Sprites of a layer that the stage captured this tick.
u32 tick_layer_sprites(const fyr_stage *stage, u32 layer) {
    const u32 b = stage->sprite_buffer & 1u;
    u32 c = stage->layer_sprite_counts[layer];
    if (c > stage->layer_sprite_buffers[b][layer].count) c = stage->layer_sprite_buffers[b][layer].count;
    if (c > stage->sprite_uid_lists[b][layer].count) c = stage->sprite_uid_lists[b][layer].count;
    return c;
}

// Calls visit(bucket number, bucket, emitter state, slot) for every live
// ribbon of the tick: buckets in map order, the emitters of each bucket's
// per-tick list, ribbons in list order.
template <class Visit> void for_each_tick_ribbon(fyr_stage *stage, Visit visit) {
    const u32 current = stage->current_buffer & 1u;
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    for (u32 b = 0; b < buckets; ++b) {
        fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, b);
        for (u32 k = 0; k < bucket->tick_list.count; ++k) {
            const u32 index = *fyr__vector_at<u32>(&bucket->tick_list, k);
            if (index >= stage->ribbon_emitter_states.count) continue;
            fyr_ribbon_emitter_state *emitter = fyr__get_ribbon_emitter_state(stage, index);
            const fyr_vector *list = &emitter->ribbon_lists[current];
            for (u32 j = 0; j < list->count; ++j) {
                const u32 slot = *fyr__vector_at<u32>(list, j);
                if (slot < bucket->ribbon_buffer.count && bucket->ribbons.instances) visit(b, bucket, emitter, slot);
            }
        }
    }
}

u32 tick_ribbons(fyr_stage *stage) {
    u32 count = 0;
    for_each_tick_ribbon(stage, [&](u32, fyr_ribbon_bucket *, fyr_ribbon_emitter_state *, u32) { ++count; });
    return count;
}

// Takes the stage into exclusive use: waits for a running update and for
// another exclusive user, then sets the flag under the update lock (requests
// that come later are refused), and waits for an inline update that another
// thread may have started before the flag was set.
void take_stage(fyr_stage *stage) {
    {
        std::unique_lock<std::mutex> lock;
        fyr__lock_idle_stage(stage, lock, true);
        stage->exclusive_thread = fyr__platform_thread_id();
        stage_flags(stage).fetch_or(FYR_STAGE_EXCLUSIVE);
    }
    std::lock_guard<std::mutex> wait_for_inline_update(stage->data_lock);
}

// Clears the stage, runs the effect from its start and seeds the stage, so
// that both passes see the same ticks.
bool prepare_stage(recording *r, fyr_vec3 camera) {
    fyr_stage *stage = r->stage;
    fyr_ReleaseStageMemory(stage);
    const u32 flags = stage_flags(stage).load();
    for (u32 b = 0; b < 2; ++b) {
        if (b == 1 && !(flags & FYR_STAGE_DOUBLE_BUFFERED)) break;
        for (u32 l = 0; l < 4; ++l) {
            fyr_vector *sprites = &stage->layer_sprite_buffers[b][l];
            sprites->count = 0;
            sprites->element_size = sizeof(fyr_sprite_instance);
            sprites->alignment = 16;
            // Without growth the layer buffers must already hold a layer's capacity.
            if (!(flags & FYR_STAGE_GROW_SPRITES)) fyr__vector_reserve<fyr_sprite_instance>(sprites, stage->layer_capacity[l]);
        }
    }
    if (r->looped)
        stage_flags(stage).fetch_or(FYR_STAGE_RECORD_LOOP);
    else
        stage_flags(stage).fetch_and(~FYR_STAGE_RECORD_LOOP);
    // Spawning runs in both passes alike.
    stage_flags(stage).fetch_and(~FYR_STAGE_SPAWNING_SUSPENDED);
    if (!(stage_flags(stage).load() & FYR_STAGE_SPRITE_UIDS)) fyr__set_stage_sprite_uids(stage, true);
    fyr_SetStageSeed(stage, r->settings->seed);
    std::atomic_ref<u32>(stage->particle_uid_counter).store(0);
    std::atomic_ref<u32>(stage->ribbon_id_counter).store(0);
    stage->stage_time = 0.0f;
    stage->sprite_buffer = 0;
    r->effect->warmup_time = 0.0f;

    const i32 index = fyr__add_effect_to_stage(stage, r->effect, stage->current_buffer, 0);
    if (index < 0) {
        r->effect_index = FYR_INVALID_INDEX;
        return false;
    }
    r->effect_index = (u32)index;
    stage->camera = camera;

    fyr_effect_state *state = fyr__get_effect_state(stage, r->effect_index);
    const fyr_parent_transform parent = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}};
    f32 scale;
    fyr__transform_by_parent(&state->rotation_copy, {state->pitch, state->yaw, state->roll}, &scale,
                             &state->world_position, state->position, state->translation, &state->rotation, &parent);
    stage->elapsed = r->tick;
    return true;
}

// After the tick's counting: frame advance, loop wrap, extra frames and the
// end of the pass. True when the pass ends.
bool advance_pass(recording *r, pass_state *p, bool counted, bool empty, u32 frame_limit) {
    bool end = false;
    if (counted) {
        if (!empty) p->seen = true;
        // Recording until done, and looped recordings, end at the first empty
        // tick after something was seen.
        if (p->seen && empty && (r->until_done || r->looped)) end = true;
        if (!end && p->seen) {
            ++p->i;
            if (r->looped && p->i >= r->frame_limit) {
                p->i = 0;
                p->wrapped = true;
            }
        }
    }
    ++p->n;
    if (p->wrapped) {
        if (p->extra >= r->settings->extra_frames_count && r->effect_index < r->stage->effect_states.count)
            fyr__get_effect_state(r->stage, r->effect_index)->state_flags |= FYR_EFFECT_STATE_SPAWNING_STOPPED;
        ++p->extra;
    }
    return end || p->i >= frame_limit || p->n >= FYR_RECORDING_TICK_LIMIT;
}

// The measuring pass: per frame, the sprites of each layer and the ribbons.
bool measure(recording *r, fyr_vector *frames, fyr_vector *ribbon_counts, u64 *sprites, u64 *ribbons) {
    fyr_stage *stage = r->stage;
    pass_state p = {};
    *sprites = 0;
    *ribbons = 0;
    for (;;) {
        fyr__update_stage(stage);
        const bool counted = p.n >= r->settings->frame_offset;
        u32 tick_sprites = 0, tick_ribbon_count = 0;
        if (counted) {
            if (frames->count <= p.i && (!resize_zeroed<fyr_sprite_data_frame>(frames, p.i + 1) ||
                                         !resize_zeroed<u32>(ribbon_counts, p.i + 1)))
                return false;
            fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(frames, p.i);
            for (u32 l = 0; l < 4; ++l) {
                const u32 c = tick_layer_sprites(stage, l);
                frame->sprite_count[l] += c;
                frame->total_sprites += c;
                tick_sprites += c;
            }
            tick_ribbon_count = tick_ribbons(stage);
            *fyr__vector_at<u32>(ribbon_counts, p.i) += tick_ribbon_count;
            *sprites += tick_sprites;
            *ribbons += tick_ribbon_count;
        }
        if (advance_pass(r, &p, counted, tick_sprites == 0 && tick_ribbon_count == 0, r->frame_limit)) break;
    }
    return true;
}

// Copies this tick's sprites of one layer into frame i (behind them the
// frame's sprites of earlier laps). False when the frame has no room: the
// capture pass does not repeat the measuring pass.
bool capture_layer(recording *r, capture_state *cs, u32 frame_index, u32 layer) {
    fyr_stage *stage = r->stage;
    fyr_sprite_data *record = r->record;
    const u32 sb = stage->sprite_buffer & 1u;
    const u32 c = tick_layer_sprites(stage, layer);
    fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&record->captured.frames, frame_index);
    u32 *held = fyr__vector_at<u32>(&cs->layer_counts, frame_index * 4 + layer);
    const u32 m = *held;
    if ((u64)m + c > frame->sprite_count[layer]) return false;
    const fyr_sprite_capture_arrays out = fyr__sprite_capture_arrays(&record->sprites);
    if ((m + c) && !out.instances) return false;
    const u32 base = frame->index_offset[layer];
    if ((u64)base + m + c > record->sprites.capacity) return false;

    bool moved = false;
    if (m > 0 && c > 0) {
        fyr_vector *si = &cs->scratch_sprites[layer], *su = &cs->scratch_uids[layer];
        if (!fyr__vector_resize<fyr_sprite_instance>(si, m) || !fyr__vector_resize<fyr_sprite_uid>(su, m)) return false;
        fyr_sprite_instance *sprites = fyr__vector_data<fyr_sprite_instance>(si);
        memcpy(sprites, out.instances + base, (u64)m * sizeof(fyr_sprite_instance));
        memcpy(su->data, out.uids + base, (u64)m * sizeof(fyr_sprite_uid));
        for (u32 s = 0; s < m; ++s)
            if (sprites[s].captured_index != FYR_NO_PREDECESSOR) sprites[s].captured_index += cs->shift[layer];
        moved = true;
    } else if (c == 0 && cs->shift[layer] != 0 && m > 0) {
        for (u32 s = base; s < base + m; ++s)
            if (out.instances[s].captured_index != FYR_NO_PREDECESSOR) out.instances[s].captured_index += cs->shift[layer];
    }

    if (c) {
        memcpy(out.instances + base, stage->layer_sprite_buffers[sb][layer].data, (u64)c * sizeof(fyr_sprite_instance));
        memcpy(out.uids + base, stage->sprite_uid_lists[sb][layer].data, (u64)c * sizeof(fyr_sprite_uid));
    }
    if (moved) {
        memcpy(out.instances + base + c, cs->scratch_sprites[layer].data, (u64)m * sizeof(fyr_sprite_instance));
        memcpy(out.uids + base + c, cs->scratch_uids[layer].data, (u64)m * sizeof(fyr_sprite_uid));
        cs->shift[layer] = c;
        if (layer < 3) frame->lap_counts[1 + layer] += c;
    } else {
        cs->shift[layer] = 0;
    }
    *held = m + c;
    return true;
}

// Copies this tick's ribbon instances into frame i, bucket after bucket, each
// bucket's new ribbons followed by its ribbons of earlier laps. False when
// the frame has no room.
bool capture_ribbons(recording *r, capture_state *cs, u32 frame_index) {
    fyr_stage *stage = r->stage;
    fyr_sprite_data *record = r->record;
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    if (buckets > cs->buckets) return false;
    u32 *tick_counts = fyr__vector_data<u32>(&cs->tick_bucket_counts);
    if (buckets) memset(tick_counts, 0, (u64)buckets * sizeof(u32));
    u32 total = 0;
    for_each_tick_ribbon(stage, [&](u32 b, fyr_ribbon_bucket *, fyr_ribbon_emitter_state *, u32) {
        ++tick_counts[b];
        ++total;
    });
    if (total == 0) return true;

    const fyr_ribbon_data_frame *frame =
        fyr__vector_at<fyr_ribbon_data_frame>(&record->captured.ribbon_frames, frame_index);
    u32 *held = fyr__vector_at<u32>(&cs->ribbon_counts, frame_index);
    const u32 m = *held;
    if ((u64)m + total > frame->ribbon_count) return false;
    const fyr_ribbon_capture_arrays out = fyr__ribbon_capture_arrays(&record->ribbons);
    if (!out.instances || (u64)frame->index_offset + m + total > record->ribbons.capacity) return false;

    // Earlier laps of this frame wait in the scratch buffer.
    if (m > 0) {
        if (!fyr__vector_resize<fyr_ribbon_instance>(&cs->scratch_ribbons, m) ||
            !fyr__vector_resize<fyr_sprite_uid>(&cs->scratch_ribbon_uids, m))
            return false;
        memcpy(cs->scratch_ribbons.data, out.instances + frame->index_offset, (u64)m * sizeof(fyr_ribbon_instance));
        memcpy(cs->scratch_ribbon_uids.data, out.uids + frame->index_offset, (u64)m * sizeof(fyr_sprite_uid));
    }
    const f32 tick = r->tick;
    u32 *earlier = fyr__vector_at<u32>(&cs->bucket_counts, frame_index * cs->buckets);
    u32 write = frame->index_offset, scratch = 0, current_bucket = 0;
    auto write_back = [&](u32 b) {
        if (m == 0) return;
        const u32 n = earlier[b];
        memcpy(out.instances + write, fyr__vector_data<fyr_ribbon_instance>(&cs->scratch_ribbons) + scratch,
               (u64)n * sizeof(fyr_ribbon_instance));
        memcpy(out.uids + write, fyr__vector_data<fyr_sprite_uid>(&cs->scratch_ribbon_uids) + scratch,
               (u64)n * sizeof(fyr_sprite_uid));
        write += n;
        scratch += n;
    };
    for_each_tick_ribbon(stage, [&](u32 b, fyr_ribbon_bucket *bucket, fyr_ribbon_emitter_state *emitter, u32 slot) {
        while (current_bucket < b) write_back(current_bucket++);
        fyr_ribbon_instance *instance = &bucket->ribbons.instances[slot];
        const f32 age = bucket->ribbons.age[slot];
        instance->link = age != 0.0f ? write : FYR_NO_PREDECESSOR;
        out.instances[write] = *instance;
        const f32 ticks = (age + 0.1f) / tick;
        out.uids[write] = {bucket->ribbons.ribbon_id[slot], ticks > 0.0f && ticks < 4294967040.0f ? (u32)ticks : 0u,
                           emitter->settings_index};
        ++write;
    });
    while (current_bucket < buckets) write_back(current_bucket++);
    for (u32 b = 0; b < buckets; ++b) earlier[b] += tick_counts[b];
    *held = m + total;
    return true;
}

// The capture pass: repeats the measuring pass tick for tick and copies what
// each tick produced into the record. False when a tick does not match.
bool capture(recording *r, capture_state *cs, u32 frames) {
    fyr_stage *stage = r->stage;
    const u32 offset = r->settings->frame_offset;
    pass_state p = {};
    for (;;) {
        fyr__update_stage(stage);
        const u32 sb = stage->sprite_buffer & 1u;
        // Sprites new this tick, or of particles that restarted, have no predecessor.
        u32 tick_sprites = 0;
        for (u32 l = 0; l < 4; ++l) {
            const u32 c = tick_layer_sprites(stage, l);
            tick_sprites += c;
            fyr_sprite_instance *sprites = fyr__vector_data<fyr_sprite_instance>(&stage->layer_sprite_buffers[sb][l]);
            const fyr_sprite_uid *uids = fyr__vector_data<fyr_sprite_uid>(&stage->sprite_uid_lists[sb][l]);
            const bool first_frame = p.n == offset && offset > 0;
            for (u32 s = 0; s < c; ++s) {
                const u32 ci = sprites[s].captured_index;
                // The first captured frame has no predecessor.
                if (first_frame) {
                    sprites[s].captured_index = FYR_NO_PREDECESSOR;
                    continue;
                }
                if (!(ci & FYR_CAPTURED_WRAP_BIT) && (uids[s].age == 0 || ((ci >> 30) & 1u) == sb))
                    sprites[s].captured_index = FYR_NO_PREDECESSOR;
            }
        }
        const bool counted = p.n >= offset;
        u32 ribbon_total = 0;
        if (counted) {
            if (p.i >= frames) return false;
            for (u32 l = 0; l < 4; ++l)
                if (!capture_layer(r, cs, p.i, l)) return false;
            ribbon_total = tick_ribbons(stage);
            if (ribbon_total && (!r->record->captured.ribbon_frames.count || !capture_ribbons(r, cs, p.i))) return false;
        }
        if (advance_pass(r, &p, counted, tick_sprites == 0 && ribbon_total == 0, frames)) break;
    }
    return true;
}

void free_capture_state(capture_state *cs) {
    fyr__vector_free(&cs->layer_counts);
    for (u32 l = 0; l < 4; ++l) {
        fyr__vector_free(&cs->scratch_sprites[l]);
        fyr__vector_free(&cs->scratch_uids[l]);
    }
    fyr__vector_free(&cs->ribbon_counts);
    fyr__vector_free(&cs->bucket_counts);
    fyr__vector_free(&cs->scratch_ribbons);
    fyr__vector_free(&cs->scratch_ribbon_uids);
    fyr__vector_free(&cs->tick_bucket_counts);
}

// Re-bases every captured ribbon instance's first segment on the record's
// copy of the stage's segments, appended bucket after bucket in key order.
void copy_ribbon_segments(recording *r) {
    fyr_stage *stage = r->stage;
    fyr_sprite_data *record = r->record;
    fyr_effect_library *library = r->effect->library;
    fyr_storage_map starts;
    fyr__storage_map_init(&starts, 0, 0);
    const fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&stage->ribbon_buckets.keys);
    for (u32 k = 0; k < stage->ribbon_buckets.keys.count; ++k) {
        const fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, pairs[k].index);
        fyr__storage_map_insert<u32>(&starts, pairs[k].key, record->ribbon_segment_data.count);
        const u32 n = bucket->segments.count;
        if (n && fyr__vector_reserve<fyr_ribbon_segment>(&record->ribbon_segment_data, record->ribbon_segment_data.count + n)) {
            memcpy(fyr__vector_data<fyr_ribbon_segment>(&record->ribbon_segment_data) + record->ribbon_segment_data.count,
                   bucket->segments.data, (u64)n * sizeof(fyr_ribbon_segment));
            record->ribbon_segment_data.count += n;
        }
    }
    const fyr_ribbon_capture_arrays arrays = fyr__ribbon_capture_arrays(&record->ribbons);
    for (u32 i = 0; arrays.instances && i < record->captured.total_ribbons; ++i) {
        arrays.interpolation[i] = 1.0f;
        if (arrays.instances[i].first_segment == FYR_INVALID_INDEX) continue;
        const u32 settings_index = arrays.uids[i].emitter;
        if (settings_index >= library->ribbon_settings.count) continue;
        const fyr_ribbon_settings *settings = fyr__vector_at<fyr_ribbon_settings>(&library->ribbon_settings, settings_index);
        if (const u32 *start = fyr__storage_map_get<u32>(&starts, settings->applied_segment_count))
            arrays.instances[i].first_segment += *start;
    }
    fyr__storage_map_free(&starts);
}

// Gives the stage back: the record's stage state is undone before the
// exclusive use ends, so that no other thread sees it half undone.
void release_stage(recording *r) {
    fyr_stage *stage = r->stage;
    stage_flags(stage).fetch_and(~FYR_STAGE_SPAWNING_SUSPENDED);
    fyr_ClearParticles(stage, false);
    stage->camera = r->saved_camera;
    fyr__set_stage_sprite_uids(stage, false);
    for (u32 b = 0; b < 2; ++b)
        for (u32 l = 0; l < 4; ++l) fyr__vector_free(&stage->layer_sprite_buffers[b][l]);
    r->effect->warmup_time = r->saved_warmup;
    {
        std::lock_guard<std::mutex> lock(stage->update_lock);
        stage->exclusive_thread = 0;
        stage_flags(stage).fetch_and(~FYR_STAGE_EXCLUSIVE);
    }
    stage_flags(stage).fetch_and(~FYR_STAGE_RECORD_LOOP);
}

// What the measuring pass found.
struct measurement {
    fyr_vector frames;         // fyr_sprite_data_frame: sprites per layer of each frame
    fyr_vector ribbon_counts;  // u32: ribbons of each frame
    u64 sprites, ribbons;      // totals
};

// Starts a recording of the effect on the stage: the tick taken from the
// passed rate (kept inside the supported range), exclusive use of the stage,
// the recording length and frame limit, and what is put back afterwards.
void begin_recording(recording *r, fyr_stage *stage, fyr_effect_descriptor *effect,
                     fyr_sprite_data_settings *settings, f32 recording_frame_rate, std::atomic<u32> *progress) {
    memset(r, 0, sizeof(*r));
    r->stage = stage;
    r->effect = effect;
    r->settings = settings;
    r->tick = 1000.0f / fyr__clamp_recording_frame_rate(recording_frame_rate);
    r->effect_index = FYR_INVALID_INDEX;
    take_stage(stage);
    stage->recording_length = (f32)settings->frames * r->tick - 1.0f;
    progress->store(FYR_RECORDING_MEASURING, std::memory_order_release);
    settings->recording_frame_rate = fyr__clamp_recording_frame_rate(settings->recording_frame_rate);
    r->looped = (settings->flags & FYR_SPRITE_DATA_LOOP) != 0;
    r->frame_limit = settings->frames;
    if ((settings->flags & (FYR_SPRITE_DATA_LOOP | FYR_SPRITE_DATA_UNTIL_DONE)) == FYR_SPRITE_DATA_UNTIL_DONE &&
        fyr__is_finite_effect(effect)) {
        r->until_done = true;
        r->frame_limit = FYR_RECORDING_TICK_LIMIT;
    }
    r->saved_camera = stage->camera;
    r->saved_warmup = effect->warmup_time;
    r->saved_frames = settings->frames;
    r->saved_frames_after_compression = settings->frames_after_compression;
    r->saved_animation_length = settings->animation_length;
}

// The record to fill: the caller's or the effect's own, emptied, or a new
// one in the library (null when there is no room for one).
fyr_sprite_data *emptied_record(fyr_effect_library *library, const fyr_effect_descriptor *effect,
                                fyr_sprite_data *record) {
    if (record || (record = fyr__storage_map_get<fyr_sprite_data>(&library->sprite_data, effect->path_hash))) {
        fyr__free_sprite_data(record);
        return record;
    }
    fyr_sprite_data empty;
    memset(&empty, 0, sizeof(empty));
    return fyr__storage_map_insert<fyr_sprite_data>(&library->sprite_data, effect->path_hash, empty);
}

// The record's captured info laid out from the measurement: its frame table
// (layers one after another in each frame, frames in order) and ribbon
// frames; the settings take the frame count and length.
bool lay_out_frames(recording *r, const measurement *m, u32 frames) {
    fyr_sprite_data *record = r->record;
    fyr_sprite_data_info *captured = &record->captured;
    captured->path_hash = r->effect->path_hash;
    fyr__str_set(&captured->name, r->effect->name.data);
    captured->frame_count = frames;
    captured->real_frames = frames;
    captured->frames_after_compression = frames;
    captured->animation_length_in_time = (f32)frames * r->tick;
    record->playback_speed = r->settings->playback_speed;
    r->settings->frames = frames;
    r->settings->animation_length = (f32)frames * r->tick;

    bool ok = fyr__vector_copy<fyr_sprite_data_frame>(&captured->frames, &m->frames);
    u32 t = 0;
    for (u32 f = 0; ok && f < frames; ++f) {
        fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&captured->frames, f);
        frame->frame_start = frame->index_offset[0] = t;
        frame->index_offset[1] = t + frame->sprite_count[0];
        frame->index_offset[2] = frame->index_offset[1] + frame->sprite_count[1];
        frame->index_offset[3] = frame->index_offset[2] + frame->sprite_count[2];
        t = frame->index_offset[3] + frame->sprite_count[3];
        memset(frame->lap_counts, 0, sizeof(frame->lap_counts));
    }
    if (!ok || !m->ribbons) return ok;
    ok = resize_zeroed<fyr_ribbon_data_frame>(&captured->ribbon_frames, frames);
    u32 sum = 0;
    for (u32 f = 0; ok && f < frames; ++f) {
        fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&captured->ribbon_frames, f);
        frame->index_offset = frame->captured_offset = sum;
        frame->ribbon_count = *fyr__vector_at<u32>(&m->ribbon_counts, f);
        sum += frame->ribbon_count;
    }
    return ok;
}

// Room for the capture pass: the record's sprite and ribbon buffers for the
// measured totals, and the pass's counters and scratch vectors.
bool reserve_capture(recording *r, capture_state *cs, const measurement *m, u32 frames) {
    fyr_sprite_data *record = r->record;
    fyr_sprite_data_info *captured = &record->captured;
    bool ok = true;
    captured->total_sprites = (u32)m->sprites;
    captured->total_memory_for_sprites = (u32)m->sprites * (u32)sizeof(fyr_sprite_instance);
    if (m->sprites) {
        fyr__soa_layout_capture_buffer(&record->sprites, nullptr, (u32)m->sprites);
        ok = record->sprites.capacity >= m->sprites;
        record->sprites.count = 0;
    }
    if (ok && m->ribbons) {
        captured->total_ribbons = (u32)m->ribbons;
        fyr__soa_layout_recorded_sprites(&record->ribbons, nullptr, (u32)m->ribbons);
        ok = record->ribbons.capacity >= m->ribbons;
        record->ribbons.count = 0;
    }
    cs->buckets = fyr__storage_map_size(&r->stage->ribbon_buckets);
    ok = ok && resize_zeroed<u32>(&cs->layer_counts, frames * 4) && resize_zeroed<u32>(&cs->ribbon_counts, frames) &&
         resize_zeroed<u32>(&cs->bucket_counts, frames * cs->buckets) &&
         resize_zeroed<u32>(&cs->tick_bucket_counts, cs->buckets);
    for (u32 l = 0; ok && l < 4; ++l)
        ok = fyr__vector_reserve<fyr_sprite_instance>(&cs->scratch_sprites[l], FYR_RECORDING_SCRATCH_CAPACITY) &&
             fyr__vector_reserve<fyr_sprite_uid>(&cs->scratch_uids[l], FYR_RECORDING_SCRATCH_CAPACITY);
    if (ok && m->ribbons)
        ok = fyr__vector_reserve<fyr_ribbon_instance>(&cs->scratch_ribbons, FYR_RECORDING_SCRATCH_CAPACITY) &&
             fyr__vector_reserve<fyr_sprite_uid>(&cs->scratch_ribbon_uids, FYR_RECORDING_SCRATCH_CAPACITY);
    return ok;
}

// Whether every frame holds exactly what the measuring pass counted.
bool capture_matches_measurement(const fyr_sprite_data *record, const capture_state *cs, u32 frames) {
    const fyr_sprite_data_info *captured = &record->captured;
    for (u32 f = 0; f < frames; ++f) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&captured->frames, f);
        for (u32 l = 0; l < 4; ++l)
            if (*fyr__vector_at<u32>(&cs->layer_counts, f * 4 + l) != frame->sprite_count[l]) return false;
        const u32 ribbons = captured->ribbon_frames.count
                                ? fyr__vector_at<fyr_ribbon_data_frame>(&captured->ribbon_frames, f)->ribbon_count
                                : 0;
        if (*fyr__vector_at<u32>(&cs->ribbon_counts, f) != ribbons) return false;
    }
    return true;
}

// Each captured sprite linked to the one it was in the frame before (across
// the seam of a loop too), its motion, and the ribbon segments.
void link_capture(recording *r, const measurement *m, u32 frames) {
    fyr_sprite_data *record = r->record;
    record->sprites.count = (u32)m->sprites;
    fyr_sprite_capture_arrays arrays = fyr__sprite_capture_arrays(&record->sprites);
    for (u32 s = 0; arrays.interpolation && s < m->sprites; ++s) arrays.interpolation[s] = 1.0f;
    if (arrays.instances) {
        for (u32 f = 0; f < frames; ++f)
            fyr__link_captured_sprites(arrays.instances, record, f ? f - 1 : frames - 1, f);
        if (r->looped) fyr__link_loop_seam(arrays.instances, record);
        fyr__finish_sprite_links(arrays.instances, record);
        fyr__compute_sprite_motion(record);
    }
    if (m->ribbons) {
        record->ribbons.count = (u32)m->ribbons;
        copy_ribbon_segments(r);
    }
}

// Capture pass: the same ticks again, copied into the record. Sets
// *captured_any when the measurement found anything to capture.
bool capture_pass(recording *r, capture_state *cs, const measurement *m, u32 frames, fyr_vec3 camera,
                  bool *captured_any) {
    if (!prepare_stage(r, camera)) return false;
    if (!m->sprites && !m->ribbons) return true;
    *captured_any = true;
    bool ok = reserve_capture(r, cs, m, frames);
    stage_flags(r->stage).fetch_and(~FYR_STAGE_SPAWNING_SUSPENDED);
    if (ok) ok = capture(r, cs, frames);
    ok = ok && capture_matches_measurement(r->record, cs, frames);
    if (ok) link_capture(r, m, frames);
    return ok;
}

// The captured frames kept as they are: the compressed info and buffers are
// copies of the captured ones.
void keep_captured_frames(fyr_sprite_data *record, fyr_sprite_data_settings *settings, bool ribbons) {
    fyr_sprite_data_info *compressed = &record->compressed;
    *compressed = record->captured;
    fyr__vector_init(&compressed->frames);
    fyr__vector_init(&compressed->ribbon_frames);
    fyr__vector_init(&compressed->ribbon_property_counts);
    fyr__vector_copy<fyr_sprite_data_frame>(&compressed->frames, &record->captured.frames);
    fyr__vector_copy<fyr_ribbon_data_frame>(&compressed->ribbon_frames, &record->captured.ribbon_frames);
    fyr__vector_copy<u32>(&compressed->ribbon_property_counts, &record->captured.ribbon_property_counts);
    if (record->sprites.data) fyr__soa_buffer_copy(&record->compressed_sprites, &record->sprites);
    if (record->ribbons.data) fyr__soa_buffer_copy(&record->compressed_ribbons, &record->ribbons);
    settings->frames_after_compression = record->captured.frame_count;
    if (ribbons) fyr__link_compressed_ribbons(record);
}

// A failed recording: the record emptied and the settings as they were.
void undo_recording(const recording *r) {
    if (r->record) fyr__free_sprite_data(r->record);
    r->settings->frames = r->saved_frames;
    r->settings->frames_after_compression = r->saved_frames_after_compression;
    r->settings->animation_length = r->saved_animation_length;
}

}  // namespace

bool fyr__record_sprite_data(fyr_stage *stage, fyr_effect_descriptor *effect, fyr_sprite_data_settings *settings,
                             fyr_sprite_data *record, f32 recording_frame_rate, fyr_vec3 camera_position,
                             std::atomic<u32> *progress) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage) || !fyr__is_descriptor(effect) ||
        effect->type != FYR_DESCRIPTOR_EFFECT || !effect->library)
        return false;
    fyr_effect_library *library = effect->library;
    if (!settings) {
        if (effect->sprite_data_settings_index >= library->sprite_data_settings.count) return false;
        settings = fyr__get_sprite_data_settings(effect);
    }
    std::atomic<u32> own_progress{0};
    if (!progress) progress = &own_progress;
    recording r;
    begin_recording(&r, stage, effect, settings, recording_frame_rate, progress);

    // Measuring pass: what each frame holds, in sizes the record's 32-bit
    // byte counts can hold.
    measurement m;
    fyr__vector_init(&m.frames);
    fyr__vector_init(&m.ribbon_counts);
    m.sprites = m.ribbons = 0;
    bool ok = prepare_stage(&r, camera_position);
    if (ok) ok = measure(&r, &m.frames, &m.ribbon_counts, &m.sprites, &m.ribbons);
    const u32 frames = m.frames.count;
    ok = ok && frames > 0 && m.sprites * sizeof(fyr_sprite_instance) <= 0xFFFFFFFFull &&
         m.ribbons * sizeof(fyr_ribbon_instance) <= 0xFFFFFFFFull;

    progress->store(FYR_RECORDING_CAPTURING, std::memory_order_release);
    r.record = record = emptied_record(library, effect, record);
    ok = ok && record && lay_out_frames(&r, &m, frames);
    capture_state cs;
    memset(&cs, 0, sizeof(cs));
    bool captured_any = false;
    if (ok) ok = capture_pass(&r, &cs, &m, frames, camera_position, &captured_any);

    // The stage goes back to its users.
    release_stage(&r);
    free_capture_state(&cs);
    fyr__vector_free(&m.frames);
    fyr__vector_free(&m.ribbon_counts);
    if (!ok) {
        undo_recording(&r);
        return false;
    }

    // Compression, or the captured frames as they are.
    if (captured_any) {
        const f32 speed = settings->playback_speed;
        if (speed > 0.0f && speed < 1.0f) {
            fyr__compress_record_sprites(stage, record, settings, r.tick, progress);
            if (m.ribbons) fyr__compress_ribbon_frames(record, settings, r.tick, progress);
        } else {
            keep_captured_frames(record, settings, m.ribbons != 0);
        }
    }
    return true;
}

bool fyr_RecordSpriteData(fyr_effect_descriptor *effect, fyr_sprite_data_settings *settings, fyr_sprite_data *record,
                          fyr_stage *stage, f32 recording_frame_rate, fyr_vec3 camera_position) {
    std::atomic<u32> progress{0};
    return fyr__record_sprite_data(stage, effect, settings, record, recording_frame_rate, camera_position, &progress);
}
