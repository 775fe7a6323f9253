// Writing library text: block writers for folders, effects, particle and
// ribbon emitters, and the value-to-text forms of single properties and
// graphs.
#include "sparkweave/files/writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/files/keys.h"
#include "sparkweave/files/loader.h"

namespace {

void write_code(fyr_stream *text, u32 code) { fyr__stream_appendf(text, "%i", (i32)code); }

bool same_float(f32 a, f32 b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// Whether both readers of library text (key and attribute values, node and
// path numbers) take the text back as exactly this float.
bool reads_back(const char *text, f32 value) {
    f32 parsed;
    return fyr__parse_f32(text, &parsed) && same_float(parsed, value) && same_float(fyr__text_to_f32(text), value);
}

// Whether six decimals hold the value exactly: a finite multiple of 1/64 (as
// are whole numbers, halves and quarters) has at most six decimals, and both
// readers give an exact decimal back as the same float.
bool six_decimals_are_exact(f32 value) {
    const f32 sixty_fourths = value * 64.0f;  // exact: a power of two
    return std::isfinite(sixty_fourths) && sixty_fourths == std::trunc(sixty_fourths);
}

// Whether no text of six decimals can read back as the value: the nearest
// such number lies more than one float step away from it, and a reader never
// gives a float that is not next to the number read. (The value times 10^6 is
// exact in a double: 24 bits times 15625 x 2^6.)
bool six_decimals_never_read_back(f32 value) {
    if (!std::isfinite(value)) return false;
    const double millionths = (double)value * 1e6;
    const double off = std::fabs(millionths - std::round(millionths));
    const f32 magnitude = std::fabs(value);
    const f32 step = std::nextafter(magnitude, INFINITY) - magnitude;  // the wider step next to the value
    return off > 1e6 * (double)step;
}

// A float in the text form, ready to print with "%s".
struct TextFloat {
    char text[FYR_TEXT_FLOAT_SIZE];
};

TextFloat text_float(f32 value) {
    TextFloat out;
    fyr__format_text_float(value, out.text, sizeof(out.text));
    return out;
}

// The numbers of a node line after its name: frame, value, curve flag and
// the two handles.
void append_node_numbers(fyr_stream *text, const char *name, const fyr_graph_node *node) {
    const TextFloat frame = text_float(node->frame), value = text_float(node->value),
                    left_x = text_float(node->left_x), left_y = text_float(node->left_y),
                    right_x = text_float(node->right_x), right_y = text_float(node->right_y);
    const i32 curve = (i32)(node->flags & FYR_GRAPH_NODE_CURVE);
    if (name)
        fyr__stream_appendf(text, "%s,%s,%s,%i,%s,%s,%s,%s", name, frame.text, value.text, curve, left_x.text,
                            left_y.text, right_x.text, right_y.text);
    else
        fyr__stream_appendf(text, "%s,%s,%i,%s,%s,%s,%s", frame.text, value.text, curve, left_x.text, left_y.text,
                            right_x.text, right_y.text);
}

// "key=value" for each key of a block's key list the item has a value for.
void write_keys(fyr_effect_descriptor *item, const char *const *(*key_list)(u32 *count), fyr_stream *text) {
    u32 count = 0;
    const char *const *keys = key_list(&count);
    fyr_str256 value;
    for (u32 i = 0; i < count; ++i)
        if (fyr__format_property_value(item, keys[i], fyr_key_text_file, &value))
            fyr__stream_appendf(text, "%s=%s", keys[i], value.data);
}

void write_name(fyr_effect_descriptor *item, fyr_stream *text) {
    fyr__stream_appendf(text, "%s=%s", "name", item->name.data);
}

fyr_graph_set *graph_set(fyr_effect_descriptor *item, u32 index) {
    if (!item->library || index == FYR_INVALID_INDEX || index >= item->library->graph_sets.count) return nullptr;
    return fyr__get_graph_set(item->library, index);
}

// Writes each graph of the set under its name with `write` (node lines or
// the attribute line).
void write_set(fyr_graph_set *set, void (*write)(const fyr_graph *, const char *, fyr_stream *), fyr_stream *text) {
    if (!set) return;
    for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) {
        const fyr_graph *graph = fyr__get_set_graph(set, g);
        fyr_str64 name = fyr__get_graph_name(graph->graph_type);
        write(graph, name.data, text);
    }
}

// Node block (transform set, then own set) and attribute block (own set,
// then the transform set when `with_transform` is set).
void write_graph_blocks(fyr_effect_descriptor *item, bool with_transform, fyr_stream *text) {
    fyr_graph_set *own = graph_set(item, item->graph_set_index);
    fyr_graph_set *transform = graph_set(item, item->transform_graph_set_index);
    write_code(text, FYR_CODE_GRAPH_NODES_BEGIN);
    write_set(transform, fyr__write_named_graph_nodes_text, text);
    write_set(own, fyr__write_named_graph_nodes_text, text);
    write_code(text, FYR_CODE_GRAPH_NODES_END);
    write_code(text, FYR_CODE_GRAPH_ATTRIBUTES_BEGIN);
    write_set(own, fyr__write_graph_attributes_text, text);
    if (with_transform) write_set(transform, fyr__write_graph_attributes_text, text);
    write_code(text, FYR_CODE_GRAPH_ATTRIBUTES_END);
}

}  // namespace

