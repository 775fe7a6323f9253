// Stage output: sprite and layer accessors, the effect list, fixed ribbon
// buffer sizes per stage and over all stages, the ribbon data of the last
// updates, and the ribbon dispatch iterator.
#include "sparkweave/simulation/output.h"

#include <atomic>
#include <cstring>

#include "sparkweave/core/store.h"

// Hands a stage's finished output to a renderer: a call checks the stage's object tag, waits for
// the running update where it reads what that update writes, then returns a pointer, a count or a
// copy. The fixed buffer sizes depend on the stage's info limits alone, and their totals add them
// up under the registry lock. Ribbon data leaves in two passes over the same buckets,
// fyr_CopyRibbonData packing the arrays and fyr_NextRibbonDispatch placing each bucket in the
// vertex and index buffers. Both passes move the one cursor kept in the stage's bucket map, so
// they must not be interleaved, and each fills a different part of the bucket's dispatch header.
static inline bool fyr__is_stage(const fyr_stage *stage) { return fyr__has_object_tag(stage, fyr_object_kind_stage); }


// ---------------------------------------------------------------------------
// Sprites and effects

fyr_sprite_instance *fyr_GetStageSprites(fyr_stage *stage) {
    if (!fyr__is_stage(stage)) return nullptr;
    fyr__wait_for_stage_update(stage);
    return (fyr_sprite_instance *)stage->sprites.data;
}

fyr_sprite_instance *fyr_GetLayerSprites(fyr_stage *stage, u32 layer) {
    if (!fyr__is_stage(stage) || layer > 3) return nullptr;
    fyr__wait_for_stage_update(stage);
    return fyr__layer_sprites(stage, layer);
}

fyr_sprite_instance *fyr__layer_sprites(fyr_stage *stage, u32 layer) {
    if (!fyr__is_stage(stage) || layer > 3) return nullptr;
    u32 offset = 0;
    // Layers lie back to back in one array, so a layer starts after the sprites of all lower ones.
    // With counts 5, 3, 0, 2, layer 2 starts at 8 and, being empty, shares that start with layer
    // 3; an empty layer therefore still gets a pointer, and the caller must check the count before
    // reading.
    for (u32 l = 0; l < layer; ++l) offset += stage->layer_sprite_counts[l];
    return (fyr_sprite_instance *)stage->sprites.data + offset;
}

u32 fyr_GetLayerSpriteCount(fyr_stage *stage, u32 layer) {
    if (!fyr__is_stage(stage) || layer > 3) return 0;
    fyr__wait_for_stage_update(stage);
    return stage->layer_sprite_counts[layer];
}

u32 fyr_GetStageSpriteCount(fyr_stage *stage) {
    if (!fyr__is_stage(stage)) return 0;
    return stage->layer_sprite_counts[0] + stage->layer_sprite_counts[1] + stage->layer_sprite_counts[2] +
           stage->layer_sprite_counts[3];
}

u32 fyr_GetStageRibbonCount(fyr_stage *stage) { return fyr__is_stage(stage) ? stage->ribbon_count : 0; }

fyr_effect_list_entry *fyr_GetStageEffectList(fyr_stage *stage, u32 *count) {
    if (!fyr__is_stage(stage)) {
        if (count) *count = 0;
        return nullptr;
    }
    // The stage keeps two effect lists, and the low bit of current_buffer picks the one in use, so
    // the returned pointer is only meaningful until that buffer index changes.
    const fyr_vector *list = &stage->effect_lists[stage->current_buffer & 1u];
    if (count) *count = list->count;
    return (fyr_effect_list_entry *)list->data;
}

// ---------------------------------------------------------------------------
// Fixed ribbon buffer sizes

u64 fyr_GetRibbonSegmentBufferSize(fyr_stage *stage) {
    return fyr__is_stage(stage) ? (u64)stage->info.max_ribbon_segments * sizeof(fyr_ribbon_segment) : 0;
}

u64 fyr_GetRibbonInstanceBufferSize(fyr_stage *stage) {
    return fyr__is_stage(stage) ? (u64)stage->info.max_ribbons * sizeof(fyr_ribbon_instance) : 0;
}

u64 fyr_GetRibbonEmitterBufferSize(fyr_stage *stage) {
    return fyr__is_stage(stage) ? (u64)stage->info.max_effects * sizeof(fyr_ribbon_emitter_record) : 0;
}

