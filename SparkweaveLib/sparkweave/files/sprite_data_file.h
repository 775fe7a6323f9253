// Sprite data files ("*.fyrsd"): the recorded animations of an animation
// manager, packaged for a game. The package's "data.txt" describes every
// effect's frames, the emitters and the shapes as lines of text (context
// codes as decimal lines, key=value lines and comma-separated lines, as in a
// library text); the other entries are the manager's upload tables as they
// stand in memory. Nothing in the library reads the file back.
#pragma once

#include "sparkweave/core/platform.h"
#include "sparkweave/sprite_data/animation.h"
#include "sparkweave/files/package.h"

// Context codes of the sprite data text (written as decimal lines).
#define FYR_CODE_SPRITE_DATA_BEGIN 0xFFFF13u
#define FYR_CODE_SPRITE_DATA_END 0xFFFF14u
#define FYR_CODE_FRAME_BEGIN 0xFFFF15u
#define FYR_CODE_FRAME_END 0xFFFF16u
#define FYR_CODE_FRAME_LAYERS_BEGIN 0xFFFF17u
#define FYR_CODE_FRAME_LAYERS_END 0xFFFF18u
#define FYR_CODE_RIBBON_FRAME_BEGIN 0xFFFF1Fu
#define FYR_CODE_RIBBON_FRAME_END 0xFFFF20u
#define FYR_CODE_RIBBON_PROPERTY_COUNT_BEGIN 0xFFFF21u
#define FYR_CODE_RIBBON_PROPERTY_COUNT_END 0xFFFF22u

// The package header's user value in a sprite data file.
#define FYR_SPRITE_DATA_PACKAGE_USER_VALUE 48u

// Numbers the frames of the manager's shapes: in the order the shapes were
// registered, each shape's first frame is the sum of the (whole) frame counts
// of the shapes before it.
void fyr__number_animation_manager_shapes(fyr_animation_manager *manager);

// Appends the whole "data.txt" of the manager: one block per effect (its
// info, its frames, its ribbon frames and ribbon property counts), one block
// per particle emitter record, the shapes' image lines and the end code.
void fyr__write_sprite_data_text(fyr_animation_manager *manager, fyr_stream *text);

// Adds the manager's tables: "color_ramp_<n>" for every page of its colour
// ramp atlas, then "sprite_data", "ribbon_data", "ribbon_segment_data" and
// "ribbon_properties" (each added even when empty). False when memory ran
// out; the entries added before stay in the package.
bool fyr__add_sprite_data_table_entries(fyr_package *package, fyr_animation_manager *manager);

// Stores a frame's bounding box from the corners folded over its sprites,
// with its centre and the length of its half extent. A frame over which
// nothing was folded (a minimum above the maximum on some axis) or whose
// corners are not finite gets a zero box and radius 0.
void fyr__set_sprite_frame_bounds(fyr_sprite_data_frame *frame, const f32 min_corner[3], const f32 max_corner[3]);
