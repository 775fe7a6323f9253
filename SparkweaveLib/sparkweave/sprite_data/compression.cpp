// Sprite data compression: retiming recorded frames into fewer, longer ones
// for a playback speed below 1, and linking the compressed frames again.
#include <algorithm>
#include <cstring>

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/model/library.h"
#include "sparkweave/sprite_data/sprite_data.h"

// ---------------------------------------------------------------------------
// Sorted lookup

static bool fyr__link_key_less(const fyr_link_key &a, const fyr_link_key &b) {
    return a.key < b.key || (a.key == b.key && a.position < b.position);
}

void fyr__sort_link_keys(fyr_link_key *keys, u32 count) {
    if (keys && count > 1) std::sort(keys, keys + count, fyr__link_key_less);
}

const fyr_link_key *fyr__find_link_key(const fyr_link_key *keys, u32 count, u64 key) {
    if (!keys || !count) return nullptr;
    const fyr_link_key *at =
        std::lower_bound(keys, keys + count, key, [](const fyr_link_key &k, u64 value) { return k.key < value; });
    return at != keys + count && at->key == key ? at : nullptr;
}

const fyr_link_key *fyr__find_last_link_key_at_most(const fyr_link_key *keys, u32 count, u64 key) {
    if (!keys || !count) return nullptr;
    const fyr_link_key *at =
        std::upper_bound(keys, keys + count, key, [](u64 value, const fyr_link_key &k) { return value < k.key; });
    return at == keys ? nullptr : at - 1;
}