u64 fyr_GetRibbonIndexBufferSize(fyr_stage *stage) {
    if (!fyr__is_stage(stage)) return 0;
    // The cast comes first so that the whole product is carried in 64 bits. The factors are 12
    // indices per subdivision at 4 bytes each: 100 segments with 4 subdivisions give 100 x 4 x 12
    // x 4 = 19200 bytes.
    return (u64)stage->info.max_ribbon_segments * stage->info.ribbon_subdivisions * 12u * 4u;
}

u64 fyr_GetRibbonVertexBufferSize(fyr_stage *stage, i32 vertex_size) {
    if (!fyr__is_stage(stage)) return 0;
    // Negative sizes take the default as well; cast directly, they would become huge unsigned
    // values. With 4 subdivisions, 100 segments and a size of 0 the result is 10 x 100 x 32 =
    // 32000 bytes.
    const u64 size = vertex_size > 0 ? (u64)vertex_size : 32u;
    return (2ull * stage->info.ribbon_subdivisions + 2ull) * stage->info.max_ribbon_segments * size;
}

// The per-stage size summed over the registered stages.
template <class F> static u64 fyr__sum_over_stages(F size_of) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return 0;
    u64 total = 0;
    // The lock is held over the whole walk, so size_of must stay short and must not take this lock
    // or wait for an update. The size functions passed in only check the tag and multiply info
    // fields.
    fyr__spin_lock(&store->object_registry_lock);
    for (u32 i = 0; i < fyr__storage_map_size(&store->stage_registry); ++i)
        total += size_of(*fyr__storage_map_at<fyr_stage *>(&store->stage_registry, i));
    fyr__spin_unlock(&store->object_registry_lock);
    return total;
}

u64 fyr_GetTotalRibbonSegmentBufferSize() { return fyr__sum_over_stages(fyr_GetRibbonSegmentBufferSize); }
u64 fyr_GetTotalRibbonInstanceBufferSize() { return fyr__sum_over_stages(fyr_GetRibbonInstanceBufferSize); }
u64 fyr_GetTotalRibbonEmitterBufferSize() { return fyr__sum_over_stages(fyr_GetRibbonEmitterBufferSize); }
u64 fyr_GetTotalRibbonIndexBufferSize() { return fyr__sum_over_stages(fyr_GetRibbonIndexBufferSize); }
u64 fyr_GetTotalRibbonVertexBufferSize(i32 vertex_size) {
    return fyr__sum_over_stages([vertex_size](fyr_stage *stage) { return fyr_GetRibbonVertexBufferSize(stage, vertex_size); });
}

// ---------------------------------------------------------------------------
// Walks over the registered stages

// The registered stage at `index`, or null past the end.
static fyr_stage *fyr__registered_stage(fyr_global_store *store, u32 index) {
    // The lock covers only the lookup, which lets callers wait for the returned stage's update
    // without blocking the registry. The bound is tested again on every call, so a walk by index
    // ends with null even if the registry shrinks meanwhile.
    fyr__spin_lock(&store->object_registry_lock);
    fyr_stage *stage = index < fyr__storage_map_size(&store->stage_registry)
                           ? *fyr__storage_map_at<fyr_stage *>(&store->stage_registry, index)
                           : nullptr;
    fyr__spin_unlock(&store->object_registry_lock);
    return stage;
}

fyr_ribbon_data_sizes *fyr_GetRibbonDataSizes(fyr_ribbon_data_sizes *out) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) {
        if (out) memset(out, 0, sizeof(*out));
        return out;
    }
    // The store's record, or one of our own when the store could not make it.
    fyr_ribbon_data_sizes local;
    fyr_ribbon_data_sizes *sum = store->ribbon_data_sizes ? store->ribbon_data_sizes : &local;
    // The store's record still holds the sums of the previous call, so it has to be cleared before
    // adding.
    memset(sum, 0, sizeof(*sum));
    for (store->ribbon_stage_cursor = 0;; ++store->ribbon_stage_cursor) {
        fyr_stage *stage = fyr__registered_stage(store, store->ribbon_stage_cursor);
        if (!stage) break;
        fyr__wait_for_stage_update(stage);
        sum->segment_bytes += stage->ribbon_transfer_sizes[0];
        sum->ribbon_bytes += stage->ribbon_transfer_sizes[1];
        sum->ribbon_record_bytes += stage->ribbon_transfer_sizes[2];
    }
    store->ribbon_stage_cursor = 0;
    if (out) *out = *sum;
    return out;
}