// ---------------------------------------------------------------------------
// Key lines

void fyr__write_effect_properties_text(fyr_effect_descriptor *effect, fyr_stream *text) {
    write_keys(effect, fyr__effect_property_keys, text);
}

void fyr__write_effect_settings_text(fyr_effect_descriptor *effect, fyr_stream *text) {
    fyr_effect_library *library = effect->library;
    if (library && effect->type == FYR_DESCRIPTOR_EFFECT &&
        effect->animation_settings_index < library->animation_settings.count) {
        fyr_animation_settings *settings = fyr__get_animation_settings(effect);
        if (settings->frame_width == 0.0f) settings->frame_width = 256.0f;
        if (settings->frame_height == 0.0f) settings->frame_height = 256.0f;
        if (settings->scale == 0.0f) settings->scale = 1.0f;
        if (settings->zoom == 0.0f) settings->zoom = 1.0f;
    }
    write_keys(effect, fyr__effect_settings_keys, text);
}

void fyr__write_preview_camera_text(fyr_effect_descriptor *effect, fyr_stream *text) {
    write_keys(effect, fyr__preview_camera_keys, text);
}

void fyr__write_emitter_properties_text(fyr_effect_descriptor *emitter, fyr_stream *text) {
    write_keys(emitter, fyr__emitter_property_keys, text);
}

void fyr__write_ribbon_properties_text(fyr_effect_descriptor *emitter, fyr_stream *text) {
    write_keys(emitter, fyr__ribbon_property_keys, text);
}

void fyr__write_path_settings_text(fyr_effect_descriptor *emitter, fyr_stream *text) {
    if (!emitter->library || emitter->emitter_path_index == FYR_INVALID_INDEX ||
        emitter->emitter_path_index >= emitter->library->emitter_paths.count)
        return;
    write_keys(emitter, fyr__path_property_keys, text);
    fyr__write_path_nodes_text(emitter, text);
}

void fyr__format_text_float(f32 value, char *out, u32 capacity) {
    if (!out || capacity == 0) return;
    // Six decimals are printed and read back only when they might do: an
    // exact value printed whole always does, most others never can.
    if (!six_decimals_never_read_back(value)) {
        const int length = snprintf(out, capacity, "%f", (double)value);
        if (length >= 0 && (u32)length < capacity && six_decimals_are_exact(value)) return;
        if (reads_back(out, value)) return;
    }
    snprintf(out, capacity, "%.9g", (double)value);
}

void fyr__format_path_coordinate(f32 value, char *out, u32 capacity) {
    fyr__format_text_float(value, out, capacity);
    char *point = strchr(out, '.');
    if (!point || strchr(out, 'e')) return;  // no point, or an exponent that ends in zeros
    size_t length = strlen(out);
    // Cut trailing zeros while more than one digit follows the point.
    while (length > (size_t)(point - out) + 2 && out[length - 1] == '0') out[--length] = 0;
}

