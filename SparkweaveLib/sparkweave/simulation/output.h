// What a stage hands the renderer after each update: the sprite instances of
// its four layers, the effect list, the ribbon segments, ribbon instances and
// ribbon emitter records, the fixed ribbon buffer sizes, and the ribbon
// dispatch iterator that places each bucket's ribbons in the vertex and index
// buffers.
//
// Accessors documented as waiting first block until no update of the stage is
// running and can be called from any thread; the others read fields that only
// an update changes and are meant for the thread that requests the updates,
// between updates.
#pragma once

#include "sparkweave/core/platform.h"
#include "sparkweave/core/store.h"
#include "sparkweave/simulation/stage.h"

// The iterator record of fyr_NextRibbonDispatch.
struct fyr_ribbon_dispatch {
    fyr_ribbon_bucket *bucket;
    u32 index_offset;
    u32 vertex_offset;
    u32 index_count;
    u32 vertex_count;
    u32 ribbon_offset;
    u32 zero;
    u32 segment_count;   // the bucket's ribbons x segments per ribbon
    u32 index_total;     // running totals over the buckets dispatched so far
    u32 vertex_total;
    u32 ribbon_total;
    u32 segment_total;
};

// ---------------------------------------------------------------------------
// Sprites and effects

// The first sprite of the last update (layer after layer). Waits.
fyr_sprite_instance *fyr_GetStageSprites(fyr_stage *stage);
// The first sprite of a layer (0 to 3). Waits.
fyr_sprite_instance *fyr_GetLayerSprites(fyr_stage *stage, u32 layer);
// Sprites of a layer in the last update (0 for a layer above 3). Waits.
u32 fyr_GetLayerSpriteCount(fyr_stage *stage, u32 layer);
// Sprites of the last update.
u32 fyr_GetStageSpriteCount(fyr_stage *stage);
// Ribbons of the last update.
u32 fyr_GetStageRibbonCount(fyr_stage *stage);
// The current effect list and its length.
fyr_effect_list_entry *fyr_GetStageEffectList(fyr_stage *stage, u32 *count);
// fyr_GetLayerSprites for a caller that holds the stage idle under its lock
// (fyr__lock_idle_stage): it does not wait.
fyr_sprite_instance *fyr__layer_sprites(fyr_stage *stage, u32 layer);

// ---------------------------------------------------------------------------
// Fixed ribbon buffer sizes (bytes)

u64 fyr_GetRibbonSegmentBufferSize(fyr_stage *stage);   // max ribbon segments x 32
u64 fyr_GetRibbonInstanceBufferSize(fyr_stage *stage);  // max ribbons x 64
u64 fyr_GetRibbonEmitterBufferSize(fyr_stage *stage);   // max effects x 80
u64 fyr_GetRibbonIndexBufferSize(fyr_stage *stage);     // max segments x subdivisions x 12 x 4
// (2 x subdivisions + 2) x max segments x vertex size (32 for a size of 0).
u64 fyr_GetRibbonVertexBufferSize(fyr_stage *stage, i32 vertex_size);
// The same summed over every registered stage (0 when none exists).
u64 fyr_GetTotalRibbonSegmentBufferSize();
u64 fyr_GetTotalRibbonInstanceBufferSize();
u64 fyr_GetTotalRibbonEmitterBufferSize();
u64 fyr_GetTotalRibbonIndexBufferSize();
u64 fyr_GetTotalRibbonVertexBufferSize(i32 vertex_size);

// ---------------------------------------------------------------------------
// Ribbon data of the last updates

// Sums the three ribbon transfer sizes (segment, instance and record bytes)
// of every registered stage, waiting for each stage's update; returns `out`.
// Not re-entrant (it walks with the global store's stage cursor).
fyr_ribbon_data_sizes *fyr_GetRibbonDataSizes(fyr_ribbon_data_sizes *out);
// Whether the stage's last update produced ribbons; with null, whether any
// registered stage's did. Waits.
bool fyr_StageHasRibbons(fyr_stage *stage);
// Copies the live ribbon segments (32 bytes each) and live ribbons (64 bytes
// each) of every bucket, one bucket after the other, and then every ribbon
// emitter record (80 bytes each). Each bucket's segment offset is stored in
// its dispatch header. Writes never pass a destination's capacity (bytes): a
// bucket whose data does not fit is left out, records that do not fit are
// left out. Nothing is copied when the segment or ribbon buffer is null;
// records are copied only when their buffer is given. True when everything
// was copied. Waits.
bool fyr_CopyRibbonData(fyr_stage *stage, void *segments, u64 segment_capacity, void *ribbons, u64 ribbon_capacity,
                        void *records, u64 record_capacity);
// Zeroes a dispatch record before the first fyr_NextRibbonDispatch.
void fyr_InitRibbonDispatch(fyr_ribbon_dispatch *dispatch);
// The next bucket with live ribbons: fills the dispatch, writes the bucket's
// dispatch header and advances the running totals; false (cursor back at 0)
// at the end. Waits.
bool fyr_NextRibbonDispatch(fyr_stage *stage, fyr_ribbon_dispatch *dispatch);
// {2n + 2, 4n, 12n, 0, 0, 0, 0, 0} into `out`; returns `out`.
fyr_ribbon_geometry_counts *fyr_GetRibbonGeometryCounts(fyr_ribbon_geometry_counts *out, u32 subdivisions);

// Advances the stage's ribbon-bucket cursor: the next bucket into `out` and
// true, or false with the cursor reset to 0 at the end.
bool fyr__next_ribbon_emitter(fyr_stage *stage, fyr_ribbon_bucket **out);