bool fyr_StageHasRibbons(fyr_stage *stage) {
    if (stage) {
        if (!fyr__is_stage(stage)) return false;
        fyr__wait_for_stage_update(stage);
        return (fyr__load_stage_flags(stage) & FYR_STAGE_HAS_RIBBONS) != 0;
    }
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return false;
    // Stops at the first stage with ribbons, so the stages after it are not waited for.
    for (u32 i = 0;; ++i) {
        fyr_stage *s = fyr__registered_stage(store, i);
        if (!s) return false;
        fyr__wait_for_stage_update(s);
        if (fyr__load_stage_flags(s) & FYR_STAGE_HAS_RIBBONS) return true;
    }
}

// ---------------------------------------------------------------------------
// Ribbon data

bool fyr__next_ribbon_emitter(fyr_stage *stage, fyr_ribbon_bucket **out) {
    fyr_storage_map *buckets = &stage->ribbon_buckets;
    // The position lives in the map, not with the caller. For two buckets the calls return true,
    // true, false, and then start over at the first. A walk left early resumes in the middle, so a
    // caller that needs every bucket must set the cursor to 0 first.
    if (buckets->cursor < fyr__storage_map_size(buckets)) {
        if (out) *out = fyr__storage_map_at<fyr_ribbon_bucket>(buckets, buckets->cursor);
        ++buckets->cursor;
        return true;
    }
    buckets->cursor = 0;
    return false;
}

// Whether a bucket's last update touched live ribbons and their segments.
static bool fyr__bucket_has_live_segments(const fyr_ribbon_bucket *bucket) {
    // 0xFFFFFFFF marks a range that was not touched. The ribbon range includes its high end while
    // the segment range excludes its end: ribbons 3 to 5 are three ribbons, segments 10 to 20 are
    // ten segments.
    return bucket->touched_low != 0xFFFFFFFFu && bucket->touched_high >= bucket->touched_low &&
           bucket->touched_segment_first != 0xFFFFFFFFu && bucket->touched_segment_end > bucket->touched_segment_first;
}

bool fyr_CopyRibbonData(fyr_stage *stage, void *segments, u64 segment_capacity, void *ribbons, u64 ribbon_capacity,
                        void *records, u64 record_capacity) {
    if (!fyr__is_stage(stage) || !segments || !ribbons) return false;
    fyr__wait_for_stage_update(stage);
    bool complete = true;
    // The division drops a partial element, so 100 bytes of capacity give room for three 32-byte
    // segments.
    const u64 segment_room = segment_capacity / sizeof(fyr_ribbon_segment);
    const u64 ribbon_room = ribbon_capacity / sizeof(fyr_ribbon_instance);
    u64 segments_copied = 0;
    u64 ribbons_copied = 0;
    fyr_ribbon_bucket *bucket = nullptr;
    // An unfinished dispatch walk may have left the cursor in the middle, which would skip the
    // buckets before it.
    stage->ribbon_buckets.cursor = 0;
    while (fyr__next_ribbon_emitter(stage, &bucket)) {
        if (!fyr__bucket_has_live_segments(bucket)) continue;
        const u32 first_segment = bucket->touched_segment_first;
        const u32 end_segment = bucket->touched_segment_end < bucket->segments.count ? bucket->touched_segment_end
                                                                                     : bucket->segments.count;
        const u32 low = bucket->touched_low;
        const u32 high = bucket->touched_high;
        if (first_segment >= end_segment || !bucket->ribbons.instances || high >= bucket->ribbon_buffer.capacity) {
            complete = false;  // the bucket's own records do not hold the range
            continue;
        }
        const u64 segment_count = end_segment - first_segment;
        // The whole span from low to high is copied, including slots in between that are no longer
        // alive, so slot numbers keep their distance from low.
        const u64 ribbon_count = (u64)high - low + 1;
        // Both parts must fit before either is written, so a bucket is never half copied. The walk
        // goes on, and a smaller bucket later may still fit.
        if (segments_copied + segment_count > segment_room || ribbons_copied + ribbon_count > ribbon_room) {
            complete = false;  // does not fit: left out
            continue;
        }
        memcpy((fyr_ribbon_segment *)segments + segments_copied,
               fyr__vector_data<fyr_ribbon_segment>(&bucket->segments) + first_segment,
               segment_count * sizeof(fyr_ribbon_segment));
        memcpy((fyr_ribbon_instance *)ribbons + ribbons_copied, bucket->ribbons.instances + low,
               ribbon_count * sizeof(fyr_ribbon_instance));
        // Added to a segment index within the bucket, this gives the index in the packed buffer.
        // With 100 segments already copied and a first segment of 40, the offset is 60 and segment
        // 45 lands at 105. If first_segment is the larger, the subtraction wraps, and the unsigned
        // addition wraps back to the right index.
        bucket->header.segment_offset = (u32)segments_copied - first_segment;
        segments_copied += segment_count;
        ribbons_copied += ribbon_count;
    }
    stage->ribbon_buckets.cursor = 0;
    if (records) {
        u64 count = stage->ribbon_records.count;
        const u64 room = record_capacity / sizeof(fyr_ribbon_emitter_record);
        // Unlike buckets, records are cut at the capacity: the leading ones that fit are still
        // copied.
        if (count > room) {
            count = room;
            complete = false;
        }
        if (count) memcpy(records, stage->ribbon_records.data, count * sizeof(fyr_ribbon_emitter_record));
    } else if (stage->ribbon_records.count > 0) {
        // Without a records buffer the copy still counts as complete when the stage has no
        // records.
        complete = false;
    }
    return complete;
}

