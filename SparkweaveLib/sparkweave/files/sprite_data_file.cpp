// The text and table entries of sprite data files.
#include "sparkweave/files/sprite_data_file.h"

#include <cmath>

#include "sparkweave/core/storage_map.h"
#include "sparkweave/files/loader.h"
#include "sparkweave/files/writer.h"

namespace {

// The codes lie below 2^31, so the cast keeps their value and they print as positive decimals:
// FYR_CODE_SPRITE_DATA_BEGIN, 0xFFFF13, becomes 16776979.
void write_code(fyr_stream *text, u32 code) { fyr__stream_appendf(text, "%i", (i32)code); }

// "name,v0,v1,v2,v3" of four counts.
void write_layer_line(fyr_stream *text, const char *name, const u32 values[4]) {
    // The [4] in the parameter is not enforced by the compiler, since the array arrives as a
    // pointer. Four elements are read regardless, so a caller must pass an array with at least
    // that many.
    fyr__stream_appendf(text, "%s,%u,%u,%u,%u", name, values[0], values[1], values[2], values[3]);
}

void write_info_lines(const fyr_sprite_data_info *info, fyr_stream *text) {
    fyr__stream_appendf(text, "name=%s", info->name.data);
    // The cast makes the argument match %llu on platforms where a 64-bit integer is a different
    // type, such as unsigned long.
    fyr__stream_appendf(text, "path_hash=%llu", (unsigned long long)info->path_hash);
    fyr__stream_appendf(text, "frames_after_compression=%u", info->frames_after_compression);
    fyr__stream_appendf(text, "real_frames=%u", info->real_frames);
    fyr__stream_appendf(text, "frame_count=%u", info->frame_count);
    // Plain "%f" rounds to six decimals, without the read-back check of fyr__format_text_float:
    // 0.0000001 is written as 0.000000.
    fyr__stream_appendf(text, "animation_length_in_time=%f", (double)info->animation_length_in_time);
    fyr__stream_appendf(text, "total_sprites=%u", info->total_sprites);
    fyr__stream_appendf(text, "total_memory_for_sprites=%u", info->total_memory_for_sprites);
    fyr__stream_appendf(text, "start_offset=%u", info->start_offset);
    fyr__stream_appendf(text, "total_ribbons=%u", info->total_ribbons);
    fyr__stream_appendf(text, "total_memory_for_ribbons=%u", info->total_memory_for_ribbons);
    fyr__stream_appendf(text, "ribbon_start_offset=%u", info->ribbon_start_offset);
    fyr__stream_appendf(text, "ribbon_segment_start_offset=%u", info->ribbon_segment_start_offset);
    fyr__stream_appendf(text, "ribbon_property_start=%u", info->ribbon_property_start);
    fyr__stream_appendf(text, "ribbon_property_count=%u", info->ribbon_property_count);
    fyr__stream_appendf(text, "flags=%u", info->flags);
    fyr__stream_appendf(text, "animation_flags=%u", info->animation_flags);
}

// The centre and radius of the frame are left out of the text. Both follow from the two corners,
// in the way fyr__set_sprite_frame_bounds derives them.
void write_frame(const fyr_sprite_data_frame *frame, fyr_stream *text) {
    write_code(text, FYR_CODE_FRAME_BEGIN);
    write_code(text, FYR_CODE_FRAME_LAYERS_BEGIN);
    write_layer_line(text, "index_offset", frame->index_offset);
    write_layer_line(text, "sprite_count", frame->sprite_count);
    write_code(text, FYR_CODE_FRAME_LAYERS_END);
    fyr__stream_appendf(text, "total_sprites=%u", frame->total_sprites);
    fyr__stream_appendf(text, "min_corner=%f,%f,%f", (double)frame->min_corner[0], (double)frame->min_corner[1],
                        (double)frame->min_corner[2]);
    fyr__stream_appendf(text, "max_corner=%f,%f,%f", (double)frame->max_corner[0], (double)frame->max_corner[1],
                        (double)frame->max_corner[2]);
    write_code(text, FYR_CODE_FRAME_END);
}

// Frames, ribbon frames and property counts carry no index in the text, so their position within
// the block is what identifies them and the loops must keep the stored order. An effect without
// frames still gets its codes and info lines.
void write_effect_block(const fyr_sprite_data_info *info, fyr_stream *text) {
    write_code(text, FYR_CODE_SPRITE_DATA_BEGIN);
    write_info_lines(info, text);
    for (u32 f = 0; f < info->frames.count; ++f)
        write_frame(fyr__vector_at<fyr_sprite_data_frame>(&info->frames, f), text);
    for (u32 f = 0; f < info->ribbon_frames.count; ++f) {
        const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&info->ribbon_frames, f);
        write_code(text, FYR_CODE_RIBBON_FRAME_BEGIN);
        fyr__stream_appendf(text, "index_offset=%u", frame->index_offset);
        fyr__stream_appendf(text, "ribbon_count=%u", frame->ribbon_count);
        fyr__stream_appendf(text, "captured_offset=%u", frame->captured_offset);
        write_code(text, FYR_CODE_RIBBON_FRAME_END);
    }
    for (u32 i = 0; i < info->ribbon_property_counts.count; ++i) {
        write_code(text, FYR_CODE_RIBBON_PROPERTY_COUNT_BEGIN);
        // This number is written without a key, so only the codes around it tell what it is.
        fyr__stream_appendf(text, "%u", *fyr__vector_at<u32>(&info->ribbon_property_counts, i));
        write_code(text, FYR_CODE_RIBBON_PROPERTY_COUNT_END);
    }
    write_code(text, FYR_CODE_SPRITE_DATA_END);
}

