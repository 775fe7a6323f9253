// The editor's record of one particle shape of a library: its name, stored
// bytes and frame geometry, kept beside the particle library's image record
// under the same 64-bit key (the XXH64, seed 0, of the stored bytes).
#pragma once

#include <sparkweave/sparkweave.h>

struct vorn_atlas_region;

namespace fyr_editor {

struct ShapeRecord {
    fyr_str256 name;              // the length counts the terminator (0 for no name)
    vorn_atlas_region *region;    // first frame in the image collection it was added to
    i32 alpha_map;                // 1: pixels were converted to alpha before they were added
    i32 preview_frame;            // frame the shape lists draw for an animated shape
    u32 frame_count;              // 1 for a single image
    fyr_str256 name_copy;         // its address is the id of an animated shape's button
    f32 image_value;              // frame timing value copied into the library's image record
    f32 frame_width;
    f32 frame_height;
    fyr_stream data;              // the stored bytes, owned by the record
    u64 key;
};

// Frees every record's stored bytes and empties the map of shape records; with
// `free_map` the map's own arrays go too.
void ClearShapeRecords(fyr_storage_map *shapes, bool free_map);

}  // namespace fyr_editor
