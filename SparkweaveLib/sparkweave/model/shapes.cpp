// Shape images of a library, linking emitters to them, and the GPU shape
// lists built from them.
#include "sparkweave/model/shapes.h"

#include <cstring>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"

#define FYR__TAG_GPU_SHAPES ((u32)fyr_object_tag_gpu_shapes)

// ---------------------------------------------------------------------------
// Walking every descriptor of a library

// Calls visit(descriptor) for every descriptor of the library, top-level
// entries and all their descendants, hidden ones included, with an explicit
// stack. visit returns false to stop the walk; the result is false then.
template <class Visit> static bool fyr__walk_library(fyr_effect_library *library, Visit visit) {
    fyr_vector stack;
    fyr__vector_init(&stack);
    bool finished = true;
    for (u32 i = 0; i < library->effects.count && finished; ++i) {
        if (!fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&library->effects, i))) break;
        while (stack.count > 0) {
            fyr_effect_descriptor *d = *fyr__vector_back<fyr_effect_descriptor *>(&stack);
            --stack.count;
            if (!d) continue;
            if (!visit(d)) {
                finished = false;
                break;
            }
            for (u32 c = 0; c < d->children.count; ++c) {
                if (!fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&d->children, c))) {
                    // Out of memory: the rest of this subtree is not visited.
                    break;
                }
            }
        }
    }
    fyr__vector_free(&stack);
    return finished;
}

static fyr_emitter_properties *fyr__descriptor_properties(fyr_effect_library *library, fyr_effect_descriptor *d) {
    if (d->properties_index == FYR_INVALID_INDEX || d->properties_index >= library->emitter_properties.count) {
        return nullptr;
    }
    return fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties, d->properties_index);
}

// Frames the builder makes for a record: the whole part of its frame count,
// none below 1, at most FYR_MAX_IMAGE_FRAMES.
static u32 fyr__image_frames(const fyr_image_record *record) {
    f32 count = record->frame_count;
    if (!(count >= 1.0f)) return 0;
    if (count >= (f32)FYR_MAX_IMAGE_FRAMES) return FYR_MAX_IMAGE_FRAMES;
    return (u32)count;
}

// ---------------------------------------------------------------------------
// Images of a library

bool fyr__is_valid_image_frame_count(f32 frame_count) {
    return frame_count >= 1.0f && frame_count <= (f32)FYR_MAX_IMAGE_FRAMES && frame_count == (f32)(u32)frame_count;
}

bool fyr__add_library_image(fyr_effect_library *library, const fyr_image_record *record) {
    if (!library || !record || !record->image) return false;
    if (!fyr__is_valid_image_frame_count(record->frame_count)) return false;
    return fyr__storage_map_insert<fyr_image_record>(&library->images, record->image_hash, *record) != nullptr;
}

fyr_image_record *fyr__get_library_image(fyr_effect_library *library, u64 hash) {
    return fyr__storage_map_get<fyr_image_record>(&library->images, hash);
}

bool fyr__library_has_image(fyr_effect_library *library, u64 hash) {
    return fyr__storage_map_get_index(&library->images, hash) != FYR_INVALID_INDEX;
}