// Some keys differ from the fields behind them: animation_frames holds frame_count,
// start_frame_index holds first_frame and color_ramp_index holds color_ramp.
void write_emitter_block(const fyr_animation_emitter *emitter, fyr_stream *text) {
    write_code(text, FYR_CODE_EMITTER_BEGIN);
    fyr__stream_appendf(text, "animation_frames=%f", (double)emitter->frame_count);
    fyr__stream_appendf(text, "flags=%u", emitter->flags);
    fyr__stream_appendf(text, "handle=%f,%f", (double)emitter->handle_x, (double)emitter->handle_y);
    fyr__stream_appendf(text, "start_frame_index=%u", emitter->first_frame);
    fyr__stream_appendf(text, "color_ramp_index=%u", emitter->color_ramp);
    write_code(text, FYR_CODE_EMITTER_END);
}

// The element size must be that of the type the vector really stores, because nothing here checks
// it. The byte count is formed in 64 bits: 70,000,000 elements of 64 bytes give 4,480,000,000,
// which a u32 could not hold.
bool add_vector_entry(fyr_package *package, const char *name, const fyr_vector *vector, u64 element_size) {
    return fyr__add_package_entry_bytes(package, name, vector->data, (u64)vector->count * element_size);
}

}  // namespace

// Each call starts again from 0 and overwrites every index, so it can be repeated after shapes are
// added. Shapes of 1, 4 and 2 frames get first indices 0, 1 and 5.
void fyr__number_animation_manager_shapes(fyr_animation_manager *manager) {
    u32 total = 0;
    for (u32 i = 0; i < fyr__storage_map_size(&manager->shapes); ++i) {
        fyr_image_record *shape = fyr__storage_map_at<fyr_image_record>(&manager->shapes, i);
        shape->first_shape_index = total;
        // Converting a float outside the u32 range is undefined, so the count is tested first;
        // 4294967296 is 2^32. NaN fails the comparisons and adds nothing, as does a count below 1,
        // which leaves the next shape with the same first index. A fraction is dropped: 2.7 adds
        // 2.
        if (shape->frame_count >= 1.0f && shape->frame_count < 4294967296.0f) total += (u32)shape->frame_count;
    }
}

