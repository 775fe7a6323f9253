// The preset emitter library of the resources package, and the placement of
// the previewed preset in front of the preset camera.
#include "editor/commands/preset_library.h"

#include <cmath>
#include <cstring>

#include "editor/preview/preview_camera.h"
#include "editor/shapes/shape_library.h"
#include "editor/shell/editor.h"
#include "render/preview/color_ramps.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/render_resources.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

constexpr const char *kPresetLibraryEntry = "preset_emitters.fyr";
constexpr const char *kPresetLibraryName = "preset_effects.fyr";
constexpr u32 kPresetShapeCapacity = 10;

// Where each category sits: the screen point of the ray (the centre unless
// it moves), the distance along it, and how far it is lowered.
struct CategoryPlace {
    const char *name;
    f32 distance;
    f32 lowered;
};

constexpr CategoryPlace kPlaces[] = {
    {"Trails", 5.0f, 0.0f}, {"Flares", 1.5f, 0.0f}, {"Basic", 3.0f, 0.0f},
    {"Fire", 1.5f, 0.6f},   {"Paths", 5.0f, 1.5f},  {"Ribbons", 10.0f, 4.0f},
};
constexpr CategoryPlace kOtherPlace = {"", 1.0f, 0.0f};

const CategoryPlace &PlaceOf(const char *category) {
    for (const CategoryPlace &place : kPlaces)
        if (category && strcmp(place.name, category) == 0) return place;
    return kOtherPlace;
}

}  // namespace

vorn_vec3 PresetPreviewPosition(const char *category, f32 trail_seconds, vorn_vec3 eye, vorn_mat4 view,
                                vorn_mat4 projection) {
    const CategoryPlace &place = PlaceOf(category);
    const f32 half = kPresetViewSize * 0.5f;
    f32 x = half, y = half;
    if (&place == &kPlaces[0]) {
        // The trails trace a looping figure across the view.
        const f32 t = trail_seconds;
        x = half + 64.0f * cosf(t) + 64.0f * sinf(2.0f * t);
        y = half - half * cosf(1.75f * t);
    }
    const vorn_vec3 point = vorn_ScreenRay(x, y, kPresetViewSize, kPresetViewSize, projection, view);
    const vorn_vec3 direction = vorn_SubVec3(point, eye);
    vorn_vec3 position = vorn_AddVec3(eye, vorn_ScaleVec3(direction, place.distance));
    position.y -= place.lowered;
    return position;
}

bool Editor::LoadPresetLibraries() {
    fyr_stream *bytes = fyr__create_stream();
    if (!bytes || !ReadResourceFile(kPresetLibraryEntry, nullptr, bytes) || bytes->size == 0) {
        fyr__free_stream(bytes);
        return false;
    }
    preset_render.shape_collection = MakeShapeCollectionInfo(kPresetShapeCapacity);
    preset_library = fyr_LoadEffectLibraryFromMemory(bytes->data, (u32)bytes->size, PresetShapeLoadCallback,
                                                     FillGpuShapeFrame, this);
    fyr__free_stream(bytes);
    if (!preset_library) return false;
    TakeShapeLoadStatus();
    // Presets without a shape of their own draw the default one: without it
    // their particles would sample no atlas and no frame record at all.
    vorn_atlas_region *default_region = nullptr;
    u64 default_key = 0;
    SetUpLibraryShapes(&preset_render, preset_library, nullptr, &default_region, &default_key);
    CreateColorRampImage(context, preset_render.sampler_index, &preset_render.ramp_image, preset_library,
                         &preset_render.ramp_collection, &preset_render.ramp_texture_index);
    if (context) {
        UploadImageData(&preset_render, preset_library);
        UploadEmitterGpuProperties(context, &preset_render, preset_library);
    }
    fyr__reindex_library(preset_library);
    fyr__str_set(&preset_library->file_name, kPresetLibraryName);
    fyr__stream_set(&preset_library->file_path, kPresetLibraryName);
    preset_library->modified = 0;
    return true;
}

void Editor::PositionPresetEffect(u32 index) {
    if (!preset_stage || index >= preset_stage->effect_states.count) return;
    preset_camera.position.x = 0.0f;
    // The matrices the preset view draws with (its "fyr uniform").
    const vorn_mat4 view = PreviewViewMatrix(&preset_camera, kViewModePerspective);
    const vorn_mat4 projection =
        PreviewProjectionMatrix(&preset_camera, kViewModePerspective, kPresetViewSize, kPresetViewSize);
    const fyr_effect_state *instance = fyr__get_effect_state(preset_stage, index);
    const char *category = IsLiveItem(instance->descriptor) ? instance->descriptor->name.data : "";
    const vorn_vec3 at = PresetPreviewPosition(category, preset_trail_seconds, preset_camera.position, view, projection);
    fyr_SetEffectPosition(preset_stage, index, {at.x, at.y, at.z});
}

}  // namespace fyr_editor