bool fyr__is_image_in_use(fyr_effect_library *library, u64 hash) {
    // A linked emitter's image_hash is the hash of the record it is linked
    // to, so the test reads the hash rather than the record: the image
    // pointers may be stale after images were added or removed.
    bool found = false;
    fyr__walk_library(library, [&](fyr_effect_descriptor *d) {
        if (d->type != FYR_DESCRIPTOR_PARTICLE_EMITTER || !d->image) return true;
        fyr_emitter_properties *p = fyr__descriptor_properties(library, d);
        if (p && p->image_hash == hash) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool fyr__remove_library_image(fyr_effect_library *library, u64 hash) {
    if (!fyr__storage_map_remove(&library->images, hash)) return false;
    // Each remaining record carries its key as its image hash.
    fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&library->images.keys);
    for (u32 i = 0; i < library->images.keys.count; ++i) {
        fyr__storage_map_at<fyr_image_record>(&library->images, pairs[i].index)->image_hash = pairs[i].key;
    }
    return true;
}

static void fyr__link_emitter(fyr_effect_descriptor *d, fyr_image_record *record) {
    d->image = record;
    d->image_end_frame = record ? record->frame_count - 1.0f : 0.0f;
}

void fyr__link_emitter_images(fyr_effect_library *library, u64 default_hash) {
    fyr_storage_map *images = &library->images;
    fyr_image_record *default_record = fyr__storage_map_get<fyr_image_record>(images, default_hash);
    fyr__walk_library(library, [&](fyr_effect_descriptor *d) {
        if (d->type != FYR_DESCRIPTOR_PARTICLE_EMITTER && d->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return true;
        fyr_emitter_properties *p = fyr__descriptor_properties(library, d);
        if (!p) return true;
        if (p->image_hash == 0) {
            // Older texts name the image by its number; the last match wins.
            for (u32 i = 0; i < fyr__storage_map_size(images); ++i) {
                fyr_image_record *record = fyr__storage_map_at<fyr_image_record>(images, i);
                if (record->image_index == p->image_index) {
                    fyr__link_emitter(d, record);
                    p->image_hash = record->image_hash;
                }
            }
        }
        fyr_image_record *record = fyr__storage_map_get<fyr_image_record>(images, p->image_hash);
        if (record) {
            fyr__link_emitter(d, record);
        } else if (default_record) {
            p->image_hash = default_hash;
            fyr__link_emitter(d, default_record);
        } else {
            // No default image either: unlinked, keeping the hash it names.
            fyr__link_emitter(d, nullptr);
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// GPU shape lists

fyr_gpu_shapes *fyr_CreateGpuShapes() {
    fyr_gpu_shapes *shapes = (fyr_gpu_shapes *)fyr__allocate_aligned(sizeof(fyr_gpu_shapes), 16);
    if (!shapes) return nullptr;
    memset(shapes, 0, sizeof(*shapes));
    shapes->tag = FYR__TAG_GPU_SHAPES;
    fyr__vector_init_untyped(&shapes->frames, sizeof(fyr_shape_frame), 16);
    // Known to the shut-down, which frees lists that are still alive.
    fyr__register_gpu_shapes(shapes);
    return shapes;
}

void fyr_FreeGpuShapes(fyr_gpu_shapes *shapes) {
    if (!shapes || shapes->tag != FYR__TAG_GPU_SHAPES) return;
    fyr__unregister_gpu_shapes(shapes);
    fyr__vector_free(&shapes->frames);
    shapes->tag = 0;
    fyr_FreeMemory(fyr__get_allocator(), shapes);
}

void fyr_AddGpuShape(fyr_gpu_shapes *shapes, const fyr_shape_frame *frame) {
    fyr__vector_push_back<fyr_shape_frame>(&shapes->frames, *frame);
}

void fyr_ClearGpuShapes(fyr_gpu_shapes *shapes) { shapes->frames.count = 0; }

const fyr_shape_frame *fyr_GetGpuShapeData(const fyr_gpu_shapes *shapes) {
    return fyr__vector_data<fyr_shape_frame>(&shapes->frames);
}

u32 fyr_GetGpuShapeCount(const fyr_gpu_shapes *shapes) { return shapes->frames.count; }

u64 fyr_GetGpuShapeDataSize(const fyr_gpu_shapes *shapes) {
    return (u64)shapes->frames.count * sizeof(fyr_shape_frame);
}

fyr_gpu_shapes *fyr_GetLibraryGpuShapes(fyr_effect_library *library) { return library->gpu_shapes; }

void fyr_RebuildLibraryGpuShapes(fyr_effect_library *library) {
    fyr_gpu_shapes *shapes = library->gpu_shapes;
    if (!shapes) return;
    fyr__vector_free(&shapes->frames);
    if (fyr__storage_map_size(&library->images) > 0 && library->shape_callback) {
        fyr__build_gpu_shapes(&library->images, shapes, library->shape_callback);
    }
}

void fyr__build_gpu_shapes_from_array(fyr_image_record *records, u32 count, fyr_gpu_shapes *shapes,
                                      fyr_shape_frame_callback callback) {
    if (shapes->frames.data) shapes->frames.count = 0;
    // One frame buffer for every call: what the callback leaves alone keeps
    // what the previous call wrote; the reserved bytes stay zero.
    fyr_shape_frame frame;
    memset(&frame, 0, sizeof(frame));
    u32 n = 0;
    for (u32 r = 0; r < count; ++r) {
        fyr_image_record *record = &records[r];
        record->first_shape_index = n;
        u32 frames = fyr__image_frames(record);
        for (u32 i = 0; i < frames; ++i) {
            frame.width = record->width;
            frame.height = record->height;
            frame.frame_count = record->frame_count;
            if (callback) callback(record->image, &frame, i);
            if (!fyr__vector_push_back<fyr_shape_frame>(&shapes->frames, frame)) return;  // out of memory
            ++n;
        }
    }
}

void fyr__build_gpu_shapes(fyr_storage_map *records, fyr_gpu_shapes *shapes, fyr_shape_frame_callback callback) {
    fyr__build_gpu_shapes_from_array(fyr__vector_data<fyr_image_record>(&records->values), records->values.count,
                                     shapes, callback);
}