void fyr__write_sprite_data_text(fyr_animation_manager *manager, fyr_stream *text) {
    for (u32 i = 0; i < fyr__storage_map_size(&manager->effects); ++i)
        write_effect_block(fyr__storage_map_at<fyr_sprite_data_info>(&manager->effects, i), text);
    for (u32 i = 0; i < manager->emitters.count; ++i)
        write_emitter_block(fyr__vector_at<fyr_animation_emitter>(&manager->emitters, i), text);
    write_code(text, FYR_CODE_IMAGES_BEGIN);
    // Image lines do not contain first_shape_index. They follow the same map order as
    // fyr__number_animation_manager_shapes, so the order of the lines matches that numbering.
    for (u32 i = 0; i < fyr__storage_map_size(&manager->shapes); ++i)
        fyr__write_image_line(fyr__storage_map_at<fyr_image_record>(&manager->shapes, i), text);
    write_code(text, FYR_CODE_IMAGES_END);
    write_code(text, FYR_CODE_END_OF_DATA);
}

bool fyr__add_sprite_data_table_entries(fyr_package *package, fyr_animation_manager *manager) {
    const fyr_vector *pages = &manager->color_ramps.pages;
    for (u32 n = 0; n < pages->count; ++n) {
        const fyr_color_ramp_page *page = fyr__vector_at<fyr_color_ramp_page>(pages, n);
        fyr_str64 name;
        fyr__str_setf(&name, "color_ramp_%u", n);
        // A page without pixels is still added, with length 0 whatever its size field says, so the
        // numbers in the entry names keep matching the page indices.
        if (!fyr__add_package_entry_bytes(package, name.data, page->pixels, page->pixels ? page->size : 0))
            return false;
    }
    // The && chain adds the tables in this order and stops at the first failure, so later ones are
    // not attempted.
    return add_vector_entry(package, "sprite_data", &manager->sprites, sizeof(fyr_sprite_instance)) &&
           add_vector_entry(package, "ribbon_data", &manager->ribbons, sizeof(fyr_ribbon_instance)) &&
           add_vector_entry(package, "ribbon_segment_data", &manager->ribbon_segment_data,
                            sizeof(fyr_ribbon_segment)) &&
           add_vector_entry(package, "ribbon_properties", &manager->ribbon_properties, sizeof(fyr_ribbon_property));
}

void fyr__set_sprite_frame_bounds(fyr_sprite_data_frame *frame, const f32 min_corner[3], const f32 max_corner[3]) {
    // One bad axis makes the whole box invalid, so real and zeroed axes are never mixed. Equal
    // corners are accepted: a single point keeps its position and gets radius 0.
    bool valid = true;
    for (u32 a = 0; a < 3; ++a)
        valid = valid && std::isfinite(min_corner[a]) && std::isfinite(max_corner[a]) && min_corner[a] <= max_corner[a];
    f32 half_length_squared = 0.0f;
    for (u32 a = 0; a < 3; ++a) {
        frame->min_corner[a] = valid ? min_corner[a] : 0.0f;
        frame->max_corner[a] = valid ? max_corner[a] : 0.0f;
        // Centre and half extent are taken from the stored corners, not the parameters, so a
        // rejected box yields zeros here too instead of passing on NaN or infinity.
        frame->center[a] = (frame->min_corner[a] + frame->max_corner[a]) * 0.5f;
        const f32 half = (frame->max_corner[a] - frame->min_corner[a]) * 0.5f;
        half_length_squared += half * half;
    }
    // This is the distance from the centre to a corner, so a sphere of this radius encloses the
    // box. Corners (0,0,0) and (2,4,4) give half extents 1, 2 and 2, a squared sum of 9 and radius
    // 3.
    frame->radius = sqrtf(half_length_squared);
}