namespace {

// Key of a sprite for the compressed linker: its emitter, then its age.
inline u64 emitter_age_key(const fyr_sprite_uid &uid) { return (u64)uid.emitter << 32 | uid.age; }
// Key of a ribbon instance for the compressed linker: its id, then its age.
inline u64 uid_age_key(const fyr_sprite_uid &uid) { return (u64)uid.uid << 32 | uid.age; }

// Builds the sorted keys of the entries [first, first + count) of `uids`.
// False (nothing to search) when there are none or memory runs out.
bool build_keys(fyr_vector *keys, const fyr_sprite_uid *uids, u32 first, u32 count, bool by_emitter) {
    keys->count = 0;
    if (!count || !fyr__vector_resize<fyr_link_key>(keys, count)) return false;
    fyr_link_key *k = fyr__vector_data<fyr_link_key>(keys);
    for (u32 i = 0; i < count; ++i) {
        k[i].key = by_emitter ? emitter_age_key(uids[first + i]) : uid_age_key(uids[first + i]);
        k[i].position = first + i;
        k[i].reserved = 0;
    }
    fyr__sort_link_keys(k, count);
    return true;
}

// The candidate an in-order scan of the previous frame would pick for an
// entry of group `group` and age `age`: among the candidates of the group
// whose age is not above `age`, the smallest age difference wins; the scan
// stops at the first candidate with a difference below 2 (ages age and
// age - 1), so that candidate wins outright. Among equal larger differences
// the last candidate wins when `ties_to_last`, else the first.
u32 find_predecessor(const fyr_vector *keys, u32 group, u32 age, bool ties_to_last) {
    const fyr_link_key *k = fyr__vector_data<fyr_link_key>(keys);
    const u32 n = keys->count;
    const u64 base = (u64)group << 32;
    const fyr_link_key *same = fyr__find_link_key(k, n, base | age);
    const fyr_link_key *one_less = age ? fyr__find_link_key(k, n, base | (age - 1)) : nullptr;
    if (same || one_less) {
        if (same && one_less) return same->position < one_less->position ? same->position : one_less->position;
        return same ? same->position : one_less->position;
    }
    const fyr_link_key *last = fyr__find_last_link_key_at_most(k, n, base | age);
    if (!last || (last->key >> 32) != group) return FYR_NO_PREDECESSOR;
    if (ties_to_last) return last->position;
    return fyr__find_link_key(k, n, last->key)->position;
}

template <class T> bool resize_zeroed(fyr_vector *vector, u32 n) {
    const u32 before = vector->count;
    if (!fyr__vector_resize<T>(vector, n)) return false;
    if (n > before) memset((T *)vector->data + before, 0, (u64)(n - before) * sizeof(T));
    return true;
}

// Drops a compressed buffer: frees its block unless it shares the capture
// buffer's.
void drop_compressed_buffer(fyr_soa_buffer *compressed, const fyr_soa_buffer *capture) {
    if (compressed->data && compressed->data == capture->data) {
        fyr__vector_free(&compressed->arrays);
        memset(compressed, 0, sizeof(*compressed));
        compressed->capacity_granule = 4;
        compressed->alignment = 4;
    } else {
        fyr__soa_buffer_free(compressed);
    }
}

// Makes room for one more entry at `count`; false when memory runs out.
bool room_for_one(fyr_soa_buffer *buffer, u32 count) {
    if (count < buffer->capacity) return true;
    buffer->count = count;
    return fyr__soa_buffer_grow(buffer, buffer->capacity, 0, true, false);
}

// The compressed frame `i` of length `length` (ms) covers [i x length,
// (i + 1) x length); captured frame k lies at k x tick. The frames taken into
// it are [first, end): the first not yet used, and those strictly inside it.
u32 compressed_frame_end(u32 i, u32 first, u32 frames, f32 tick, f32 speed) {
    const f32 end_time = (f32)(i + 1) * tick / speed;
    u32 end = first + 1;
    while (end < frames && (f32)end * tick < end_time) ++end;
    return end;
}

// Interpolation factor of an entry taken from captured frame k into
// compressed frame i: how much of the compressed frame's time it lived.
f32 interpolation_factor(u32 i, u32 k, f32 tick, f32 speed) {
    const f32 start = (f32)i * tick / speed, end = (f32)(i + 1) * tick / speed;
    const f32 t = (f32)k * tick;
    return (end - t) / (end - start);
}

// Copies the scalar fields of the captured info into the compressed one,
// keeping the compressed vectors.
void copy_info_scalars(fyr_sprite_data_info *compressed, const fyr_sprite_data_info *captured) {
    fyr_vector frames = compressed->frames, ribbon_frames = compressed->ribbon_frames,
               counts = compressed->ribbon_property_counts;
    *compressed = *captured;
    compressed->frames = frames;
    compressed->ribbon_frames = ribbon_frames;
    compressed->ribbon_property_counts = counts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sprites

namespace {

// The retiming of captured sprites into compressed frames: where they come
// from, where they go, and how far it got.
struct sprite_retime {
    const fyr_sprite_data_info *captured;
    fyr_sprite_capture_arrays source;
    u32 source_count;
    fyr_soa_buffer *buffer;
    f32 tick, speed;
    u32 written;
    bool full;  // the compressed buffer could not grow
};

// Copies one layer of captured frames [first, end) into compressed frame i:
// every sprite of the first frame, and only sprites born since (no
// predecessor) of the later ones. Returns how many it copied.
u32 retime_layer(sprite_retime *r, u32 i, u32 first, u32 end, u32 layer) {
    u32 count = 0;
    for (u32 k = first; k < end && !r->full; ++k) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&r->captured->frames, k);
        const f32 q = interpolation_factor(i, k, r->tick, r->speed);
        const u32 begin = frame->index_offset[layer];
        for (u32 n = 0; n < frame->sprite_count[layer]; ++n) {
            const u32 s = begin + n;
            if (s >= r->source_count) break;
            const bool linked = r->source.instances[s].captured_index != FYR_NO_PREDECESSOR;
            if (k != first && linked) continue;
            if (!room_for_one(r->buffer, r->written)) {
                r->full = true;
                break;
            }
            const fyr_sprite_capture_arrays out = fyr__sprite_capture_arrays(r->buffer);
            out.instances[r->written] = r->source.instances[s];
            out.uids[r->written] = r->source.uids[s];
            out.interpolation[r->written] = (k == first && linked) ? 1.0f : q;
            ++r->written;
            ++count;
        }
    }
    return count;
}

// Fills the compressed frames from the first `frames` captured ones;
// returns how many compressed frames it made.
u32 retime_sprites(sprite_retime *r, fyr_sprite_data_info *compressed, u32 frames) {
    u32 i = 0, first = 0;
    while (first < frames && !r->full) {
        if (i >= compressed->frames.count && !resize_zeroed<fyr_sprite_data_frame>(&compressed->frames, i + 1)) break;
        const u32 end = compressed_frame_end(i, first, frames, r->tick, r->speed);
        for (u32 layer = 0; layer < 4; ++layer) {
            const u32 count = retime_layer(r, i, first, end, layer);
            fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&compressed->frames, i);
            frame->index_offset[layer] = r->written - count;
            frame->sprite_count[layer] = count;
            frame->total_sprites += count;
        }
        ++i;
        first = end;
    }
    return i;
}

