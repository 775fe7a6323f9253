// The resources package's expected entries and the start-up check.
#include "render/resources/resource_entries.h"

#include <cstdio>
#include <cstring>

#include "render/resources/resource_package.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor {
namespace {

// Constant tables name the entries the package must hold, and both shader lookup and the start-up
// check read from them. A shader's name leads to its row, whose stage and source path
// LoadResourceShader passes on. The names of both tables are also joined into one flat list, which
// can be handed to CheckResourceEntries to be tried against the package. The tables never change
// after start, so pointers into them stay valid for the whole run.
const ResourceShaderEntry kShaderEntries[] = {
    {"fyr_static_sprite_frag.spv", kShaderFragment, "shaders/static_sprite.frag"},
    {"fyr_solid_sprite.spv", kShaderFragment, "shaders/solid_sprite.frag"},
    {"fyr_alpha_sprite.spv", kShaderFragment, "shaders/alpha_sprite.frag"},
    {"fyr_anim_billboard_vert.spv", kShaderVertex, "shaders/anim_billboard.vert"},
    {"fyr_imgui_frag.spv", kShaderFragment, "shaders/shape_preview.frag"},
    {"ground_grid.spv", kShaderFragment, "shaders/ground_grid.frag"},
    {"ground_grid_vert.spv", kShaderVertex, "shaders/ground_grid.vert"},
    {"fullscreen.spv", kShaderVertex, "shaders/fullscreen.vert"},
    {"tonemap.spv", kShaderFragment, "shaders/tonemap.frag"},
    {"composite_bloom_frag.spv", kShaderFragment, "shaders/composite_bloom.frag"},
    {"composite_soft_particles_frag.spv", kShaderFragment, "shaders/composite_soft_particles.frag"},
    {"widget_vert.spv", kShaderVertex, "shaders/widget.vert"},
    {"widget_frag.spv", kShaderFragment, "shaders/widget.frag"},
    {"widget_mesh_vert.spv", kShaderVertex, "shaders/widget_mesh.vert"},
    {"widget_line_vert.spv", kShaderVertex, "shaders/widget_line.vert"},
    {"widget_line_frag.spv", kShaderFragment, "shaders/widget_line.frag"},
    {"fyr_frag.spv", kShaderFragment, "shaders/sparkweave.frag"},
    {"fyr_vertex.spv", kShaderVertex, "shaders/sparkweave3d.vert"},
    {"fyr_ribbon_frag.spv", kShaderFragment, "shaders/ribbon.frag"},
    {"fyr_ribbon_vert.spv", kShaderVertex, "shaders/ribbon_3d.vert"},
    {"fyr_ribbon_comp.spv", kShaderCompute, "shaders/ribbons.comp"},
    {"sprite_data_playback.comp.spv", kShaderCompute, "shaders/sprite_data_playback.comp"},
    {"ribbon_data_playback.comp.spv", kShaderCompute, "shaders/ribbon_data_playback.comp"},
    {"sprite_data_bounding_box.comp.spv", kShaderCompute, "shaders/sprite_data_bounding_box.comp"},
    {"ribbon_data_bounding_box.comp.spv", kShaderCompute, "shaders/ribbon_data_bounding_box.comp"},
    {"downsample_comp.spv", kShaderCompute, "shaders/downsample.comp"},
    {"upsample_comp.spv", kShaderCompute, "shaders/upsample.comp"},
    {"compute.comp.spv", kShaderCompute, "shaders/compute.comp"},
};
// Taken from the table itself, so a new row also reaches the lookup and the required list.
constexpr u32 kShaderCount = sizeof(kShaderEntries) / sizeof(kShaderEntries[0]);

const char *const kOtherEntries[] = {
    "fonts/Lato-Regular.ttf", "fonts/Lato-Italic.ttf", "fonts/Lato-Black.ttf", "fonts/Lucide.ttf",
    "preset_emitters.fyr",    "window_layouts.dat",
};
constexpr u32 kOtherCount = sizeof(kOtherEntries) / sizeof(kOtherEntries[0]);

// The shader names followed by the other entries, built once.
struct RequiredList {
    // Holds 28 shader names and 6 others: the first font lands at index 28. Only pointers are
    // copied, and they refer to string literals.
    const char *names[kShaderCount + kOtherCount];
    RequiredList() {
        for (u32 i = 0; i < kShaderCount; ++i) names[i] = kShaderEntries[i].entry;
        for (u32 i = 0; i < kOtherCount; ++i) names[kShaderCount + i] = kOtherEntries[i];
    }
};

}  // namespace

const ResourceShaderEntry *ResourceShaderEntries(u32 *count) {
    if (count) *count = kShaderCount;
    return kShaderEntries;
}

// Compares whole names with case, row by row, so the first of two equal names would win. The null
// test comes first because strcmp must not be given null.
const ResourceShaderEntry *FindResourceShaderEntry(const char *entry) {
    if (!entry) return nullptr;
    for (const ResourceShaderEntry &shader : kShaderEntries)
        if (strcmp(shader.entry, entry) == 0) return &shader;
    return nullptr;
}

const char *const *RequiredResourceEntries(u32 *count) {
    // Built on the first call; C++ makes later or simultaneous callers wait for that one
    // construction.
    static const RequiredList list;
    if (count) *count = kShaderCount + kOtherCount;
    return list.names;
}

bool CheckResourceEntries(const char *const *names, u32 count) {
    bool complete = true;
    // One attempt to open the package serves the whole list.
    const bool opened = GetResourcePackage() != nullptr;
    // A null list or a zero count skips the loop and counts as complete. The loop goes on after a
    // miss, so one run reports all the missing names.
    for (u32 i = 0; names && i < count; ++i) {
        // When the package did not open, the test stops at `opened`; ResourceEntryExists would try
        // to open the file again for each name. A null name is not found and is printed as "(no
        // name)".
        if (opened && ResourceEntryExists(names[i])) continue;
        fprintf(stderr, "missing resource: %s\n", names[i] ? names[i] : "(no name)");
        complete = false;
    }
    return complete;
}

// Fixed at compile time. CheckResourceEntries prints missing names in either build; this answer
// only says whether they are fatal.
bool MissingResourcesStopStartup() {
#ifdef FYR_STRICT_RESOURCES
    return true;
#else
    return false;
#endif
}

}  // namespace fyr_editor
