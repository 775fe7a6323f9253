// Helpers of the end-to-end tests: the simulation fixture library written as
// a "*.fyr" package on disk, its effects, stages made the way the editor makes
// its preview stage, and everything one update hands the renderer, as bytes.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library_text_fixture.h"
#include "stage_output.h"

namespace fyr_test {

// The editor's fixed tick.
constexpr f64 kTickMs = 1000.0 / 60.0;
constexpr int kTicks = 120;

// The simulation fixture: two effects (one in a folder) whose emitters cover
// the emission kinds, spawn-location pairs, animated images, path copies and
// static ribbons; its image and pairing hashes filled in.
inline std::string simulation_text() {
    std::string text = read_file(library_data + "simulation/data.txt");
    replace_all(text, "@FIRE_HASH@", hash_text(fire_bytes()));
    replace_all(text, "@SMOKE_HASH@", hash_text(smoke_bytes()));
    replace_all(text, "@SPARKS_HASH@", hash_text("Showcase/Fountain/Sparks"));
    replace_all(text, "@HALO_HASH@", hash_text("Burst/Halo"));
    return text;
}

// A folder under /tmp, removed with its files at the end.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/sparkweave_e2e_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempFolder() {
        if (path.empty()) return;
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Writes a package holding "data.txt" and the fixture's two images, as the
// library writer lays packages out, to `path`.
inline void write_package_file(const std::string &path, const std::string &text) {
    fyr_package *package = fyr__create_package(path.c_str());
    ASSERT_NE(package, nullptr);
    auto add = [&](const char *name, const std::string &bytes) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name);
        fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size());
        fyr__add_package_entry(package, &entry);
    };
    add("data.txt", text);
    add("fire.png", fire_bytes());
    add("smoke.png", smoke_bytes());
    const bool saved = fyr__save_package(package);
    fyr_FreePackage(package);
    ASSERT_TRUE(saved) << path;
}

inline fyr_effect_library *load_file(const std::string &path) {
    return fyr_LoadEffectLibrary(path.c_str(), raw_shape_loader, fill_shape_frame, nullptr);
}

// Every effect of the library in display order, folders opened.
inline void collect_effects(fyr_effect_descriptor *d, std::vector<fyr_effect_descriptor *> *out) {
    if (d->type == FYR_DESCRIPTOR_EFFECT) out->push_back(d);
    if (d->type == FYR_DESCRIPTOR_FOLDER)
        for (u32 i = 0; i < d->children.count; ++i) collect_effects(fyr__descriptor_at(&d->children, i), out);
}
inline std::vector<fyr_effect_descriptor *> library_effects(fyr_effect_library *library) {
    std::vector<fyr_effect_descriptor *> out;
    for (u32 i = 0; i < fyr_GetLibraryEffectCount(library); ++i) collect_effects(fyr_GetLibraryEffect(library, i), &out);
    return out;
}

// A stage with the preview's defaults, seeded, bounding boxes on.
inline fyr_stage *make_stage(u64 seed, u32 max_sprites_per_layer = FYR_STAGE_DEFAULT_MAX_SPRITES, bool grow = true) {
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    info.max_sprites_per_layer = max_sprites_per_layer;
    info.grow_sprite_buffers = grow ? 1 : 0;
    info.control_job_size = 64;  // several control jobs per emitter
    fyr_stage *stage = fyr_CreateStage(&info);
    if (!stage) return nullptr;
    fyr_SetStageSeed(stage, seed);
    fyr_SetStageCamera(stage, {0, 0, 0}, {0.0f, 2.0f, -8.0f});
    stage->flags |= FYR_STAGE_BOUNDING_BOXES;
    return stage;
}

// What one update hands the renderer and keeps in order, as bytes: the four
// layers of sprites, every effect's current depth lists and bounding box, and
// the ribbon segments, instances and emitter records the copy gives.
struct TickOutput {
    std::vector<u8> layers[4];
    std::vector<u8> depth;
    std::vector<u8> bounds;
    std::vector<u8> ribbons;
    u32 ribbon_count = 0;
    bool ribbons_copied = false;

    u32 sprite_count() const {
        u64 n = 0;
        for (const auto &layer : layers) n += layer.size() / sizeof(fyr_sprite_instance);
        return (u32)n;
    }
    bool operator==(const TickOutput &o) const {
        for (u32 l = 0; l < 4; ++l)
            if (layers[l] != o.layers[l]) return false;
        return depth == o.depth && bounds == o.bounds && ribbons == o.ribbons && ribbon_count == o.ribbon_count &&
               ribbons_copied == o.ribbons_copied;
    }
};

