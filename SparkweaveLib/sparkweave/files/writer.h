// Writing library text: the block writers that turn folders, effects,
// particle emitters and ribbon emitters into the lines of "data.txt", and
// the value-to-text functions that the editor's history uses to record
// single properties and graphs in the same forms.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"

struct fyr_effect_descriptor;
struct fyr_effect_library;
struct fyr_graph;
struct fyr_image_record;

// Block writers (a hidden item's block is left out by its parent's writer).
void WriteEffectText(fyr_effect_descriptor *item, fyr_effect_library *library, fyr_stream *text);
void WriteEmitterText(fyr_effect_descriptor *emitter, fyr_effect_library *library, fyr_stream *text);
void WriteRibbonEmitterText(fyr_effect_descriptor *emitter, fyr_effect_library *library, fyr_stream *text);

// Key lines of one block.
void fyr__write_effect_properties_text(fyr_effect_descriptor *effect, fyr_stream *text);
// The settings block (animation, export camera, sprite data) of an effect;
// a frame width or height of 0 becomes 256 and a scale or zoom of 0 becomes
// 1 in the record first.
void fyr__write_effect_settings_text(fyr_effect_descriptor *effect, fyr_stream *text);
void fyr__write_preview_camera_text(fyr_effect_descriptor *effect, fyr_stream *text);
void fyr__write_emitter_properties_text(fyr_effect_descriptor *emitter, fyr_stream *text);
void fyr__write_ribbon_properties_text(fyr_effect_descriptor *emitter, fyr_stream *text);
// Path key lines and, when the path has nodes, its node block.
void fyr__write_path_settings_text(fyr_effect_descriptor *emitter, fyr_stream *text);
void fyr__write_path_nodes_text(fyr_effect_descriptor *emitter, fyr_stream *text);
void fyr__write_graph_attributes_text(const fyr_graph *graph, const char *name, fyr_stream *text);
// The graph's node lines under `name` (a null name leaves it out of the lines).
void fyr__write_named_graph_nodes_text(const fyr_graph *graph, const char *name, fyr_stream *text);

// One line per node in stored order: with the name
// "%s,%f,%f,%i,%f,%f,%f,%f", without it "%f,%f,%i,%f,%f,%f,%f", each number
// in the form of fyr__format_text_float.
void fyr__write_graph_nodes_text(fyr_stream *text, const fyr_graph *graph, bool with_name);
// The stream emptied first, then the node lines; returns the stream.
fyr_stream *fyr__graph_nodes_to_text(fyr_stream *text, fyr_effect_descriptor *item, const fyr_graph *graph,
                                     bool with_name);

// The history forms of one graph attribute and one property value (empty
// for a key they do not know or a record the item lacks).
fyr_str256 fyr__graph_attribute_to_text(const fyr_graph *graph, const char *key);
fyr_str256 fyr__property_value_to_text(fyr_effect_descriptor *item, const char *key);

// Every float of the library text and of the history texts is written by
// this: six decimals ("%f") when that text reads back as the same float,
// otherwise nine significant digits ("%.9g", such as 1e-07), which always
// do. Room for FYR_TEXT_FLOAT_SIZE characters is always enough.
#define FYR_TEXT_FLOAT_SIZE 64u
void fyr__format_text_float(f32 value, char *out, u32 capacity);

// A path coordinate as "data.txt" writes it: the six-decimal form with
// trailing zeros cut down to one digit after the point ("1.5", "0.0"), or
// the nine-digit form when six decimals would not read back.
void fyr__format_path_coordinate(f32 value, char *out, u32 capacity);

// One image line: name, 0, frame count, width, height, alpha flag, hash.
void fyr__write_image_line(const fyr_image_record *image, fyr_stream *text);
// The whole text of a library from its own image records: the image block,
// every top-level item that is not hidden, and the end code.
void fyr__write_library_text(fyr_effect_library *library, fyr_stream *text);