// Links each of the record's `frames` compressed frames to the one before,
// one job per frame on a work queue of the compression's own (the stage may
// already be updating again); on the calling thread when there is no memory
// for the queue or the jobs.
void link_compressed_frames(fyr_sprite_data *record, u32 frames) {
    fyr_vector jobs;
    fyr__vector_init(&jobs);
    if (fyr__vector_reserve<fyr_sprite_link_job>(&jobs, frames)) {
        fyr_work_queue *queue = (fyr_work_queue *)fyr__allocate_aligned(sizeof(fyr_work_queue), 64);
        if (queue) memset(queue, 0, sizeof(*queue));
        for (u32 g = 0; g < frames; ++g) {
            fyr_sprite_link_job *job = fyr__vector_push_back<fyr_sprite_link_job>(&jobs, {record, g});
            if (queue)
                fyr__add_work_queue_entry(queue, job, fyr__sprite_data_link_job);
            else
                fyr__sprite_data_link_job(nullptr, job);
        }
        if (queue) {
            fyr__complete_work_queue(queue);
            fyr__release_work_queue(queue);
            fyr_FreeMemory(fyr__get_allocator(), queue);
        }
    } else {
        for (u32 g = 0; g < frames; ++g)
            fyr__link_compressed_sprites(fyr__sprite_capture_arrays(&record->compressed_sprites).instances, g, record);
    }
    fyr__vector_free(&jobs);
}

}  // namespace

void fyr__compress_record_sprites(fyr_stage *stage, fyr_sprite_data *record, fyr_sprite_data_settings *settings,
                                  f32 tick_length, std::atomic<u32> *progress) {
    (void)stage;
    if (!record || !settings) return;
    const f32 speed = settings->playback_speed;
    if (!(speed > 0.0f) || !(tick_length > 0.0f)) return;
    if (progress) progress->store(FYR_RECORDING_COMPRESSING_SPRITES, std::memory_order_release);

    const fyr_sprite_data_info *captured = &record->captured;
    fyr_sprite_data_info *compressed = &record->compressed;
    const u32 frames = captured->frame_count < captured->frames.count ? captured->frame_count : captured->frames.count;
    sprite_retime r;
    r.captured = captured;
    r.source = fyr__sprite_capture_arrays(&record->sprites);
    r.source_count = r.source.instances ? record->sprites.capacity : 0;
    r.buffer = &record->compressed_sprites;
    r.tick = tick_length;
    r.speed = speed;
    r.written = 0;
    r.full = false;

    // A compressed buffer for trunc(captured count x speed) sprites and B
    // zeroed frame records; both grow when more are needed.
    copy_info_scalars(compressed, captured);
    drop_compressed_buffer(&record->compressed_sprites, &record->sprites);
    fyr__soa_layout_capture_buffer(&record->compressed_sprites, nullptr, (u32)((f32)captured->total_sprites * speed));
    compressed->frames.count = 0;
    resize_zeroed<fyr_sprite_data_frame>(&compressed->frames, (u32)((f32)frames * speed) + 1);
    const u32 made = retime_sprites(&r, compressed, frames);
    r.buffer->count = r.written;

    // Totals and timing (also written back into the settings).
    compressed->total_sprites = r.written;
    compressed->total_memory_for_sprites = r.written * (u32)sizeof(fyr_sprite_instance);
    compressed->frame_count = made;
    compressed->animation_length_in_time = (f32)made * tick_length / speed;
    compressed->frames_after_compression = made;
    settings->animation_length = compressed->animation_length_in_time;
    settings->frames_after_compression = made;

    // Links, then the buffer shrunk to its contents.
    if (progress) progress->store(FYR_RECORDING_LINKING_SPRITES, std::memory_order_release);
    if (made) link_compressed_frames(record, made);
    if (progress) progress->store(FYR_RECORDING_SPRITES_DONE, std::memory_order_release);
    fyr__soa_buffer_shrink(r.buffer);
}

