// Linking compressed sprite data frames: the library's linker (a sorted key
// lookup per frame) against an in-order scan of the previous frame, which
// picks the same predecessors in quadratic time.
//
// Each frame holds N sprites of one emitter; sprite j of frame g is the same
// particle as sprite j of frame g - 1, two ticks older (playback speed 0.5),
// and a tenth of the sprites are newborns. Second argument: 0 continuous
// spawning (ages spread over 97 ticks: the scan soon meets a candidate one
// tick apart and stops), 1 a burst (all particles of one age: no candidate
// is closer than two ticks, so the scan reads the whole previous frame for
// every sprite). The figure is the time to link all frames of the record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sparkweave/core/memory.h"
#include "sparkweave/sprite_data/sprite_data.h"

namespace {

constexpr u32 kFrames = 8;

struct Record {
    fyr_sprite_data data;
    std::vector<u32> links;  // the captured indices before linking
};

void build(Record *record, u32 per_frame, bool burst) {
    fyr_InitialiseMemory(256ull << 20);
    fyr_sprite_data *r = &record->data;
    memset(r, 0, sizeof(*r));
    const u32 total = per_frame * kFrames;
    for (u32 g = 0; g < kFrames; ++g) {
        fyr_sprite_data_frame frame;
        memset(&frame, 0, sizeof(frame));
        for (u32 l = 0; l < 4; ++l) frame.index_offset[l] = g * per_frame + (l ? per_frame : 0);
        frame.sprite_count[0] = per_frame;
        frame.total_sprites = per_frame;
        fyr__vector_push_back<fyr_sprite_data_frame>(&r->compressed.frames, frame);
    }
    r->compressed.frame_count = kFrames;
    r->compressed.total_sprites = total;
    fyr__soa_layout_capture_buffer(&r->compressed_sprites, nullptr, total);
    r->compressed_sprites.count = total;
    fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&r->compressed_sprites);
    record->links.resize(total);
    for (u32 g = 0; g < kFrames; ++g)
        for (u32 j = 0; j < per_frame; ++j) {
            const u32 s = g * per_frame + j;
            memset(&a.instances[s], 0, sizeof(fyr_sprite_instance));
            const bool newborn = j % 10 == 0;
            record->links[s] = newborn ? 0xFFFFFFFFu : 0u;
            a.uids[s] = {j, newborn ? 0u : 2 * g + 2 + (burst ? 0u : (j * 7919u) % 97u), 0};
        }
}

void reset_links(Record *record) {
    fyr_sprite_instance *s = fyr__sprite_capture_arrays(&record->data.compressed_sprites).instances;
    for (u32 i = 0; i < record->links.size(); ++i) s[i].captured_index = record->links[i];
}

// The linker written as an in-order scan of the previous frame.
void scan_link(fyr_sprite_data *r, u32 frame) {
    const fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&r->compressed_sprites);
    const u32 frames = r->compressed.frame_count;
    const fyr_sprite_data_frame *g = fyr__vector_at<fyr_sprite_data_frame>(&r->compressed.frames, frame);
    const fyr_sprite_data_frame *h =
        fyr__vector_at<fyr_sprite_data_frame>(&r->compressed.frames, frame ? frame - 1 : frames - 1);
    for (u32 l = 0; l < 4; ++l)
        for (u32 s = g->index_offset[l]; s < g->index_offset[l] + g->sprite_count[l]; ++s) {
            if (a.instances[s].captured_index == 0xFFFFFFFFu) continue;
            u32 chosen = 0xFFFFFFFFu;
            i64 best = INT64_MAX;
            for (u32 q = h->index_offset[l]; q < h->index_offset[l] + h->sprite_count[l]; ++q) {
                if (a.uids[q].emitter != a.uids[s].emitter) continue;
                const i64 diff = (i64)a.uids[s].age - (i64)a.uids[q].age;
                if (diff < 0 || diff > best) continue;
                best = diff;
                chosen = q;
                if (best < 2) break;
            }
            a.instances[s].captured_index = chosen;
        }
}

void BM_LinkCompressedSprites(benchmark::State &state) {
    Record record;
    build(&record, (u32)state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        reset_links(&record);
        state.ResumeTiming();
        fyr_sprite_instance *s = fyr__sprite_capture_arrays(&record.data.compressed_sprites).instances;
        for (u32 g = 0; g < kFrames; ++g) fyr__link_compressed_sprites(s, g, &record.data);
        benchmark::DoNotOptimize(s[1].captured_index);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kFrames);
    fyr__free_sprite_data(&record.data);
}

void BM_LinkCompressedSprites_Baseline(benchmark::State &state) {
    Record record;
    build(&record, (u32)state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        reset_links(&record);
        state.ResumeTiming();
        for (u32 g = 0; g < kFrames; ++g) scan_link(&record.data, g);
        benchmark::DoNotOptimize(fyr__sprite_capture_arrays(&record.data.compressed_sprites).instances[1].captured_index);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kFrames);
    fyr__free_sprite_data(&record.data);
}

// Both linkers choose the same predecessors (checked once per size).
void BM_LinkCompressedSprites_Agree(benchmark::State &state) {
    Record record;
    build(&record, (u32)state.range(0), state.range(1) != 0);
    fyr_sprite_instance *s = fyr__sprite_capture_arrays(&record.data.compressed_sprites).instances;
    reset_links(&record);
    for (u32 g = 0; g < kFrames; ++g) fyr__link_compressed_sprites(s, g, &record.data);
    std::vector<u32> fast(record.links.size());
    for (u32 i = 0; i < fast.size(); ++i) fast[i] = s[i].captured_index;
    reset_links(&record);
    for (u32 g = 0; g < kFrames; ++g) scan_link(&record.data, g);
    u32 differ = 0;
    for (u32 i = 0; i < fast.size(); ++i) differ += fast[i] != s[i].captured_index;
    for (auto _ : state) benchmark::DoNotOptimize(differ);
    state.counters["differ"] = differ;
    fyr__free_sprite_data(&record.data);
}

}  // namespace

BENCHMARK(BM_LinkCompressedSprites)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCompressedSprites_Baseline)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCompressedSprites_Agree)->ArgsProduct({{1000, 10000}, {0, 1}})->Iterations(1);
