// Library property keys: which field of which record every "key=value" line
// of a library text reads into and is written from, the rule applied when a
// value is read, the graph attribute and graph node lines, and the order in
// which the block writers emit the keys.
//
// One table drives both directions: the assigners (reader and the editor's
// history) and the value formatters (file writer and history text), so that
// what is written is exactly what is read back.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

struct fyr_effect_descriptor;
struct fyr_graph;

// A piece of a line: its characters stay where they are in the line (no
// terminator follows them).
struct fyr_text_view {
    const char *data;
    u32 length;
};

// Status bits of the library text reader.
#define FYR_LOAD_STATUS_NO_DATA_FILE 0x2u     // the package has no "data.txt"
#define FYR_LOAD_STATUS_MALFORMED 0x10u       // an unknown key or a malformed line; reading went on
#define FYR_LOAD_STATUS_NOTHING_READ 0x20u    // not one line of "data.txt" could be used (always with 0x10)
#define FYR_LOAD_STATUS_OLD_VERSION 0x800u    // package version below 3; reading went on

// Limits applied to what a file may hold (the editor's own limits).
#define FYR_MAX_PATH_NODES 1024u              // nodes of an emission path
#define FYR_MAX_LOADED_GRAPH_NODES 1024u      // nodes of one attribute graph read from a file
#define FYR_MAX_RIBBON_SEGMENTS 1024u
// Grid rows, columns and depth: FYR_MAX_GRID_POINTS (model/records.h).
#define FYR_MAX_ACTIVE_PATHS 100u
#define FYR_MAX_PATH_CYCLES 99999999u

// ---------------------------------------------------------------------------
// Key lines

// Parses the value by the key's type in the property dictionary and assigns
// it to the item. Unknown keys, keys of records the item lacks and values
// that do not parse whole change nothing. Returns FYR_LOAD_STATUS_MALFORMED
// when the key is unknown to the dictionary or a number is not finite, else 0.
u32 fyr__assign_property_value(fyr_effect_descriptor *item, const char *key, const char *value);
// Applies piece 0 as the key and piece 1 as the value (fewer pieces: nothing,
// status FYR_LOAD_STATUS_MALFORMED).
u32 fyr__assign_property_line(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count);
// The same for a key and a value given as views (each at most 255 characters).
u32 fyr__assign_property_view(fyr_effect_descriptor *item, fyr_text_view key, fyr_text_view value);

// Typed assigners: the key's field takes the value with the key's read rule.
// A key that the matching assigner does not name changes nothing. A float
// that is not finite changes nothing and gives FYR_LOAD_STATUS_MALFORMED.
u32 fyr__assign_float_property(fyr_effect_descriptor *item, const char *key, f32 value);
u32 fyr__assign_bool_property(fyr_effect_descriptor *item, const char *key, bool value);
u32 fyr__assign_int_property(fyr_effect_descriptor *item, const char *key, i32 value);
u32 fyr__assign_uint_property(fyr_effect_descriptor *item, const char *key, u32 value);

// Whole-value parsers of the key types (the value must be consumed entirely
// and lie in range; 32-bit integer semantics as on the platforms the files
// come from: "-1" reads as 4294967295 for unsigned keys).
bool fyr__parse_i32(const char *text, i32 *out);
bool fyr__parse_u32(const char *text, u32 *out);
bool fyr__parse_u64(const char *text, u64 *out);
bool fyr__parse_f32(const char *text, f32 *out);
// atof of the text as a float (partial text reads as far as it goes).
f32 fyr__text_to_f32(const char *text);

// Splits `length` characters of `text` at `delimiter` with the rule of the
// library's line splitter (fyr__split_string): zero characters are ignored,
// a delimiter that would start a piece is kept as an ordinary character,
// empty pieces are dropped, pieces are cut to 255 characters. Stores at most
// `room` pieces and returns how many the text holds.
u32 fyr__split_text_pieces(const char *text, u32 length, char delimiter, fyr_str256 *pieces, u32 room);

// The same split handing out views into `text` instead of copies: pieces
// are cut to 255 characters as above. `text` must hold no zero characters
// (fyr__strip_zero_characters removes them first).
u32 fyr__split_text_views(const char *text, u32 length, char delimiter, fyr_text_view *pieces, u32 room);
// Copies `length` characters of `text` into `out` without its zero
// characters and returns how many were kept.
u32 fyr__strip_zero_characters(const char *text, u32 length, char *out);
// The view's characters (at most 255 of them) copied into `out`, which has
// room for 256 bytes, with a terminator; returns `out`.
const char *fyr__view_text(fyr_text_view view, char *out);
// fyr__text_to_f32 of the view's characters.
f32 fyr__view_to_f32(fyr_text_view view);

