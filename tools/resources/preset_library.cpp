// The preset library: six category effects with our preset emitters, built
// with the particle library's model, written as library text with its writer
// and packed as an effect library package ("data.txt" and "stats.struct").
//
// Every preset sets only a handful of graphs; everything else keeps the
// values a new emitter has. Base graphs are keyed by effect time in
// milliseconds, over-time graphs by the particle's life from 0 to 1.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "tools/resources/resource_generators.h"

namespace fyr_tools {
namespace {

struct Node {
    f32 x;
    f32 value;
};

// Replaces the nodes of the item's graph of that name; false when the item has
// no such graph.
bool SetGraph(fyr_effect_descriptor *item, const char *name, std::initializer_list<Node> nodes) {
    fyr_graph *graph = fyr__find_item_graph(item, name, false);
    if (!graph) return false;
    fyr__clear_graph_nodes(graph);
    for (const Node &node : nodes) fyr__add_graph_node_at(graph, node.x, node.value, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

// A colour at a point of the life, 0 to 255 per channel (stored as 0 to 1).
struct ColorStop {
    f32 x;
    f32 r, g, b;
};

// Colour over life, 0 to 255 per channel, at the given life points.
struct Stops {
    ColorStop stop[3];
    u32 count;
};

// One preset emitter. Sizes are world units, times milliseconds, angles
// degrees; a scale pair of 0 keeps the size over life, a path of 0 nodes
// means no path.
struct Preset {
    const char *name;
    bool ribbon;
    u32 emission_type;  // EmissionType (particle emitters)
    f32 amount;         // per second
    f32 life;
    f32 velocity;
    f32 size;           // width and height (ribbons: width)
    f32 weight;
    f32 emission_range;
    f32 emitter_size;   // width and height of an area, ellipse or line; 0 keeps the default
    Stops colors;
    f32 scale_start;    // width and height over life
    f32 scale_end;
    f32 roll_spin;
    u32 path_nodes;     // closed path: nodes on a circle of path_radius,
    f32 path_radius;    // rising by path_rise over a turn and swinging by
    f32 path_rise;      // path_wave in y three times a turn
    f32 path_wave;
};

struct Category {
    const char *name;
    Preset presets[3];
};

constexpr u32 kPoint = EmissionType_Point, kArea = EmissionType_Area, kEllipse = EmissionType_Ellipse,
              kPath = EmissionType_Path;

const Category kCategories[] = {
    {"Trails",
     {{"Spark Trail", false, kPoint, 120, 700, 0.2f, 0.08f, 0, 360, 0, {{{0, 255, 230, 160}, {1, 255, 90, 20}}, 2}},
      {"Smoke Trail", false, kPoint, 40, 2500, 0.1f, 0.5f, -0.05f, 360, 0, {{{0, 200, 200, 200}, {1, 90, 90, 90}}, 2}},
      {"Comet Tail", false, kPoint, 200, 900, 0, 0.25f, 0, 0, 0, {{{0, 170, 220, 255}, {1, 40, 80, 255}}, 2}, 1, 0}}},
    {"Flares",
     {{"Soft Glow", false, kPoint, 2, 1500, 0, 1.2f, 0, 0, 0, {{{0, 255, 240, 200}, {1, 255, 200, 120}}, 2}},
      {"Star Burst", false, kPoint, 6, 600, 0, 0.8f, 0, 0, 0, {{{0, 255, 255, 255}, {1, 150, 200, 255}}, 2}, 0, 0, 2},
      {"Lens Halo", false, kPoint, 1, 2000, 0, 2.0f, 0, 0, 0, {{{0, 120, 180, 255}, {1, 60, 90, 200}}, 2},
       0.5f, 1.5f}}},
    {"Basic",
     {{"Fountain", false, kPoint, 150, 1500, 4.0f, 0.15f, 2.0f, 25, 0, {{{0, 160, 210, 255}, {1, 60, 120, 255}}, 2}},
      {"Burst", false, kPoint, 400, 800, 3.0f, 0.12f, 0, 360, 0, {{{0, 255, 255, 255}, {1, 255, 160, 60}}, 2}},
      {"Drift", false, kArea, 30, 4000, 0.2f, 0.2f, -0.02f, 360, 3.0f, {{{0, 220, 255, 220}, {1, 120, 200, 140}}, 2}}}},
    {"Fire",
     {{"Flames", false, kEllipse, 90, 900, 1.2f, 0.6f, -1.0f, 15, 0.4f,
       {{{0, 255, 240, 160}, {0.4f, 255, 140, 30}, {1, 140, 20, 0}}, 3}, 1, 0.3f},
      {"Embers", false, kEllipse, 25, 2200, 1.5f, 0.05f, -0.6f, 40, 0.5f, {{{0, 255, 200, 80}, {1, 255, 60, 0}}, 2}},
      {"Smoke", false, kEllipse, 20, 3500, 0.8f, 0.9f, -0.4f, 20, 0.4f, {{{0, 70, 60, 55}, {1, 40, 40, 40}}, 2},
       0.5f, 2}}},
    {"Paths",
     {{"Circle Path", false, kPath, 150, 1200, 0.1f, 0.12f, 0, 0, 0, {{{0, 255, 220, 120}, {1, 255, 120, 40}}, 2},
       0, 0, 0, 16, 1.5f},
      {"Spiral Path", false, kPath, 150, 1500, 0.1f, 0.12f, 0, 0, 0, {{{0, 150, 255, 200}, {1, 40, 160, 255}}, 2},
       0, 0, 0, 24, 1.2f, 2.5f},
      {"Wave Path", false, kPath, 150, 1200, 0.1f, 0.12f, 0, 0, 0, {{{0, 255, 150, 255}, {1, 120, 60, 255}}, 2},
       0, 0, 0, 24, 1.5f, 0, 0.4f}}},
    {"Ribbons",
     {{"Streamer", true, 0, 2, 2000, 0, 0.3f, 0, 0, 0, {{{0, 255, 255, 255}, {1, 120, 200, 255}}, 2}},
      {"Ribbon Swirl", true, 0, 4, 1500, 0, 0.2f, 0, 0, 0, {{{0, 255, 180, 80}, {1, 255, 60, 120}}, 2}},
      {"Lightning Ribbon", true, 0, 8, 300, 0, 0.1f, 0, 0, 0, {{{0, 220, 230, 255}, {1, 120, 140, 255}}, 2}}}},
};

bool SetColors(fyr_effect_descriptor *item, const Stops &colors) {
    fyr_graph *graphs[3] = {fyr__find_item_graph(item, "overtime_red", false),
                            fyr__find_item_graph(item, "overtime_green", false),
                            fyr__find_item_graph(item, "overtime_blue", false)};
    for (fyr_graph *graph : graphs) {
        if (!graph) return false;
        fyr__clear_graph_nodes(graph);
    }
    for (u32 i = 0; i < colors.count; ++i) {
        const ColorStop &stop = colors.stop[i];
        const f32 values[3] = {stop.r / 255.0f, stop.g / 255.0f, stop.b / 255.0f};
        for (u32 c = 0; c < 3; ++c) fyr__add_graph_node_at(graphs[c], stop.x, values[c], 0, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    return true;
}

// Opaque for most of the life, fading out towards its end. The alpha graph
// is an easing graph: a start and an end value joined by an easing curve
// (more nodes would be cut to the first and last at compilation).
bool SetFadeOut(fyr_effect_descriptor *item) {
    if (!SetGraph(item, "overtime_curved_alpha", {{0.0f, 1.0f}, {1.0f, 0.0f}})) return false;
    fyr__find_item_graph(item, "overtime_curved_alpha", false)->easing_type = FYR_EASING_IN_QUAD;
    return true;
}

// Nodes of a closed path around the origin.
bool SetPathNodes(fyr_effect_descriptor *d, const Preset &p) {
    if (fyr__get_or_add_emitter_path(d) == FYR_INVALID_INDEX) return false;
    fyr_emitter_path *path = fyr__get_emitter_path(d);
    if (!path) return false;
    path->nodes.count = 0;
    for (u32 i = 0; i < p.path_nodes; ++i) {
        const f32 turn = (f32)i / (f32)p.path_nodes;
        const f32 angle = turn * 6.2831853f;
        const fyr_path_node node = {p.path_radius * cosf(angle), p.path_rise * turn + p.path_wave * sinf(3.0f * angle),
                                    p.path_radius * sinf(angle)};
        if (!fyr__vector_push_back<fyr_path_node>(&path->nodes, node)) return false;
    }
    path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
    fyr__rebuild_path_nodes(path);
    path->edit_node_count = path->path_node_count;
    return true;
}

// The settings a particle emitter has beyond those of a ribbon emitter.
bool SetParticleSettings(fyr_effect_descriptor *d, const Preset &p) {
    char emission_type[16];
    snprintf(emission_type, sizeof(emission_type), "%u", p.emission_type);
    bool ok = fyr__assign_property_value(d, "emission_type", emission_type) == 0;
    ok = SetGraph(d, "base_velocity", {{0.0f, p.velocity}}) && ok;
    ok = SetGraph(d, "base_height", {{0.0f, p.size}}) && ok;
    ok = SetGraph(d, "base_weight", {{0.0f, p.weight}}) && ok;
    ok = SetGraph(d, "property_emission_range", {{0.0f, p.emission_range}}) && ok;
    if (p.emitter_size > 0.0f) {
        ok = SetGraph(d, "property_emitter_width", {{0.0f, p.emitter_size}}) && ok;
        ok = SetGraph(d, "property_emitter_height", {{0.0f, p.emitter_size}}) && ok;
    }
    if (p.scale_start > 0.0f || p.scale_end > 0.0f) {
        ok = SetGraph(d, "overtime_width", {{0.0f, p.scale_start}, {1.0f, p.scale_end}}) && ok;
        ok = SetGraph(d, "overtime_height", {{0.0f, p.scale_start}, {1.0f, p.scale_end}}) && ok;
    }
    if (p.roll_spin != 0.0f) ok = SetGraph(d, "overtime_roll_spin", {{0.0f, p.roll_spin}}) && ok;
    if (p.path_nodes > 0) ok = SetPathNodes(d, p) && ok;
    return SetFadeOut(d) && ok;
}

bool AddPreset(fyr_effect_descriptor *category, const Preset &p) {
    fyr_effect_descriptor *d = p.ribbon ? fyr__add_emitter(category, p.name) : fyr__add_particle_emitter(category, p.name);
    if (!d) return false;
    d->option_flags |= FYR_OPTION_ENABLED;
    bool ok = SetGraph(d, "base_amount", {{0.0f, p.amount}}) && SetGraph(d, "base_life", {{0.0f, p.life}}) &&
              SetGraph(d, "base_width", {{0.0f, p.size}}) && SetColors(d, p.colors);
    if (p.ribbon) return ok && SetFadeOut(d);
    return ok && SetParticleSettings(d, p);
}

// The library's text without its terminator and its stats record, packed.
fyr_stream *PackLibrary(fyr_effect_library *library) {
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    fyr__write_library_text(library, &text);
    u64 length = text.size;
    while (length > 0 && text.data[length - 1] == 0) --length;
    fyr_library_stats stats;
    fyr__get_library_stats(&stats, library);
    fyr_stream *image = nullptr;
    if (fyr_package *package = fyr__create_package("")) {
        if (length > 0 && fyr__add_package_entry_bytes(package, "data.txt", text.data, length) &&
            fyr__add_package_entry_bytes(package, "stats.struct", &stats, sizeof(stats))) {
            image = fyr__save_package_to_memory(package);
        }
        fyr_FreePackage(package);
    }
    fyr__stream_free(&text);
    return image;
}

}  // namespace

fyr_stream *MakePresetLibraryPackage() {
    fyr_effect_library *library = fyr_CreateLibrary();
    if (!library) return nullptr;
    bool made = true;
    for (const Category &category : kCategories) {
        fyr_effect_descriptor *effect = fyr__add_effect(library, category.name);
        made = made && effect;
        for (const Preset &preset : category.presets) made = made && AddPreset(effect, preset);
    }
    fyr_stream *image = nullptr;
    if (made) {
        fyr__update_library_emitter_flags(library);
        fyr__reindex_library(library);
        image = PackLibrary(library);
    }
    fyr_FreeLibrary(library);
    return image;
}

}  // namespace fyr_tools