void fyr__write_path_nodes_text(fyr_effect_descriptor *emitter, fyr_stream *text) {
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    if (!path || path->nodes.count == 0) return;
    write_code(text, FYR_CODE_PATH_NODES_BEGIN);
    const fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    // Room for the longest float "%f" gives (a 32-character buffer would cut
    // large coordinates into other numbers).
    char x[FYR_TEXT_FLOAT_SIZE], y[FYR_TEXT_FLOAT_SIZE], z[FYR_TEXT_FLOAT_SIZE];
    for (u32 i = 0; i < path->nodes.count; ++i) {
        fyr__format_path_coordinate(nodes[i].x, x, sizeof(x));
        fyr__format_path_coordinate(nodes[i].y, y, sizeof(y));
        fyr__format_path_coordinate(nodes[i].z, z, sizeof(z));
        fyr__stream_appendf(text, "%s,%s,%s", x, y, z);
    }
    write_code(text, FYR_CODE_PATH_NODES_END);
}

void fyr__write_graph_attributes_text(const fyr_graph *graph, const char *name, fyr_stream *text) {
    const TextFloat frequency = text_float(graph->oscillator_frequency),
                    amplitude = text_float(graph->oscillator_amplitude),
                    offset_x = text_float(graph->oscillator_offset_x),
                    offset_y = text_float(graph->oscillator_offset_y);
    fyr__stream_appendf(text,
                        "%s,easing_type=%i,use_bezier_sampling=%i,multi_node=%i,enable_oscillator=%i,"
                        "oscillator_type=%i,oscillator_frequency=%s,oscillator_amplitude=%s,oscillator_offset_x=%s,"
                        "oscillator_offset_y=%s",
                        name, (i32)graph->easing_type, (i32)(graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING),
                        (i32)(graph->flags & FYR_GRAPH_MULTI_NODE), (i32)(graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR),
                        (i32)graph->oscillator_type, frequency.text, amplitude.text, offset_x.text, offset_y.text);
}

void fyr__write_named_graph_nodes_text(const fyr_graph *graph, const char *name, fyr_stream *text) {
    const u32 count = fyr__get_graph_node_count(graph);
    for (u32 i = 0; i < count; ++i) append_node_numbers(text, name, fyr__get_graph_node(graph, i));
}

void fyr__write_graph_nodes_text(fyr_stream *text, const fyr_graph *graph, bool with_name) {
    if (!with_name) {
        fyr__write_named_graph_nodes_text(graph, nullptr, text);
        return;
    }
    fyr_str64 name = fyr__get_graph_name(graph->graph_type);
    fyr__write_named_graph_nodes_text(graph, name.data, text);
}

fyr_stream *fyr__graph_nodes_to_text(fyr_stream *text, fyr_effect_descriptor *item, const fyr_graph *graph,
                                     bool with_name) {
    fyr__stream_set(text, "");
    fyr__write_graph_nodes_text(text, graph, with_name);
    return text;
}

fyr_str256 fyr__graph_attribute_to_text(const fyr_graph *graph, const char *key) {
    fyr_str256 out;
    fyr__str_init(&out, "");
    if (!graph || !key) return out;
    if (strcmp(key, "easing_type") == 0)
        fyr__str_setf(&out, "%u", graph->easing_type);
    else if (strcmp(key, "oscillator_type") == 0)
        fyr__str_setf(&out, "%i", (i32)graph->oscillator_type);
    else if (strcmp(key, "oscillator_frequency") == 0)
        fyr__str_set(&out, text_float(graph->oscillator_frequency).text);
    else if (strcmp(key, "oscillator_amplitude") == 0)
        fyr__str_set(&out, text_float(graph->oscillator_amplitude).text);
    else if (strcmp(key, "oscillator_offset_x") == 0)
        fyr__str_set(&out, text_float(graph->oscillator_offset_x).text);
    else if (strcmp(key, "oscillator_offset_y") == 0)
        fyr__str_set(&out, text_float(graph->oscillator_offset_y).text);
    else if (strcmp(key, "enable_oscillator") == 0)
        fyr__str_setf(&out, "%i", (i32)(graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR));
    else if (strcmp(key, "use_bezier_sampling") == 0)
        fyr__str_setf(&out, "%i", (i32)(graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING));
    else if (strcmp(key, "multi_node") == 0)
        fyr__str_setf(&out, "%i", (i32)(graph->flags & FYR_GRAPH_MULTI_NODE));
    return out;
}