inline TickOutput tick_output(fyr_stage *s) {
    TickOutput out;
    for (u32 l = 0; l < 4; ++l) {
        const u32 n = fyr_GetLayerSpriteCount(s, l);  // waits for the update
        append_bytes(&out.layers[l], fyr_GetLayerSprites(s, l), (u64)n * sizeof(fyr_sprite_instance));
    }
    append_effect_order(s, &out.depth, &out.bounds);
    out.ribbon_count = fyr_GetStageRibbonCount(s);
    // Buffers of the renderer's fixed sizes, kept from call to call; the
    // part the stage's transfer sizes name is cleared before each copy.
    thread_local std::vector<u8> segments, ribbons, records;
    segments.resize(fyr_GetRibbonSegmentBufferSize(s));
    ribbons.resize(fyr_GetRibbonInstanceBufferSize(s));
    records.resize(fyr_GetRibbonEmitterBufferSize(s));
    const u32 *sizes = s->ribbon_transfer_sizes;
    if (sizes[0] > segments.size() || sizes[1] > ribbons.size() || sizes[2] > records.size()) return out;
    memset(segments.data(), 0, sizes[0]);
    memset(ribbons.data(), 0, sizes[1]);
    memset(records.data(), 0, sizes[2]);
    out.ribbons_copied = fyr_CopyRibbonData(s, segments.data(), segments.size(), ribbons.data(), ribbons.size(),
                                            records.data(), records.size());
    append_bytes(&out.ribbons, segments.data(), sizes[0]);
    append_bytes(&out.ribbons, ribbons.data(), sizes[1]);
    append_bytes(&out.ribbons, records.data(), sizes[2]);
    return out;
}

// Updates the stage `ticks` times, keeping every tick's output.
inline std::vector<TickOutput> run_ticks(fyr_stage *s, int ticks = kTicks) {
    std::vector<TickOutput> out;
    for (int t = 0; t < ticks; ++t) {
        fyr_UpdateStage(s, kTickMs);
        out.push_back(tick_output(s));
    }
    return out;
}

// Finds the first tick whose outputs differ (-1 when the runs match).
inline int first_difference(const std::vector<TickOutput> &a, const std::vector<TickOutput> &b) {
    if (a.size() != b.size()) return 0;
    for (size_t t = 0; t < a.size(); ++t)
        if (!(a[t] == b[t])) return (int)t;
    return -1;
}

// Bytes of a recording: captured and compressed frame tables, sprites, uid
// records, interpolation factors, ribbon frames, instances and segments.
inline std::vector<u8> recording_bytes(const fyr_sprite_data *r) {
    std::vector<u8> out;
    for (const fyr_sprite_data_info *info : {&r->captured, &r->compressed}) {
        append_bytes(&out, info->frames.data, (u64)info->frames.count * sizeof(fyr_sprite_data_frame));
        append_bytes(&out, info->ribbon_frames.data, (u64)info->ribbon_frames.count * sizeof(fyr_ribbon_data_frame));
    }
    for (const fyr_soa_buffer *b : {&r->sprites, &r->compressed_sprites}) {
        const fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(b);
        if (!a.instances) continue;
        append_bytes(&out, a.instances, (u64)b->count * sizeof(fyr_sprite_instance));
        append_bytes(&out, a.uids, (u64)b->count * sizeof(fyr_sprite_uid));
        append_bytes(&out, a.interpolation, (u64)b->count * sizeof(f32));
    }
    for (const fyr_soa_buffer *b : {&r->ribbons, &r->compressed_ribbons}) {
        const fyr_ribbon_capture_arrays a = fyr__ribbon_capture_arrays(b);
        if (!a.instances) continue;
        append_bytes(&out, a.instances, (u64)b->count * sizeof(fyr_ribbon_instance));
        append_bytes(&out, a.uids, (u64)b->count * sizeof(fyr_sprite_uid));
    }
    append_bytes(&out, r->ribbon_segment_data.data, (u64)r->ribbon_segment_data.count * sizeof(fyr_ribbon_segment));
    return out;
}

// Frees every stage and animation manager still registered.
inline void free_stages_and_managers() {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    while (fyr__storage_map_size(&store->stage_registry))
        fyr_FreeStage(*fyr__storage_map_at<fyr_stage *>(&store->stage_registry, 0));
    while (fyr__storage_map_size(&store->animation_manager_registry))
        fyr_FreeAnimationManager(*fyr__storage_map_at<fyr_animation_manager *>(&store->animation_manager_registry, 0));
}

}  // namespace fyr_test