void fyr__compress_sprite_frames(fyr_stage *stage, fyr_effect_descriptor *effect, f32 tick_length,
                                 std::atomic<u32> *progress) {
    if (!fyr__is_descriptor(effect) || !effect->library) return;
    fyr_sprite_data *record = fyr_GetSpriteData(effect);
    if (!record || effect->sprite_data_settings_index >= effect->library->sprite_data_settings.count) return;
    fyr__compress_record_sprites(stage, record, fyr__get_sprite_data_settings(effect), tick_length, progress);
}

void fyr__sprite_data_link_job(fyr_work_queue *queue, void *user_data) {
    (void)queue;
    const fyr_sprite_link_job *job = (const fyr_sprite_link_job *)user_data;
    fyr__link_compressed_sprites(fyr__sprite_capture_arrays(&job->record->compressed_sprites).instances, job->frame,
                                 job->record);
}

void fyr__link_compressed_sprites(fyr_sprite_instance *sprites, u32 frame, fyr_sprite_data *record) {
    const fyr_sprite_data_info *info = &record->compressed;
    const u32 frames = info->frame_count < info->frames.count ? info->frame_count : info->frames.count;
    if (!sprites || frame >= frames) return;
    const fyr_sprite_uid *uids = fyr__sprite_capture_arrays(&record->compressed_sprites).uids;
    const u32 total = record->compressed.total_sprites;
    const u32 previous = frame ? frame - 1 : frames - 1;
    const fyr_sprite_data_frame *g = fyr__vector_at<fyr_sprite_data_frame>(&info->frames, frame);
    const fyr_sprite_data_frame *h = fyr__vector_at<fyr_sprite_data_frame>(&info->frames, previous);
    fyr_vector keys;
    fyr__vector_init(&keys);
    for (u32 layer = 0; layer < 4; ++layer) {
        const u32 begin = g->index_offset[layer], end = begin + g->sprite_count[layer];
        if (begin >= total || g->sprite_count[layer] == 0) continue;
        u32 h_count = h->sprite_count[layer];
        if (h->index_offset[layer] >= total) h_count = 0;
        if (h_count > total - h->index_offset[layer]) h_count = total - h->index_offset[layer];
        const bool any = build_keys(&keys, uids, h->index_offset[layer], h_count, true);
        for (u32 s = begin; s < end && s < total; ++s) {
            if (sprites[s].captured_index == FYR_NO_PREDECESSOR) continue;
            sprites[s].captured_index =
                any ? find_predecessor(&keys, uids[s].emitter, uids[s].age, true) : FYR_NO_PREDECESSOR;
        }
    }
    fyr__vector_free(&keys);
}

// ---------------------------------------------------------------------------
// Ribbons

