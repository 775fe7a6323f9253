/*
 * Releases the byte copies that shape records own before their map is emptied or freed, because
 * the map calls are not given those streams.
 */
#include "editor/shapes/shape_record.h"

namespace fyr_editor {

void ClearShapeRecords(fyr_storage_map *shapes, bool free_map) {
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i)
        fyr__stream_free(&fyr__storage_map_at<ShapeRecord>(shapes, i)->data);
    if (free_map)
        fyr__storage_map_free(shapes);
    else
        fyr__storage_map_clear(shapes);
}

}  // namespace fyr_editor