// ---------------------------------------------------------------------------
// Graph lines

// The graph a node or attribute line names for the item: the name as the
// dictionary knows it (types 10 and 11), prefixed "emitter_" or "ribbon_" for
// an own graph of a particle or ribbon emitter, looked up in the graph-name
// map and checked against the set it indexes (index within the set and the
// graph's stored type the one the name stands for). Null when the line names
// no graph of the item; `messages` chooses the attribute reader's messages
// (true) or the node reader's (false).
fyr_graph *fyr__find_item_graph(fyr_effect_descriptor *item, const char *name, bool attribute_messages);

// A graph attribute line: piece 0 the graph name, then "key=value" pieces.
// Returns FYR_LOAD_STATUS_MALFORMED when the line names no graph of the item.
u32 fyr__assign_graph_property(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count);

// A graph node line: name, frame, value, curve flag, left x, left y, right x,
// right y. The node is clamped to its graph's range and added unless a node
// with the same frame exists. With `deferred` the graph is kept sorted but
// its handles and position indices are left for fyr__finish_loaded_graphs
// (the reader's bulk path); without it the node goes through
// fyr__add_graph_node. Returns FYR_LOAD_STATUS_MALFORMED for a line that is
// short, names no graph of the item, holds a number that is not finite or
// would pass FYR_MAX_LOADED_GRAPH_NODES, and on the bulk path also for a
// node dropped because its frame is taken.
// `cache` (may be null) remembers the last graph found, for runs of lines
// naming the same graph of the same item.
#define FYR_GRAPH_ATTRIBUTE_KEYS 10u
struct fyr_graph_line_cache {
    fyr_effect_descriptor *item;
    fyr_graph *graph;
    fyr_str256 name;
    // The dictionary's types of the graph attribute keys, looked up by the
    // first attribute line read with this cache (the dictionary does not
    // change while a text is read).
    u32 attribute_types[FYR_GRAPH_ATTRIBUTE_KEYS];
    bool attribute_types_filled;
};
u32 fyr__read_graph_node_line(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count, bool deferred,
                              fyr_graph_line_cache *cache = nullptr);
u32 fyr__read_graph_node_views(fyr_effect_descriptor *item, const fyr_text_view *pieces, u32 count, bool deferred,
                               fyr_graph_line_cache *cache = nullptr);
// The attribute line as views; `cache` (may be null) keeps the dictionary's
// types of the attribute keys.
u32 fyr__assign_graph_property_views(fyr_effect_descriptor *item, const fyr_text_view *pieces, u32 count,
                                     fyr_graph_line_cache *cache = nullptr);
u32 fyr__assign_graph_node_property(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count);
// Renumbers every graph of the item's own and transform sets that holds
// nodes and gives their plain nodes automatic handles.
void fyr__finish_loaded_graphs(fyr_effect_descriptor *item);

// ---------------------------------------------------------------------------
// Values as text

// How a value is printed: for "data.txt", or for the editor's history.
enum fyr_key_text_mode : u32 {
    fyr_key_text_file = 0,
    fyr_key_text_history = 1,
};
// Writes the key's current value of the item into `out` (without the key).
// False (and `out` empty) when the key is unknown or the item lacks the
// key's record.
bool fyr__format_property_value(fyr_effect_descriptor *item, const char *key, fyr_key_text_mode mode,
                                fyr_str256 *out);

// ---------------------------------------------------------------------------
// Writer key orders

// The keys each writer block emits, in order (count receives the count).
const char *const *fyr__effect_property_keys(u32 *count);          // effect key lines
const char *const *fyr__effect_settings_keys(u32 *count);          // after 0xFFFF08
const char *const *fyr__preview_camera_keys(u32 *count);           // after 0xFFFF0F
const char *const *fyr__emitter_property_keys(u32 *count);         // particle emitter key lines
const char *const *fyr__ribbon_property_keys(u32 *count);          // ribbon emitter key lines
const char *const *fyr__path_property_keys(u32 *count);            // path key lines