void fyr__compress_ribbon_frames(fyr_sprite_data *record, fyr_sprite_data_settings *settings, f32 tick_length,
                                 std::atomic<u32> *progress) {
    if (!record || !settings) return;
    const f32 speed = settings->playback_speed;
    if (!(speed > 0.0f) || !(tick_length > 0.0f)) return;
    if (progress) progress->store(FYR_RECORDING_COMPRESSING_RIBBONS, std::memory_order_release);

    const fyr_sprite_data_info *captured = &record->captured;
    fyr_sprite_data_info *compressed = &record->compressed;
    const u32 frames = captured->ribbon_frames.count;
    const fyr_ribbon_capture_arrays source = fyr__ribbon_capture_arrays(&record->ribbons);
    const u32 source_count = source.instances ? record->ribbons.capacity : 0;

    drop_compressed_buffer(&record->compressed_ribbons, &record->ribbons);
    fyr__soa_layout_recorded_sprites(&record->compressed_ribbons, nullptr, (u32)((f32)captured->total_ribbons * speed));
    compressed->ribbon_frames.count = 0;
    resize_zeroed<fyr_ribbon_data_frame>(&compressed->ribbon_frames, (u32)((f32)frames * speed) + 1);

    fyr_soa_buffer *buffer = &record->compressed_ribbons;
    u32 written = 0, i = 0, first = 0;
    bool full = false;
    while (first < frames && !full) {
        if (i >= compressed->ribbon_frames.count && !resize_zeroed<fyr_ribbon_data_frame>(&compressed->ribbon_frames, i + 1))
            break;
        const u32 end = compressed_frame_end(i, first, frames, tick_length, speed);
        u32 count = 0;
        for (u32 k = first; k < end && !full; ++k) {
            const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&captured->ribbon_frames, k);
            const f32 q = interpolation_factor(i, k, tick_length, speed);
            for (u32 n = 0; n < frame->ribbon_count; ++n) {
                const u32 r = frame->index_offset + n;
                if (r >= source_count) break;
                const bool linked = source.instances[r].link != FYR_NO_PREDECESSOR;
                if (k != first && linked) continue;
                if (!room_for_one(buffer, written)) {
                    full = true;
                    break;
                }
                const fyr_ribbon_capture_arrays out = fyr__ribbon_capture_arrays(buffer);
                out.instances[written] = source.instances[r];
                out.uids[written] = source.uids[r];
                out.interpolation[written] = linked ? 1.0f : q;
                ++written;
                ++count;
            }
        }
        fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&compressed->ribbon_frames, i);
        frame->index_offset = written - count;
        frame->captured_offset = 0;
        frame->ribbon_count = count;
        ++i;
        first = end;
    }
    buffer->count = written;
    compressed->total_ribbons = written;

    if (progress) progress->store(FYR_RECORDING_LINKING_RIBBONS, std::memory_order_release);
    fyr__link_compressed_ribbons(record);
    fyr__soa_buffer_shrink(buffer);
}

void fyr__link_compressed_ribbons(fyr_sprite_data *record) {
    if (!record) return;
    const fyr_sprite_data_info *info = &record->compressed;
    u32 frames = info->ribbon_frames.count;
    if (info->frame_count && info->frame_count < frames) frames = info->frame_count;
    const fyr_ribbon_capture_arrays arrays = fyr__ribbon_capture_arrays(&record->compressed_ribbons);
    if (!arrays.instances || !frames) return;
    const u32 total = record->compressed_ribbons.capacity;
    fyr_vector keys;
    fyr__vector_init(&keys);
    for (u32 i = 0; i < frames; ++i) {
        const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&info->ribbon_frames, i);
        const fyr_ribbon_data_frame *previous =
            fyr__vector_at<fyr_ribbon_data_frame>(&info->ribbon_frames, i ? i - 1 : frames - 1);
        u32 previous_count = previous->ribbon_count;
        if (previous->index_offset >= total) previous_count = 0;
        if (previous_count > total - previous->index_offset) previous_count = total - previous->index_offset;
        // The keys are built once the frame has an entry to link; the links
        // written into this frame are not keys of the previous one.
        bool built = false, any = false;
        for (u32 n = 0; n < frame->ribbon_count; ++n) {
            const u32 r = frame->index_offset + n;
            if (r >= total) break;
            if (arrays.instances[r].link == FYR_NO_PREDECESSOR) continue;
            if (!built) {
                any = build_keys(&keys, arrays.uids, previous->index_offset, previous_count, false);
                built = true;
            }
            arrays.instances[r].link =
                any ? find_predecessor(&keys, arrays.uids[r].uid, arrays.uids[r].age, false) : FYR_NO_PREDECESSOR;
        }
    }
    fyr__vector_free(&keys);
}