void fyr_InitRibbonDispatch(fyr_ribbon_dispatch *dispatch) {
    if (dispatch) memset(dispatch, 0, sizeof(*dispatch));
}

bool fyr_NextRibbonDispatch(fyr_stage *stage, fyr_ribbon_dispatch *d) {
    if (!fyr__is_stage(stage) || !d) return false;
    fyr__wait_for_stage_update(stage);
    fyr_ribbon_bucket *bucket = nullptr;
    for (;;) {
        // At the end the dispatch is left as it was, so its totals then cover all buckets
        // dispatched.
        if (!fyr__next_ribbon_emitter(stage, &bucket)) return false;
        if (fyr__bucket_has_live_segments(bucket)) break;
    }
    const u32 ribbons = bucket->touched_high - bucket->touched_low + 1;
    const u32 per_ribbon = bucket->header.segments_per_ribbon;
    const fyr_ribbon_geometry_counts *g = &bucket->geometry;
    d->bucket = bucket;
    // Ribbons can share one segment block, so this may exceed the number of segments the bucket
    // stores.
    d->segment_count = ribbons * per_ribbon;
    d->index_offset = d->index_total;
    d->vertex_offset = d->vertex_total;
    // A ribbon of N segments has N - 1 gaps to fill, hence one segment's indices less. With 8
    // segments at 48 indices, a ribbon takes 384 - 48 = 336, and three ribbons take 1008.
    d->index_count = ribbons * (g->indices_per_ribbon - g->indices_per_segment);
    d->vertex_count = per_ribbon * g->vertices_per_segment * ribbons;
    // Counts ribbons in the bucket order and with the live test of fyr_CopyRibbonData, so it
    // matches the position in the packed ribbon buffer as long as that copy left no bucket out.
    d->ribbon_offset = d->ribbon_total;
    d->zero = 0;

    // The header's segment_offset is not written here; it keeps the value stored by
    // fyr_CopyRibbonData.
    fyr_ribbon_dispatch_header *h = &bucket->header;
    h->camera[0] = stage->camera.x;
    h->camera[1] = stage->camera.y;
    h->camera[2] = stage->camera.z;
    h->zero = 0;
    h->index_offset = d->index_offset;
    h->vertex_offset = d->vertex_offset;
    h->ribbons = ribbons;
    h->ribbon_offset = d->ribbon_offset;

    // The totals advance only after the offsets were taken from them, so each bucket starts where
    // the one before it ended.
    d->ribbon_total += ribbons;
    d->index_total += d->index_count;
    d->vertex_total += d->vertex_count;
    d->segment_total += bucket->segments.count;
    return true;
}

fyr_ribbon_geometry_counts *fyr_GetRibbonGeometryCounts(fyr_ribbon_geometry_counts *out, u32 n) {
    // For n = 4 this gives 10, 16 and 48; 2n + 2 and 12n are the same factors as in the fixed
    // vertex and index buffer sizes.
    if (out) *out = {2 * n + 2, 4 * n, 12 * n, 0, 0, 0, 0, 0};
    return out;
}