fyr_str256 fyr__property_value_to_text(fyr_effect_descriptor *item, const char *key) {
    fyr_str256 out;
    fyr__str_init(&out, "");
    fyr__format_property_value(item, key, fyr_key_text_history, &out);
    return out;
}

// ---------------------------------------------------------------------------
// Block writers

void WriteEffectText(fyr_effect_descriptor *item, fyr_effect_library *library, fyr_stream *text) {
    if (!item || !text) return;
    if (item->type == FYR_DESCRIPTOR_FOLDER) {
        write_code(text, FYR_CODE_FOLDER_BEGIN);
        write_name(item, text);
        for (u32 i = 0; i < item->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
            if (!fyr__is_hidden(child)) WriteEffectText(child, library, text);
        }
        write_code(text, FYR_CODE_FOLDER_END);
        return;
    }
    if (item->type != FYR_DESCRIPTOR_EFFECT) return;
    write_code(text, FYR_CODE_EFFECT_BEGIN);
    write_name(item, text);
    fyr__write_effect_properties_text(item, text);
    write_graph_blocks(item, false, text);
    write_code(text, FYR_CODE_SETTINGS_BEGIN);
    fyr__write_effect_settings_text(item, text);
    write_code(text, FYR_CODE_SETTINGS_END);
    write_code(text, FYR_CODE_PREVIEW_CAMERA_BEGIN);
    fyr__write_preview_camera_text(item, text);
    write_code(text, FYR_CODE_PREVIEW_CAMERA_END);
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        if (fyr__is_hidden(child)) continue;
        if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
            WriteEmitterText(child, library, text);
        else if (child->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
            WriteRibbonEmitterText(child, library, text);
    }
    write_code(text, FYR_CODE_EFFECT_END);
}

void WriteEmitterText(fyr_effect_descriptor *emitter, fyr_effect_library *library, fyr_stream *text) {
    if (!emitter || !text) return;
    write_code(text, FYR_CODE_EMITTER_BEGIN);
    write_name(emitter, text);
    fyr__write_emitter_properties_text(emitter, text);
    fyr__write_path_settings_text(emitter, text);
    write_graph_blocks(emitter, true, text);
    // Sub-effects, hidden or not.
    for (u32 i = 0; i < emitter->children.count; ++i)
        WriteEffectText(fyr__descriptor_at(&emitter->children, i), library, text);
    write_code(text, FYR_CODE_EMITTER_END);
}

void WriteRibbonEmitterText(fyr_effect_descriptor *emitter, fyr_effect_library *library, fyr_stream *text) {
    if (!emitter || !text) return;
    write_code(text, FYR_CODE_RIBBON_BEGIN);
    write_name(emitter, text);
    fyr__write_ribbon_properties_text(emitter, text);
    fyr__write_path_settings_text(emitter, text);
    write_graph_blocks(emitter, true, text);
    write_code(text, FYR_CODE_GRAPH_ATTRIBUTES_BEGIN);
    write_code(text, FYR_CODE_GRAPH_ATTRIBUTES_END);
    write_code(text, FYR_CODE_RIBBON_END);
}

// ---------------------------------------------------------------------------
// Whole texts

// A whole number of an image record as "%i" prints it (0 for what no i32 holds).
static i32 image_number(f32 value) {
    return value >= -2147483648.0f && value < 2147483648.0f ? (i32)value : 0;
}

void fyr__write_image_line(const fyr_image_record *image, fyr_stream *text) {
    fyr__stream_appendf(text, "%s,%i,%i,%i,%i,%i,%llu", image->name.data, 0, image_number(image->frame_count),
                        image_number(image->width), image_number(image->height), (i32)image->alpha_map,
                        (unsigned long long)image->image_hash);
}

void fyr__write_library_text(fyr_effect_library *library, fyr_stream *text) {
    write_code(text, FYR_CODE_IMAGES_BEGIN);
    for (u32 i = 0; i < fyr__storage_map_size(&library->images); ++i)
        fyr__write_image_line(fyr__storage_map_at<fyr_image_record>(&library->images, i), text);
    write_code(text, FYR_CODE_IMAGES_END);
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        if (!fyr__is_hidden(item)) WriteEffectText(item, library, text);
    }
    write_code(text, FYR_CODE_END_OF_DATA);
}
