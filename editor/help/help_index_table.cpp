/*
 * Holds the manual's table of contents as compile-time constants and hands it out through one
 * function. Pages sit in one array per group, Group wraps an array with its name and length, and
 * kGroups collects the results in display order. A caller of HelpIndexGroups walks the groups,
 * then each group's pages. Nothing is built or changed at run time, so no set-up call is needed,
 * nothing has to be freed, and the pointers stay valid for the whole run.
 */
#include "editor/help/help_index.h"

namespace fyr_editor {

namespace {

// Rows are filled by position: title, key, keywords, file. The four fields share one type, so
// swapped strings still compile. The file is named without its "docs/" folder, unlike
// kAboutPageEntry, which includes it.
constexpr HelpIndexPage kGettingStarted[] = {
    {"Introduction", "help_introduction", "getting started introduction", "getting_started.md"},
    {"Orienting From Previous Version", "help_orientation", "old version new features", "orientation.md"},
    {"Overview of Effects", "help_overview_of_effects", "effects emitters particles", "overview_of_effects.md"},
    {"Where FYR fits in your Game", "help_where_fyr_fits", "game pipeline shaders", "where_fyr_fits_in_your_game.md"},
    {"The Library Window", "help_library_window", "effects emitters library window", "library_window.md"},
};
// Keywords carry terms the title lacks: "font size" belongs to General Settings, whose title does
// not mention fonts.
constexpr HelpIndexPage kEditorSettings[] = {
    {"Background Settings", "help_background_settings", "background", "settings_background.md"},
    {"General Settings", "help_general_settings", "settings font scale font size", "settings_general.md"},
};
// Keys and file names order their words independently: help_3d_camera_settings goes with
// camera_settings_3d.md, so neither can be derived from the other.
constexpr HelpIndexPage kPreview[] = {
    {"Preview Window", "help_preview_window", "preview window previewing effects", "preview_window.md"},
    {"Camera Settings", "help_3d_camera_settings", "camera settings", "camera_settings_3d.md"},
};
constexpr HelpIndexPage kEffectGlobals[] = {
    {"Effect Properties", "help_effect_properties", "effect properties", "effect_properties.md"},
    {"Effect Attributes Overtime", "help_effect_attributes_overtime", "effect attributes overtime globals",
     "effect_attributes_overtime.md"},
};
constexpr HelpIndexPage kEmitterProperties[] = {
    {"Emitter Emission Type", "help_emitter_emission_type", "emission type", "emitter_emission_type.md"},
    {"Particle Rotation", "help_particle_rotation", "particle rotation particle angle", "particle_rotation.md"},
    {"Emitter Options", "help_emitter_options", "emitter options delay spawning relative", "emitter_options.md"},
    {"Spawn Options", "help_spawn_options", "emitting particles spawn options spawning", "spawn_options.md"},
    {"Particle Image", "help_particle_image", "particle image particle shape", "particle_image.md"},
    {"Emitter Attributes Overtime", "help_emitter_attributes_overtime",
     "emitter properties emitter rotation emitter translation emission range", "emitter_attributes_overtime.md"},
};
// The keys here end in "_help" instead of starting with "help_". A key need not resemble its title
// either: path_position_dictates_life_help names "Path Lifetime Sampling". Links use the key, so a
// page can be retitled freely, but changing its key breaks the links that name it.
constexpr HelpIndexPage kPathSettings[] = {
    {"Creating a Path", "path_generation_help", "path generation path creation presets path tools",
     "path_generation.md"},
    {"Editing Path Nodes", "path_editing_help",
     "path nodes selection trim straighten subdivide decimate space evenly relax smoothing close loop",
     "path_editing.md"},
    {"Transforming Path Nodes", "path_transform_help", "path transform translate rotate scale gizmo pivot flatten",
     "path_transform.md"},
    {"Path Generators", "path_generators_help", "path spiral bend wave generator", "path_generators.md"},
    {"Free Draw", "path_free_draw_help", "path free draw drawing mouse plane", "path_free_draw.md"},
    {"Importing and Exporting Paths", "path_export_help", "path export import json c++ rust python clipboard",
     "path_export.md"},
    {"Path Extrusion", "path_extrusion_help", "path extrusion", "path_extrusion.md"},
    {"Path Rotation", "path_rotation_range_help", "path rotation range", "path_rotation_range.md"},
    {"Path Lifetime Sampling", "path_position_dictates_life_help", "path lifetime sampling",
     "path_lifetime_sampling.md"},
};
// "Spawn Rate" is also a title in kRibbonBehaviour, so a title does not identify a page. The keys
// do: help_spawn_rate here, help_ribbon_spawn_rate there.
constexpr HelpIndexPage kParticleBehaviour[] = {
    {"Particle Behaviour Overview", "help_particle_behaviour_overtime", "particle behaviour overtime",
     "particle_behaviour_overtime.md"},
    {"Spawn Rate", "help_spawn_rate", "spawn rate spawn amount", "spawn_rate.md"},
    {"Particle Lifetime", "help_particle_lifetime", "lifetime expire", "particle_lifetime.md"},
    {"Particle Size", "help_particle_size", "size width height", "particle_size.md"},
    {"Particle Velocity", "help_particle_velocity", "velocity speed accelleration", "particle_velocity.md"},
    {"Particle Weight", "help_particle_weight", "weight force", "particle_weight.md"},
    {"Particle Spin", "help_particle_spin", "spin rotation rotate", "particle_spin.md"},
    {"Particle Noise", "help_particle_noise", "noise randomness random movement simplex perlin", "particle_noise.md"},
    {"Color and Blending", "help_particle_color", "color hue alpha blending intensity additive", "particle_color.md"},
};
// Keys and files carry "ribbon" to stay distinct from the particle pages on the same subjects.
constexpr HelpIndexPage kRibbonBehaviour[] = {
    {"Ribbon Behaviour Overview", "help_ribbon_behaviour", "ribbon behaviour overtime over length",
     "ribbon_behaviour.md"},
    {"Spawn Rate", "help_ribbon_spawn_rate", "ribbon spawn rate spawn amount", "ribbon_spawn_rate.md"},
    {"Ribbon Lifetime", "help_ribbon_lifetime", "ribbon lifetime expire age", "ribbon_lifetime.md"},
    {"Ribbon Size", "help_ribbon_size", "ribbon size width scale taper", "ribbon_size.md"},
    {"Color, Blending and UV", "help_ribbon_color", "ribbon color hue blending intensity uv offset scale scroll",
     "ribbon_color.md"},
    {"Changes Over Length", "help_ribbon_over_length", "ribbon over length clip start clip end taper",
     "ribbon_over_length.md"},
};
constexpr HelpIndexPage kEditingGraphs[] = {
    {"Graphs Overview", "help_graphs_overview", "graph basics", "graphs_overview.md"},
    {"The Graph Toolbar", "help_graph_toolbar", "graph toolbar", "graph_toolbar.md"},
    {"Editing Graph Nodes", "help_graphs_nodes", "graph editing nodes node editing", "graph_nodes.md"},
    {"Using the Oscillator", "help_graph_waves", "graph sine waves oscillator", "graph_waves.md"},
    {"Multiline Graphs", "help_multiline_graphs", "graph multiline", "graphs_multiline.md"},
};
constexpr HelpIndexPage kParticleShapes[] = {
    {"Managing Particle Shapes", "help_shapes", "shapes images animation", "shapes.md"},
    {"Loading a New Shape", "help_shapes_loading", "loading shapes loading images import animation",
     "shapes_loading.md"},
};
// A single page still needs an array, because Group takes its page count from the array type; here
// N is 1.
constexpr HelpIndexPage kHistory[] = {
    {"History", "help_history", "history undo revisions revert", "history.md"},
};
// These pages have "animation" in their keys and files, not "sprite"; the sprite_data names belong
// to kSpriteData below.
constexpr HelpIndexPage kSpriteSheets[] = {
    {"Export Window Overview", "help_animation_overview", "spritesheets animations image sequence",
     "animation_overview.md"},
    {"Export Settings", "help_animation_settings", "animation settings sprite sheet settings",
     "animation_settings.md"},
    {"Exporting to Disk", "help_animation_export",
     "export spritesheet export animation strip export image sequence", "animation_export.md"},
};
constexpr HelpIndexPage kSpriteData[] = {
    {"Sprite Data Overview", "help_sprite_data_overview", "baking sprite data", "sprite_data_overview.md"},
    {"Sprite Data Settings", "help_sprite_data_settings", "sprite data settings", "sprite_data_settings.md"},
    {"Exporting Sprite Data", "help_exporting_sprite_data", "exporting sprite data", "sprite_data_exporting.md"},
    {"Using Sprite Data", "help_using_sprite_data", "using sprite data", "sprite_data_using.md"},
};

// Takes the array by reference so that N is deduced from its type; kGettingStarted gives N = 5. A
// plain pointer parameter would lose the length, and a count typed by hand could drift when rows
// are added.
template <size_t N> constexpr HelpIndexGroup Group(const char *name, const HelpIndexPage (&pages)[N]) {
    // Stores the array's address, not a copy of the pages, so the array must outlive the group.
    // The namespace-scope tables above do.
    return HelpIndexGroup{name, pages, (u32)N};
}

// The order of these rows sets the group order, whatever order the tables above are declared in. A
// new page table stays out of the index until it gets a row here.
constexpr HelpIndexGroup kGroups[] = {
    Group("Getting Started", kGettingStarted),
    Group("Editor Settings", kEditorSettings),
    Group("Preview and Camera Settings", kPreview),
    Group("Effect Globals", kEffectGlobals),
    Group("Emitter Properties", kEmitterProperties),
    Group("Path Settings", kPathSettings),
    Group("Particle Behaviour Overtime", kParticleBehaviour),
    Group("Ribbon Behaviour", kRibbonBehaviour),
    Group("Editing Graphs", kEditingGraphs),
    Group("Particle Shapes", kParticleShapes),
    Group("History and Undo", kHistory),
    Group("Exporting Sprite Sheets", kSpriteSheets),
    Group("Baking Sprite Data", kSpriteData),
};

}  // namespace

// Writes the count unconditionally, so `count` must not be null. The size division gives the
// number of groups, currently 13, and follows kGroups when a row is added or removed.
const HelpIndexGroup *HelpIndexGroups(u32 *count) {
    *count = (u32)(sizeof(kGroups) / sizeof(kGroups[0]));
    // Points at the constant table itself: the caller must not free it and may keep it.
    return kGroups;
}

}  // namespace fyr_editor
