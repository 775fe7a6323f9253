// A small effect library for the preview's rendering, loaded the way the
// editor loads libraries: four particle emitters, one per sprite layer, each
// drawing the default shape in a colour of its own (or a ribbon, alone or
// after a particle emitter), with the shape packed into a render-resource
// set's shape atlas and the set's shape records, emitter records and colour
// ramps uploaded. Free of the test framework, so that the benchmarks use it
// too.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <xxhash.h>

#include <cstdio>
#include <string>

#include "../../sparkweave/library_text.h"
#include "editor/shapes/default_shape.h"
#include "editor/shell/editor.h"
#include "render/preview/color_ramps.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/render_resources.h"

namespace fyr_editor_test {

// One emitter of the fixture effect.
struct PreviewEmitter {
    const char *name;
    f32 x;              // emitter position along x
    f32 red, green, blue;
    f32 blend;          // blend factor: 1 covers what is behind, 0 adds to it
};

constexpr PreviewEmitter kPreviewEmitters[4] = {
    {"Red", -0.9f, 1.0f, 0.1f, 0.1f, 1.0f},
    {"Green", -0.3f, 0.1f, 1.0f, 0.1f, 1.0f},
    {"Blue", 0.3f, 0.1f, 0.2f, 1.0f, 0.0f},
    {"White", 0.9f, 1.0f, 1.0f, 1.0f, 0.0f},
};

inline std::string GraphLine(const char *key, f32 value) {
    char line[128];
    snprintf(line, sizeof line, "%s,0.000000,%f,0,0.000000,0.000000,0.000000,0.000000\n", key, value);
    return line;
}

// A second shape the fixture package holds: an opaque white 8 x 8 square,
// and its key (the XXH64 of its bytes, as the library computes it).
constexpr const char *kSquareShapeName = "square_shape";
inline std::string SquareShapeBytes() { return std::string(256, '\xFF'); }
inline u64 SquareShapeKey() {
    const std::string bytes = SquareShapeBytes();
    return XXH64(bytes.data(), bytes.size(), 0);
}

// The start of a fixture library of one effect: the default shape's record
// (after the square's, which no emitter uses, when `square_first`), then the
// effect. LibraryTextEnd closes both.
inline std::string LibraryTextStart(const char *effect, bool square_first = false) {
    const unsigned long long hash = fyr_editor::DefaultShapeKey();
    const std::string square = square_first ? std::string(kSquareShapeName) + ",0,1,8,8,0,0\n" : "";
    return "16776966\n" + square + fyr_editor::kDefaultShapeName + ",0,1,8,8,0," + std::to_string(hash) +
           "\n16776967\n16776960\nname=" + effect + "\n";
}
inline std::string LibraryTextEnd() { return "16776961\n16776972\n"; }

// Emitter `e` drawing in sprite layer `layer`: `amount` particles a second
// living `life_ms`, rising slowly at its own x, each particle `size` units
// wide, in the shape of key `shape` (the default shape unless given).
inline std::string PreviewEmitterText(const PreviewEmitter &e, u32 layer, f32 amount, f32 life_ms, f32 size,
                                      u64 shape = fyr_editor::DefaultShapeKey()) {
    std::string text = "16776962\nname=" + std::string(e.name) + "\nimage_hash=" + std::to_string(shape) +
                       "\nemission_type=0\nlayer=" + std::to_string(layer) + "\n16776964\n";
    text += GraphLine("property_arc_size", 6.283185f) + GraphLine("base_amount", amount) +
            GraphLine("base_life", life_ms) + GraphLine("base_velocity", 0.5f) +
            GraphLine("property_emission_range", 0.3f) + GraphLine("base_width", size) +
            GraphLine("base_height", size) + GraphLine("overtime_red", e.red) + GraphLine("overtime_green", e.green) +
            GraphLine("overtime_blue", e.blue) + GraphLine("overtime_blendfactor", e.blend) +
            GraphLine("transform_translate_x", e.x);
    return text + "16776965\n16776963\n";
}

// The library text: effect "Preview" whose emitter l draws in sprite layer
// l (PreviewEmitterText); the first two emitters cover what is behind them,
// the last two add their light to it.
inline std::string PreviewLibraryText(f32 amount, f32 life_ms, f32 size, bool square_first = false) {
    std::string text = LibraryTextStart("Preview", square_first);
    for (u32 l = 0; l < 4; ++l) text += PreviewEmitterText(kPreviewEmitters[l], l, amount, life_ms, size);
    return text + LibraryTextEnd();
}

// A ribbon emitter "Arc": one static ribbon 0.2 units wide along a
// five-point arc in the z = 0 plane (x from -2 to 2, y from 0 to 1.5), in
// the given colour, blend factor and shape (the default shape unless given).
inline std::string ArcRibbonText(f32 blend, f32 red = 1.0f, f32 green = 1.0f, f32 blue = 1.0f,
                                 u64 shape = fyr_editor::DefaultShapeKey()) {
    std::string text = "16776985\nname=Arc\nimage_hash=" + std::to_string(shape) +
                       "\nemission_type=6\nstatic_ribbon=2\nribbon_segment_count=12\nmaximum_active_paths=1\n16776964\n";
    text += GraphLine("base_amount", 1.0f) + GraphLine("base_life", 5000.0f) + GraphLine("base_width", 0.2f);
    // White keeps the colour graphs' defaults.
    if (red != 1.0f || green != 1.0f || blue != 1.0f)
        text += GraphLine("overtime_red", red) + GraphLine("overtime_green", green) + GraphLine("overtime_blue", blue);
    text += GraphLine("overtime_blendfactor", blend);
    return text + "16776965\n16776989\n-2.0,0.0,0.0\n-1.0,1.0,0.0\n0.0,1.5,0.0\n1.0,1.0,0.0\n2.0,0.0,0.0\n16776990\n"
                  "16776986\n";
}

// A library text of effect "Ribbon": the white arc ribbon with the given
// blend factor.
inline std::string PreviewRibbonText(f32 blend) {
    return LibraryTextStart("Ribbon") + ArcRibbonText(blend) + LibraryTextEnd();
}

// A library text of effect "Red And Blue": the red particle emitter of the
// preview fixture, then a blue arc ribbon that covers what is behind it, in
// the default shape or (`square`) the square; the ribbon's colour ramp is
// the second row of the library's atlas and of an animation manager's. The
// square shape comes first in the library's shapes when `square_first`.
inline std::string RedEmitterBlueRibbonText(bool square = false, bool square_first = false) {
    const u64 shape = square ? SquareShapeKey() : fyr_editor::DefaultShapeKey();
    return LibraryTextStart("Red And Blue", square_first) +
           PreviewEmitterText(kPreviewEmitters[0], 0, 60.0f, 1500.0f, 0.3f) + ArcRibbonText(1.0f, 0.1f, 0.2f, 1.0f, shape) +
           LibraryTextEnd();
}

// A library text of effect "Two Shapes": the red and green emitters of the
// preview fixture with particles 0.8 units wide, the green one drawing the
// default shape, or (`square`) the square; the square comes first in the
// library's shapes.
inline std::string TwoShapesText(bool square) {
    const u64 shape = square ? SquareShapeKey() : fyr_editor::DefaultShapeKey();
    return LibraryTextStart("Two Shapes", true) + PreviewEmitterText(kPreviewEmitters[0], 0, 60.0f, 1500.0f, 0.8f) +
           PreviewEmitterText(kPreviewEmitters[1], 1, 60.0f, 1500.0f, 0.8f, shape) + LibraryTextEnd();
}

// The shape loader: raw pixels go into the set's shape collection, and the
// image record names the collection's region.
inline void LoadPreviewShape(const char *, fyr_image_record *record, const void *bytes, u32 count, void *user) {
    auto *set = static_cast<fyr_editor::ParticleRenderResources *>(user);
    if (!fyr__is_raw_pixel_image(record, count)) return;
    record->image = vorn_AddImageCollectionPixels(&set->shape_collection, bytes, count, (u32)record->width,
                                                  (u32)record->height, fyr_editor::kShapeCollectionFormat);
}

// Side of the fixture's shape atlas layers.
constexpr u32 kPreviewAtlasSize = 64;

// Loads the library into `set`: shape collection and atlas (its index set),
// shape records, emitter records and colour ramps uploaded. Null when the
// library cannot be loaded; the set keeps what it was given (the set's
// release frees the collection and the images).
inline fyr_effect_library *LoadPreviewLibrary(fyr_editor::Editor *editor, fyr_editor::ParticleRenderResources *set,
                                              const std::string &text) {
    const std::string shape((const char *)fyr_editor::DefaultShapeBytes(), fyr_editor::kDefaultShapeByteCount);
    const std::string package =
        fyr_test::package_bytes(text, {{fyr_editor::kDefaultShapeName, shape}, {kSquareShapeName, SquareShapeBytes()}});
    // A set loaded before gives its shapes up first.
    vorn_FreeImageCollection(&set->shape_collection);
    if (set->shape_atlas_image.value) vorn_FreeImage(set->shape_atlas_image);
    set->shape_atlas_image = vorn_handle{};
    set->shape_collection = fyr_editor::MakeShapeCollectionInfo(16);
    fyr_effect_library *library = fyr_LoadEffectLibraryFromMemory(
        package.data(), (u32)package.size(), LoadPreviewShape, fyr_editor::FillGpuShapeFrame, set);
    if (!library || fyr_GetLibraryLoadStatus(library) != 0) return library;
    vorn_device *device = vorn_GetDevice(editor->context);
    set->shape_atlas_image =
        vorn_CreateImageArray(editor->context, &set->shape_collection, kPreviewAtlasSize, kPreviewAtlasSize, 0);
    set->shape_atlas_texture_index =
        vorn_AcquireSampledImageIndex(device, set->shape_atlas_image, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_BindImageCollectionToImage(&set->shape_collection, set->sampler_index, set->shape_atlas_image,
                                    VORN_GLOBAL_TEXTURE_ARRAYS);
    editor->UploadImageData(set, library);
    editor->UploadEmitterGpuProperties(editor->context, set, library);
    fyr_editor::CreateColorRampImage(editor->context, editor->preview_render.sampler_index, &set->ramp_image, library, &set->ramp_collection, &set->ramp_texture_index);
    return library;
}

// The fixture effect's stage: the editor's preview stage settings that
// matter here, updates on the calling thread (no workers run), a fixed seed,
// the camera where the preview test looks from.
inline fyr_stage *MakePreviewStage(u64 seed) {
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    info.grow_sprite_buffers = 1;
    fyr_stage *stage = fyr_CreateStage(&info);
    if (!stage) return nullptr;
    fyr_SetStageSeed(stage, seed);
    fyr_SetStageCamera(stage, {0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, -4.0f});
    return stage;
}

}  // namespace fyr_editor_test
