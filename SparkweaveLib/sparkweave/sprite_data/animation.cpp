/*
 * Gathers the recorded sprite data of several effects into shared tables owned by one manager, and
 * picks out of them what the playing instances show in the current frame. Adding data first
 * registers the effect's emitters, which gives them slots in the tables, then appends its sprites
 * and ribbons with their indices moved to the new place, and last stores an entry under the
 * effect's path hash. Instances refer to an entry by its index in that map. The update reads one
 * of two active lists and fills the other, writes the per-frame instance list with running
 * offsets, lays out the ribbon buckets and then flips the lists. Shapes belong in the manager
 * before the sprite data, because an emitter's first frame is read once, when it is registered.
 */
#include "sparkweave/sprite_data/animation.h"

#include <cmath>
#include <cstring>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Resizes a typed vector and zero-fills the elements it gained.
template <class T> bool resize_zeroed(fyr_vector *vector, u32 n) {
    // The count has to be read before the resize changes it. Growing from 4 to 6 clears elements 4
    // and 5; shrinking clears nothing.
    const u32 before = vector->count;
    if (!fyr__vector_resize<T>(vector, n)) return false;
    if (n > before) memset((T *)vector->data + before, 0, (u64)(n - before) * sizeof(T));
    return true;
}

// Frees the three vectors an entry owns. make_manager_entry gives them storage apart from the
// record's, so the record an entry was made from keeps its own.
void free_info_vectors(fyr_sprite_data_info *info) {
    fyr__vector_free(&info->frames);
    fyr__vector_free(&info->ribbon_frames);
    fyr__vector_free(&info->ribbon_property_counts);
}

// Has to run before the map itself is cleared or freed, because it reaches the vectors through the
// map's entries.
void free_effect_entries(fyr_storage_map *effects) {
    for (u32 i = 0; i < fyr__storage_map_size(effects); ++i)
        free_info_vectors(fyr__storage_map_at<fyr_sprite_data_info>(effects, i));
}

// The manager's slot of a library settings index, or -1.
u32 slot_of(const fyr_storage_map *slots, u32 settings_index) {
    // Callers get the missing value as a u32 and have to range-check it before they index a table
    // with it.
    const u32 *slot = fyr__storage_map_get<u32>(slots, settings_index);
    return slot ? *slot : FYR_INVALID_INDEX;
}

// The ramp position of an emitter's colour graphs in the manager's own atlas:
// ramps with the same graphs share one row, baked when first seen.
u32 manager_color_ramp(fyr_animation_manager *manager, fyr_effect_descriptor *emitter) {
    fyr_effect_library *library = emitter->library;
    // Without a library or a valid graph set there are no graphs to bake, so the ramp position is
    // 0. The range test has to come before the lookup in the graph sets.
    if (!library || emitter->graph_set_index == FYR_INVALID_INDEX ||
        emitter->graph_set_index >= library->graph_sets.count)
        return 0;
    return fyr__shared_color_ramp_row(&manager->color_ramps, fyr__get_graph_set(library, emitter->graph_set_index));
}

// The emitter's image record (the library's), or null.
const fyr_image_record *emitter_image(const fyr_effect_descriptor *emitter) {
    return (const fyr_image_record *)emitter->image;
}

// First frame of an emitter's shape: from the manager's copy of its image
// record (numbered by the host), else from the emitter's own record.
u32 shape_first_frame(const fyr_animation_manager *manager, const fyr_image_record *image) {
    if (!image) return 0;
    if (const fyr_image_record *copy = fyr__storage_map_get<fyr_image_record>(&manager->shapes, image->image_hash))
        return copy->first_shape_index;
    return image->first_shape_index;
}

// Needs both more than one frame and the animate option, so an emitter that has a sheet of several
// frames without the option counts as still.
bool has_animated_image(const fyr_effect_descriptor *emitter) {
    const fyr_image_record *image = emitter_image(emitter);
    return image && image->frame_count > 1.0f && (emitter->option_flags & FYR_OPTION_IMAGE_ANIMATE);
}

// Enters the manager in the global registry, keyed by its own address. The registry is shared
// through the global store, so it is changed only under the store's lock; without a store nothing
// is registered.
void register_manager(fyr_animation_manager *manager) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_insert<fyr_animation_manager *>(&store->animation_manager_registry, (u64)(uintptr_t)manager,
                                                     manager);
    fyr__spin_unlock(&store->object_registry_lock);
}

void unregister_manager(fyr_animation_manager *manager) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_remove(&store->animation_manager_registry, (u64)(uintptr_t)manager);
    fyr__spin_unlock(&store->object_registry_lock);
}

// Decides by the tag at the object's start, which creation sets and fyr_FreeAnimationManager
// clears. The public functions test it first and return an empty result, or do nothing, when it
// fails.
bool is_manager(const fyr_animation_manager *manager) {
    return fyr__has_object_tag(manager, fyr_object_kind_animation_manager);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

fyr_animation_manager *fyr_CreateAnimationManager(u32 instance_capacity, u32 sprite_capacity) {
    if (!fyr__get_allocator()) return nullptr;
    fyr_animation_manager *manager =
        (fyr_animation_manager *)fyr__allocate_aligned(sizeof(fyr_animation_manager), alignof(fyr_animation_manager));
    if (!manager) return nullptr;
    // The vectors, maps and the ramp registry start from zeroed memory, so this has to come before
    // the first reserve.
    memset((void *)manager, 0, sizeof(*manager));
    manager->tag = FYR_OBJECT_TAG(fyr_object_kind_animation_manager);
    manager->instance_capacity = instance_capacity;
    manager->sprite_capacity = sprite_capacity;
    // Reserving sets aside room and leaves the counts at zero. The instance capacity is also a
    // hard limit in fyr_AddAnimationInstance, while the sprite capacity is only a starting size
    // that add_entry_sprites grows past.
    fyr__vector_reserve<fyr_animation_instance>(&manager->instances, instance_capacity);
    fyr__vector_reserve<u32>(&manager->active[0], instance_capacity);
    fyr__vector_reserve<u32>(&manager->active[1], instance_capacity);
    fyr__vector_reserve<u32>(&manager->free_instances, instance_capacity);
    fyr__vector_reserve<fyr_animation_instance>(&manager->frame_instances, instance_capacity);
    fyr__vector_reserve<u32>(&manager->sprite_offsets, instance_capacity);
    fyr__vector_reserve<fyr_sprite_instance>(&manager->sprites, sprite_capacity);
    manager->flags = FYR_ANIMATION_MANAGER_CREATED;
    // The rate serves twice: it is handed to the recording of effects that have no data yet, and
    // it turns a start frame into a clock value.
    manager->playback_rate = FYR_ANIMATION_PLAYBACK_RATE;
    register_manager(manager);
    return manager;
}

void fyr_FreeAnimationManager(fyr_animation_manager *manager) {
    if (!is_manager(manager)) return;
    fyr_vector *lists[] = {&manager->sprites,        &manager->instances,       &manager->active[0],
                           &manager->active[1],      &manager->free_instances,  &manager->frame_instances,
                           &manager->sprite_offsets, &manager->emitters,        &manager->ribbon_offsets,
                           &manager->ribbons,        &manager->ribbon_segment_data, &manager->ribbon_properties,
                           &manager->ribbon_buckets, &manager->unused[0],       &manager->unused[1],
                           &manager->unused[2]};
    for (fyr_vector *list : lists) fyr__vector_free(list);
    // The entries own vectors of their own, so these go first; freeing the map alone would lose
    // the only pointers to them.
    free_effect_entries(&manager->effects);
    fyr__storage_map_free(&manager->effects);
    fyr__storage_map_free(&manager->shapes);
    fyr__storage_map_free(&manager->emitter_slots);
    fyr__storage_map_free(&manager->ribbon_slots);
    fyr__free_color_ramp_registry(&manager->color_ramps);
    memset(&manager->buffer_info, 0, sizeof(manager->buffer_info));
    unregister_manager(manager);
    // Cleared before the block goes back to the pool, so the memory no longer carries a manager's
    // tag.
    manager->tag = 0;
    fyr_FreeMemory(fyr__get_allocator(), manager);
}

// Empties the manager for new data while it stays registered and keeps its capacities and playback
// rate. Instance indices, emitter slots and ramp rows handed out earlier mean nothing afterwards,
// so effects and their shapes have to be added again.
void fyr_ResetAnimationManager(fyr_animation_manager *manager) {
    if (!is_manager(manager)) return;
    fyr_vector *lists[] = {&manager->sprites,          &manager->instances,         &manager->active[0],
                           &manager->active[1],        &manager->free_instances,    &manager->frame_instances,
                           &manager->sprite_offsets,   &manager->emitters,          &manager->ribbon_offsets,
                           &manager->ribbons,          &manager->ribbon_segment_data, &manager->ribbon_properties,
                           &manager->ribbon_buckets,   &manager->unused[0],         &manager->unused[1]};
    for (fyr_vector *list : lists) fyr__vector_clear(list);
    free_effect_entries(&manager->effects);
    fyr__storage_map_clear(&manager->effects);
    fyr__storage_map_clear(&manager->shapes);
    fyr__storage_map_clear(&manager->emitter_slots);
    fyr__storage_map_clear(&manager->ribbon_slots);
    fyr__free_color_ramp_registry(&manager->color_ramps);
    memset(&manager->buffer_info, 0, sizeof(manager->buffer_info));
    // Only the image flag is dropped; the other flags, such as the one set at creation, stay.
    manager->flags &= ~FYR_ANIMATION_MANAGER_ANIMATED_IMAGES;
}

void fyr_BuildAnimationManagerGpuShapes(fyr_animation_manager *manager, fyr_gpu_shapes *shapes,
                                        fyr_shape_frame_callback callback) {
    if (!is_manager(manager)) return;
    fyr__build_gpu_shapes(&manager->shapes, shapes, callback);
}

// ---------------------------------------------------------------------------
// Shapes and emitters

void fyr_AddEffectShapesToAnimationManager(fyr_animation_manager *manager, fyr_effect_descriptor *descriptor) {
    // The test runs again at every level of the recursion, so a child that is not a descriptor is
    // skipped with its whole branch.
    if (!is_manager(manager) || !fyr__is_descriptor(descriptor)) return;
    if (descriptor->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || descriptor->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        const fyr_image_record *image = emitter_image(descriptor);
        // The first record of an image hash stays. Emitters that share an image add it once, and a
        // frame number already written into the manager's copy is not overwritten by a later
        // effect.
        if (image && !fyr__storage_map_get<fyr_image_record>(&manager->shapes, image->image_hash))
            fyr__storage_map_insert<fyr_image_record>(&manager->shapes, image->image_hash, *image);
        return;
    }
    // Other descriptor types only group their children, so the walk goes down through them. It
    // stops at emitters, whose own children are not visited.
    for (u32 i = 0; i < descriptor->children.count; ++i)
        fyr_AddEffectShapesToAnimationManager(manager, fyr__descriptor_at(&descriptor->children, i));
}

static bool add_particle_emitter(fyr_animation_manager *manager, fyr_effect_descriptor *emitter) {
    const fyr_emitter_settings *settings = fyr__get_emitter_settings(emitter);
    // A slot of -1 in the settings keeps the emitter out of the tables. Sprites that name it then
    // find no slot in convert_sprite.
    if (!settings || settings->animation_manager_slot == -1) return false;
    // The count before the push is the index the new record will get, so nothing else may be
    // pushed to the emitters in between.
    const u32 slot = manager->emitters.count;
    // The key is the settings index, because that is what a recorded sprite's uid carries and what
    // convert_sprite looks up.
    fyr__storage_map_insert<u32>(&manager->emitter_slots, emitter->settings_index, slot);

    fyr_animation_emitter record;
    memset(&record, 0, sizeof(record));
    if (const fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(emitter)) {
        record.handle_x = gpu->image_handle_x;
        record.handle_y = gpu->image_handle_y;
        record.flags = gpu->billboard_option;
        memcpy(record.carried, &gpu->carried, sizeof(record.carried));
    }
    // Combined with the billboard option rather than assigned, so both share the word. Without GPU
    // data the word starts from the zero fill.
    record.flags |= emitter->property_flags;
    record.color_ramp = manager_color_ramp(manager, emitter);
    const fyr_image_record *image = emitter_image(emitter);
    record.first_frame = shape_first_frame(manager, image);
    record.frame_count = image ? image->frame_count : 0.0f;
    fyr__vector_push_back<fyr_animation_emitter>(&manager->emitters, record);
    return has_animated_image(emitter);
}

// `library_frames`, when given, gets the library's first frame of the
// emitter's shape for each property record added.
static bool add_ribbon_emitter(fyr_animation_manager *manager, fyr_effect_descriptor *emitter,
                               fyr_vector *library_frames) {
    fyr_effect_library *library = emitter->library;
    // The settings index is checked against the library here because the settings are read through
    // it on the next line without a null test.
    if (!library || emitter->settings_index >= library->ribbon_settings.count) return false;
    const fyr_ribbon_settings *settings = fyr__get_ribbon_settings(emitter);
    if (settings->animation_manager_slot == FYR_INVALID_INDEX) return false;

    // The bucket entry of its segment count.
    const u32 segments = settings->ribbon_segment_count;
    // Emitters with the same segment count share a bucket, as their geometry has the same size per
    // ribbon. Two emitters of 32 segments both get bucket 0, say, and a third of 16 segments opens
    // bucket 1.
    u32 bucket = FYR_INVALID_INDEX;
    for (u32 i = 0; i < manager->ribbon_buckets.count; ++i)
        if (fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, i)->key_low == segments &&
            fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, i)->key_high == 0) {
            bucket = i;
            break;
        }
    if (bucket == FYR_INVALID_INDEX) {
        fyr_animation_ribbon_bucket entry;
        memset(&entry, 0, sizeof(entry));
        entry.key_low = segments;
        entry.segment_count = segments;
        entry.one = 1;
        bucket = manager->ribbon_buckets.count;
        fyr__vector_push_back<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, entry);
    }

    // Property records of one effect land next to each other, which lets an entry describe them by
    // a start and a count alone.
    const u32 slot = manager->ribbon_properties.count;
    fyr__storage_map_insert<u32>(&manager->ribbon_slots, emitter->settings_index, slot);
    fyr_ribbon_property record;
    memset(&record, 0, sizeof(record));
    record.segment_count = segments;
    record.one = 1;
    record.shader_type = settings->ribbon_shader_type;
    record.color_ramp = manager_color_ramp(manager, emitter);
    const fyr_image_record *image = emitter_image(emitter);
    record.frame_count = image ? image->frame_count : 0.0f;
    record.first_frame = shape_first_frame(manager, image);
    record.property_flags = emitter->property_flags;
    // The rate stays 0 for still images, so the record itself tells whether its frames advance.
    if (has_animated_image(emitter))
        if (const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter))
            record.image_frame_rate = properties->image_frame_rate;
    record.bucket = bucket;
    fyr__vector_push_back<fyr_ribbon_property>(&manager->ribbon_properties, record);
    // One value is pushed for every property record, 0 when there is no image, so that element i
    // of the list belongs to the i-th property of the effect. Skipping one would shift the frames
    // of all later ribbons.
    if (library_frames) fyr__vector_push_back<u32>(library_frames, image ? image->first_shape_index : 0u);
    return has_animated_image(emitter);
}

// Walks the descriptor tree and registers each emitter by its type. The result tells whether at
// least one registered emitter has an animated image.
static bool add_emitters(fyr_animation_manager *manager, fyr_effect_descriptor *descriptor,
                         fyr_vector *library_frames) {
    if (!fyr__is_descriptor(descriptor)) return false;
    switch (descriptor->type) {
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: return add_particle_emitter(manager, descriptor);
    case FYR_DESCRIPTOR_RIBBON_EMITTER: return add_ribbon_emitter(manager, descriptor, library_frames);
    default: break;
    }
    bool animated = false;
    // The call is made for every child, also once an animated one was found, because its main work
    // is registering emitters. Folding it into a short-circuit test would leave out the later
    // ones.
    for (u32 i = 0; i < descriptor->children.count; ++i)
        if (add_emitters(manager, fyr__descriptor_at(&descriptor->children, i), library_frames)) animated = true;
    return animated;
}

// Registers the emitters only, for callers that convert no recorded ribbons and so need no list of
// library frames.
bool fyr__add_sprite_data_emitters(fyr_animation_manager *manager, fyr_effect_descriptor *descriptor) {
    return add_emitters(manager, descriptor, nullptr);
}

// ---------------------------------------------------------------------------
// Adding sprite data

// One compressed sprite as the playback tables hold it.
static void convert_sprite(fyr_animation_manager *manager, const fyr_sprite_instance *source, const fyr_sprite_uid *uid,
                           f32 interpolation, u32 start_offset, u32 total_sprites, fyr_sprite_instance *out) {
    // The first 39 bytes come over unchanged; the byte after them is replaced by the interpolation
    // factor.
    memcpy(out, source, 39);
    f32 scaled = interpolation * 255.0f;
    // The negated test sends negative values and not-a-number to 0, and the upper test caps at
    // 255, so the cast gets only values a byte can hold. An interpolation of 0.5 gives 127.5 and
    // is stored as 127.
    u8 factor = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : (u8)scaled;
    ((u8 *)out)[39] = factor;
    u32 slot = slot_of(&manager->emitter_slots, uid->emitter);
    // The slot goes into the high half and the recorded frame into the low half: slot 3 with frame
    // 5 gives 0x00030005. An emitter without a slot shows up as 0xFFFF in the high half.
    out->image_frame = ((slot & 0xFFFFu) << 16) | (source->image_frame & 0xFFFFu);
    // A link that names no sprite of the record plays back as no link.
    out->captured_index = source->captured_index == FYR_NO_PREDECESSOR || source->captured_index >= total_sprites
                              ? FYR_NO_PREDECESSOR
                              : source->captured_index + start_offset;
}

// The shape frame bits of a ribbon's frame word.
constexpr u32 kRibbonFrameMask = 0x1FFFu;

// One compressed ribbon instance as the playback tables hold it. A recorded
// ribbon names its shape frame by the library's frame numbering
// (`library_frames` holds the library's first frame of each of the entry's
// ribbon properties' shapes); the playback names it by the manager's, from
// its property record's first frame.
static void convert_ribbon(fyr_animation_manager *manager, const fyr_ribbon_instance *source, const fyr_sprite_uid *uid,
                           f32 interpolation, const fyr_sprite_data_info *entry, const fyr_vector *library_frames,
                           fyr_ribbon_instance *out, u32 *property_index) {
    // Both records are handled as sixteen 32-bit words: all 64 bytes are copied and then words 5,
    // 7, 11 and 14 are replaced.
    const u32 *in = (const u32 *)source;
    u32 *word = (u32 *)out;
    memcpy(word, in, 64);
    // Word 5 indexes the ribbon segments and word 7 the ribbons. Both count from the record's own
    // start, so they move by where the entry's data begins in the shared tables; the invalid index
    // stays as it is.
    if (in[5] != FYR_INVALID_INDEX) word[5] = in[5] + entry->ribbon_segment_start_offset;
    if (in[7] != FYR_INVALID_INDEX) word[7] = in[7] + entry->ribbon_start_offset;
    const u32 property = slot_of(&manager->ribbon_slots, uid->emitter);
    u32 ramp = 0, frame = in[11] & kRibbonFrameMask;
    if (property < manager->ribbon_properties.count) {
        const fyr_ribbon_property *record = fyr__vector_at<fyr_ribbon_property>(&manager->ribbon_properties, property);
        ramp = record->color_ramp;
        // This wraps to a huge number when the property lies before the entry's first one, which
        // is why the condition below tests the order before it uses the value.
        const u32 known = property - entry->ribbon_property_start;
        if (property >= entry->ribbon_property_start && known < library_frames->count)
            frame = (record->first_frame + frame - *fyr__vector_at<u32>(library_frames, known)) & kRibbonFrameMask;
    }
    // The ramp position carries the row in its lowest byte and the layer in bits 16 to 23.
    const u32 row = ramp & 0xFFu, layer = (ramp >> 16) & 0xFFu;
    // Bits 24 to 31 hold the row, 16 to 23 the layer, 13 to 15 come unchanged from the recording
    // and 0 to 12 hold the frame. For example, a recorded frame 43 whose shape starts at 40 in the
    // library and at 10 in the manager becomes 13; with row 2, layer 1 and no kept bits the word
    // is 0x0201000D.
    word[11] = (row << 24) | (layer << 16) | (in[11] & 0xFFFFu & ~kRibbonFrameMask) | frame;
    f32 scaled = interpolation * 65535.0f;
    // Clamped like the sprite's factor but to 16 bits, so 0.5 is stored as 32767. With property 3
    // in the high half, word 14 becomes 0x00037FFF.
    u32 factor = !(scaled > 0.0f) ? 0 : scaled >= 65535.0f ? 65535u : (u32)scaled;
    word[14] = ((property & 0xFFFFu) << 16) | factor;
    *property_index = property;
}

// The manager's entry of a record: a copy of its compressed info with
// vectors of its own, its frame counts and timing (from the settings unless
// the caller passed the record), its flags and where its sprites start.
static fyr_sprite_data_info make_manager_entry(const fyr_animation_manager *manager,
                                               const fyr_effect_descriptor *effect, const fyr_sprite_data *data,
                                               const fyr_sprite_data_settings *settings, bool passed_record,
                                               bool animated) {
    fyr_sprite_data_info entry = data->compressed;
    // The struct copy above also brought the record's vector headers. They have to be reset before
    // the copies below, or the entry would write to and later free the record's storage. The
    // property counts stay empty here and are filled by add_entry_ribbons.
    fyr__vector_init(&entry.frames);
    fyr__vector_init(&entry.ribbon_frames);
    fyr__vector_init(&entry.ribbon_property_counts);
    fyr__vector_copy<fyr_sprite_data_frame>(&entry.frames, &data->compressed.frames);
    fyr__vector_copy<fyr_ribbon_data_frame>(&entry.ribbon_frames, &data->compressed.ribbon_frames);
    fyr__str_set(&entry.name, effect->name.data);
    entry.path_hash = effect->path_hash;
    // A record passed by the caller need not match the effect's settings, so its counts come from
    // the record itself, and its length and flags stay as copied from the compressed info.
    if (passed_record || !settings) {
        entry.frames_after_compression = data->compressed.frame_count;
        entry.real_frames = data->captured.frame_count;
    } else {
        entry.frames_after_compression = settings->frames_after_compression;
        entry.real_frames = settings->frames;
        entry.animation_length_in_time = settings->animation_length;
        entry.animation_flags = settings->flags;
    }
    entry.flags = animated ? 1u : 0u;
    // The entry's sprites will start at the present end of the table, so the entry has to be made
    // before they are appended.
    entry.start_offset = manager->sprites.count;
    return entry;
}

// The record's sprites, converted onto the end of the manager's table, and
// the entry's frames moved to where they landed.
static void add_entry_sprites(fyr_animation_manager *manager, const fyr_sprite_data *data,
                              fyr_sprite_data_info *entry) {
    const fyr_sprite_capture_arrays sprites = fyr__sprite_capture_arrays(&data->compressed_sprites);
    u32 sprite_count = data->compressed.total_sprites;
    // The stated total is held to the capacity of the arrays, so the loop below cannot read past
    // them.
    if (sprite_count > data->compressed_sprites.capacity) sprite_count = data->compressed_sprites.capacity;
    if (!sprites.instances) sprite_count = 0;
    // The room is reserved before the output pointer is taken, because growing the table may move
    // it. The count rises only after the conversion; if the reserve fails, the entry ends up with
    // no sprites.
    if (sprite_count && fyr__vector_reserve<fyr_sprite_instance>(&manager->sprites, manager->sprites.count + sprite_count)) {
        fyr_sprite_instance *out = fyr__vector_data<fyr_sprite_instance>(&manager->sprites) + manager->sprites.count;
        for (u32 s = 0; s < sprite_count; ++s)
            convert_sprite(manager, &sprites.instances[s], &sprites.uids[s], sprites.interpolation[s],
                           entry->start_offset, sprite_count, &out[s]);
        manager->sprites.count += sprite_count;
    } else {
        sprite_count = 0;
    }
    // Computed from the number really added rather than from the record's total, so the manager's
    // byte sum matches its table.
    entry->total_memory_for_sprites = sprite_count * (u32)sizeof(fyr_sprite_instance);
    for (u32 f = 0; f < entry->frames.count; ++f) {
        fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, f);
        // A frame has one start per layer, all counted from the record's first sprite. With an
        // entry that starts at 1000, an offset of 20 becomes 1020.
        for (u32 l = 0; l < 4; ++l) frame->index_offset[l] += entry->start_offset;
    }
    manager->buffer_info.total_sprite_bytes += entry->total_memory_for_sprites;
}

// The record's ribbon segments, appended to the manager's.
static void add_entry_ribbon_segments(fyr_animation_manager *manager, const fyr_sprite_data *data) {
    if (!data->ribbon_segment_data.count ||
        !fyr__vector_reserve<fyr_ribbon_segment>(&manager->ribbon_segment_data,
                                                 manager->ribbon_segment_data.count + data->ribbon_segment_data.count))
        return;
    // Segments are copied as they are. The ribbons that point to them are moved instead, by the
    // segment start that add_entry_ribbons noted before this append.
    memcpy(fyr__vector_data<fyr_ribbon_segment>(&manager->ribbon_segment_data) + manager->ribbon_segment_data.count,
           data->ribbon_segment_data.data, (u64)data->ribbon_segment_data.count * sizeof(fyr_ribbon_segment));
    manager->ribbon_segment_data.count += data->ribbon_segment_data.count;
}

// The record's ribbons, converted onto the end of the manager's table,
// counting per frame the ribbons of each of the entry's ribbon properties
// (`counts`, frames by properties). Returns how many it added.
static u32 convert_entry_ribbons(fyr_animation_manager *manager, const fyr_sprite_data *data,
                                 fyr_sprite_data_info *entry, const fyr_vector *library_frames, u32 *counts) {
    const u32 first_property = entry->ribbon_property_start, property_count = entry->ribbon_property_count;
    const fyr_ribbon_capture_arrays ribbons = fyr__ribbon_capture_arrays(&data->compressed_ribbons);
    u32 ribbon_count = data->compressed.total_ribbons;
    if (ribbon_count > data->compressed_ribbons.capacity) ribbon_count = data->compressed_ribbons.capacity;
    if (!ribbons.instances) ribbon_count = 0;
    if (!ribbon_count ||
        !fyr__vector_reserve<fyr_ribbon_instance>(&manager->ribbons, manager->ribbons.count + ribbon_count))
        return 0;
    fyr_ribbon_instance *out = fyr__vector_data<fyr_ribbon_instance>(&manager->ribbons) + manager->ribbons.count;
    for (u32 k = 0; k < entry->ribbon_frames.count; ++k) {
        // Read from the record and not from the entry, because the output pointer already stands
        // at the entry's first ribbon and needs offsets counted from the record's start.
        const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&data->compressed.ribbon_frames, k);
        // Going frame by frame gives the frame number that the counts need. The second bound stops
        // a frame whose range reaches past the ribbons available.
        for (u32 r = frame->index_offset; r < frame->index_offset + frame->ribbon_count && r < ribbon_count; ++r) {
            u32 property;
            convert_ribbon(manager, &ribbons.instances[r], &ribbons.uids[r], ribbons.interpolation[r], entry,
                           library_frames, &out[r], &property);
            // Leaves out ribbons whose emitter has no slot or whose property belongs to another
            // entry. The counts are rows of properties, one row per frame: with 3 properties, the
            // second one in frame 2 is element 3 * 2 + 1 = 7.
            if (property >= first_property && property - first_property < property_count)
                ++counts[property_count * k + (property - first_property)];
        }
    }
    manager->ribbons.count += ribbon_count;
    return ribbon_count;
}

// Each ribbon bucket grows by the most ribbons any one frame of the entry
// holds of each of its properties.
static void add_bucket_peaks(fyr_animation_manager *manager, const fyr_sprite_data_info *entry, const u32 *counts) {
    const u32 property_count = entry->ribbon_property_count, frame_count = entry->ribbon_frames.count;
    for (u32 j = 0; j < property_count; ++j) {
        // The peaks are taken per property and then summed, so the bucket's figure can exceed what
        // a single frame holds. Two properties of one bucket that peak at 4 in one frame and at 3
        // in another add 7.
        u32 most = 0;
        for (u32 k = 0; k < frame_count; ++k)
            if (counts[property_count * k + j] > most) most = counts[property_count * k + j];
        const fyr_ribbon_property *property =
            fyr__vector_at<fyr_ribbon_property>(&manager->ribbon_properties, entry->ribbon_property_start + j);
        if (property->bucket < manager->ribbon_buckets.count)
            fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, property->bucket)->most_instances +=
                most;
    }
}

// The record's ribbons and their segments onto the end of the manager's
// tables; the entry's ribbon properties start at `first_property`, and
// `library_frames` holds the library's first frame of each one's shape.
static void add_entry_ribbons(fyr_animation_manager *manager, const fyr_sprite_data *data, fyr_sprite_data_info *entry,
                              u32 first_property, const fyr_vector *library_frames) {
    // Both starts are noted before anything is appended, as they are the positions of the entry's
    // first ribbon and first segment and convert_ribbon adds them to the recorded indices.
    entry->ribbon_start_offset = manager->ribbons.count;
    entry->ribbon_segment_start_offset = manager->ribbon_segment_data.count;
    add_entry_ribbon_segments(manager, data);
    // Covers the records that add_emitters has just pushed for this effect, which works because
    // nothing else pushes ribbon properties between the two steps.
    const u32 property_count = manager->ribbon_properties.count - first_property;
    entry->ribbon_property_start = first_property;
    entry->ribbon_property_count = property_count;
    const u32 frame_count = entry->ribbon_frames.count;
    // The counts are built up by increments, so they have to start from zero.
    resize_zeroed<u32>(&entry->ribbon_property_counts, frame_count * property_count);
    u32 *counts = fyr__vector_data<u32>(&entry->ribbon_property_counts);
    const u32 ribbon_count = convert_entry_ribbons(manager, data, entry, library_frames, counts);
    entry->total_ribbons = ribbon_count;
    entry->total_memory_for_ribbons = ribbon_count * (u32)sizeof(fyr_ribbon_instance);
    // Has to follow the conversion, which fills the counts it reads.
    add_bucket_peaks(manager, entry, counts);
    // Only the entry's copies of the frames move. The record's own stay relative to its first
    // ribbon, so the same record can be added to another manager.
    for (u32 k = 0; k < frame_count; ++k)
        fyr__vector_at<fyr_ribbon_data_frame>(&entry->ribbon_frames, k)->index_offset += entry->ribbon_start_offset;
}

bool fyr_AddSpriteDataToAnimationManager(fyr_animation_manager *manager, fyr_effect_descriptor *effect,
                                         fyr_stage *stage, fyr_vec3 camera_position, fyr_sprite_data *record) {
    // Only a whole effect that belongs to a library is taken; a folder or a single emitter is
    // refused before the manager is touched.
    if (!is_manager(manager) || !fyr__is_descriptor(effect) || effect->type != FYR_DESCRIPTOR_EFFECT ||
        !effect->library)
        return false;
    fyr_effect_library *library = effect->library;
    const u64 path_hash = effect->path_hash;
    // Having no settings is allowed: the entry then takes its counts and timing from the record.
    fyr_sprite_data_settings *settings = effect->sprite_data_settings_index < library->sprite_data_settings.count
                                             ? fyr__get_sprite_data_settings(effect)
                                             : nullptr;

    // Record the effect when there is nothing to add yet.
    if (!record && !fyr_GetSpriteData(effect)) {
        // The recording wants a progress counter to report to. This one is local and is not read
        // here, as the call is finished when the recording returns.
        std::atomic<u32> progress{0};
        if (!fyr__record_sprite_data(stage, effect, settings, nullptr, manager->playback_rate, camera_position,
                                     &progress))
            return false;
    }
    // Looked up again because a recording made just above is found through the effect.
    fyr_sprite_data *data = record ? record : fyr_GetSpriteData(effect);
    if (!data) return false;

    // Register its emitters; any animated image makes the entry animated.
    const u32 first_property = manager->ribbon_properties.count;
    fyr_vector library_frames;
    fyr__vector_init(&library_frames);
    // Comes before the sprites and ribbons are converted, since both conversions look up the slots
    // that this assigns.
    const bool animated = add_emitters(manager, effect, &library_frames);
    fyr_sprite_data_info entry = make_manager_entry(manager, effect, data, settings, record != nullptr, animated);
    add_entry_sprites(manager, data, &entry);
    if (entry.ribbon_frames.count) add_entry_ribbons(manager, data, &entry, first_property, &library_frames);
    fyr__vector_free(&library_frames);

    // Insert, or replace an earlier entry of the same effect (freeing its vectors).
    if (fyr_sprite_data_info *old = fyr__storage_map_get<fyr_sprite_data_info>(&manager->effects, path_hash))
        free_info_vectors(old);
    // The map takes over the entry's vectors along with the struct, so they are not freed here.
    // When an earlier entry is replaced, its sprites and ribbons remain in the shared tables until
    // a reset; taking them out would shift the offsets of the other entries.
    fyr__storage_map_insert<fyr_sprite_data_info>(&manager->effects, path_hash, entry);
    return true;
}

// ---------------------------------------------------------------------------
// Instances

i32 fyr_AddAnimationInstance(fyr_animation_manager *manager, u64 path_hash, u32 start_frame) {
    if (!is_manager(manager)) return -1;
    fyr_vector *active = &manager->active[manager->buffer_index & 1];
    // The limit applies to playing instances, counted in the list that the next update will read.
    if (active->count >= manager->instance_capacity) return -1;
    const u32 effect_index = fyr__storage_map_get_index(&manager->effects, path_hash);
    if (effect_index == FYR_INVALID_INDEX) return -1;
    const fyr_sprite_data_info *entry = fyr__storage_map_at<fyr_sprite_data_info>(&manager->effects, effect_index);
    // Checked against both the stated frame count and the frames really held, because the frame is
    // read from the vector further down.
    if (start_frame >= entry->frame_count || start_frame >= entry->frames.count) return -1;

    u32 slot;
    // A slot from the free list is used before the table grows, so indices may be handed out
    // again.
    if (manager->free_instances.count) {
        slot = *fyr__vector_back<u32>(&manager->free_instances);
        --manager->free_instances.count;
    } else {
        fyr_animation_instance zero;
        memset(&zero, 0, sizeof(zero));
        if (!fyr__vector_push_back<fyr_animation_instance>(&manager->instances, zero)) return -1;
        slot = manager->instances.count - 1;
    }
    if (!fyr__vector_push_back<u32>(active, slot)) return -1;

    fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, slot);
    instance->one = 1.0f;
    // Real frames per compressed frame; 1 when the compressed count is 0, which avoids the
    // division.
    const f32 ratio = entry->frames_after_compression
                          ? (f32)entry->real_frames / (f32)entry->frames_after_compression
                          : 1.0f;
    const f32 rate = manager->playback_rate > 0.0f ? manager->playback_rate : FYR_ANIMATION_PLAYBACK_RATE;
    // Turns the start frame into milliseconds of the uncompressed animation. With 60 real frames
    // compressed to 30 at a rate of 60, each compressed frame lasts 2 * 16.67 ms, so start frame
    // 10 sets the clock to about 333 ms.
    instance->clock = ratio * (1000.0f / rate) * (f32)start_frame;
    instance->length = entry->animation_length_in_time;
    instance->zero = 0;
    instance->animation_flags = entry->animation_flags;
    instance->effect_index = effect_index;
    // A first value only: the next update replaces the offset and the sprite count with those of
    // the frame the clock points to.
    instance->sprite_offset = entry->start_offset;
    instance->sprite_count = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, start_frame)->total_sprites;
    instance->frame_count = entry->frame_count;
    return (i32)slot;
}

void fyr_SetAnimationInstancePosition(fyr_animation_manager *manager, i32 index, fyr_vec3 position) {
    // Testing for a negative index first lets the result of a failed fyr_AddAnimationInstance be
    // passed on without harm. The position reaches the frame's instance list with the next update.
    if (!is_manager(manager) || index < 0 || (u32)index >= manager->instances.count) return;
    fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, (u32)index);
    instance->position[0] = position.x;
    instance->position[1] = position.y;
    instance->position[2] = position.z;
}

u32 fyr__animation_current_frame(f32 clock, f32 length, u32 frame_count) {
    // Written as a negated comparison so that a length that is not a number also gives frame 0.
    if (frame_count == 0 || !(length > 0.0f)) return 0;
    const f64 position = (f64)clock / (f64)length * (f64)frame_count;
    // Not a number, negative or past the end: the frame index wraps to 0.
    if (!(position >= 0.0) || position >= (f64)frame_count) return 0;
    // The frame shown is the one after the clock's position, and the last one wraps to the first.
    // With 8 frames over 1000 ms, a clock of 250 gives position 2 and frame 3, while 900 gives
    // 7.2, whose next frame 8 wraps to 0.
    const u32 frame = (u32)position + 1;
    return frame < frame_count ? frame : 0;
}

void fyr_UpdateAnimationManager(fyr_animation_manager *manager) {
    if (!is_manager(manager)) return;
    // One active list is read while the other is rebuilt, so entries can drop out without being
    // moved around in the list being walked.
    const u32 b = manager->buffer_index & 1, o = b ^ 1;
    fyr__vector_clear(&manager->active[o]);
    fyr__vector_clear(&manager->frame_instances);
    fyr__vector_clear(&manager->sprite_offsets);
    fyr__vector_clear(&manager->ribbon_offsets);
    // Worked out afresh from the instances kept in this update, so it goes away once no playing
    // effect has animated images.
    manager->flags &= ~FYR_ANIMATION_MANAGER_ANIMATED_IMAGES;
    // Only this frame's ribbon numbers restart. The peaks in most_instances grow with added
    // effects and are left alone.
    for (u32 i = 0; i < manager->ribbon_buckets.count; ++i)
        fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, i)->instances = 0;

    u32 sprite_total = 0, ribbon_total = 0;
    const fyr_vector *active = &manager->active[b];
    for (u32 a = 0; a < active->count; ++a) {
        const u32 index = *fyr__vector_at<u32>(active, a);
        // Skipping here also skips the push to the other list, so an instance with an invalid
        // index or effect drops out of playback for good.
        if (index >= manager->instances.count) continue;
        fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, index);
        if (instance->effect_index >= fyr__storage_map_size(&manager->effects)) continue;
        const fyr_sprite_data_info *entry =
            fyr__storage_map_at<fyr_sprite_data_info>(&manager->effects, instance->effect_index);

        // The smaller of the two counts, so the chosen frame exists in the vector even when the
        // stated count is larger.
        u32 frame_count = entry->frame_count < entry->frames.count ? entry->frame_count : entry->frames.count;
        const u32 c = fyr__animation_current_frame(instance->clock, instance->length, frame_count);
        if (c < entry->frames.count) {
            const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, c);
            instance->sprite_count = frame->total_sprites;
            // The start of the first layer serves for the whole frame, paired with the sprite
            // total of the frame.
            instance->sprite_offset = frame->index_offset[0];
        } else {
            instance->sprite_count = 0;
        }
        if (c < entry->ribbon_frames.count) {
            const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&entry->ribbon_frames, c);
            instance->ribbon_count = frame->ribbon_count;
            instance->ribbon_offset = frame->index_offset;
        } else {
            instance->ribbon_count = 0;
            instance->ribbon_offset = 0;
        }
        for (u32 j = 0; j < entry->ribbon_property_count; ++j) {
            // Finds the count of property j in the row of frame c, the layout
            // convert_entry_ribbons wrote. It is computed in 64 bits so that a large product
            // cannot wrap to an index that passes the range test.
            const u64 at = (u64)j + (u64)entry->ribbon_property_count * c;
            const u32 property_index = entry->ribbon_property_start + j;
            if (at >= entry->ribbon_property_counts.count || property_index >= manager->ribbon_properties.count) continue;
            const u32 bucket = fyr__vector_at<fyr_ribbon_property>(&manager->ribbon_properties, property_index)->bucket;
            if (bucket >= manager->ribbon_buckets.count) continue;
            fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, bucket)->instances +=
                *fyr__vector_at<u32>(&entry->ribbon_property_counts, (u32)at);
        }
        fyr__vector_push_back<u32>(&manager->active[o], index);
        // A snapshot of the instance, taken after its offsets and counts were set for this frame;
        // later changes to the instance show with the next update.
        fyr__vector_push_back<fyr_animation_instance>(&manager->frame_instances, *instance);
        manager->flags |= entry->flags & FYR_ANIMATION_MANAGER_ANIMATED_IMAGES;
        sprite_total += instance->sprite_count;
        // Pushed after the addition, so each value is where the instance's sprites end and not
        // where they begin: instances of 10 and 5 sprites give 10 and 15. The ribbon offsets work
        // the same way.
        fyr__vector_push_back<u32>(&manager->sprite_offsets, sprite_total);
        ribbon_total += instance->ribbon_count;
        fyr__vector_push_back<u32>(&manager->ribbon_offsets, ribbon_total);
    }
    // Called once the lists are complete, because it reads their counts. It does not set the
    // totals, which follow here.
    fyr_UpdateAnimationManagerBufferInfo(manager);
    manager->buffer_info.total_sprites = sprite_total;
    manager->buffer_info.total_ribbons = ribbon_total;

    // Where each bucket's ribbons go in the ribbon geometry of this frame.
    u32 vertex_sum = 0, instance_sum = 0, index_sum = 0;
    for (u32 i = 0; i < manager->ribbon_buckets.count; ++i) {
        fyr_animation_ribbon_bucket *bucket = fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, i);
        const u32 a = bucket->instances, s = bucket->one, g = bucket->segment_count;
        // The sums so far are stored before this bucket's own share is added, so each bucket
        // starts where the one before it ends.
        bucket->vertex_offset = vertex_sum;
        bucket->instance_offset = instance_sum;
        bucket->index_offset = index_sum;
        instance_sum += a;
        // For 2 ribbons of 4 segments with s = 1 this adds (48 - 12) * 2 = 72 indices, and the
        // vertex sum below grows by 4 * 4 * 2 = 32.
        index_sum += (12 * g - 12) * a * s;
        vertex_sum += (2 * s + 2) * g * a;
    }
    // The flip comes last and makes the rebuilt list the current one, for the next update and for
    // instances added before it.
    manager->buffer_index = o;
}

// Brings the counts and byte sizes of the per-frame lists in line with their vectors. The sprite
// byte sum and the frame totals are kept up elsewhere and stay untouched.
void fyr_UpdateAnimationManagerBufferInfo(fyr_animation_manager *manager) {
    if (!is_manager(manager)) return;
    fyr_animation_buffer_info *info = &manager->buffer_info;
    info->offset_count = manager->sprite_offsets.count;
    info->instance_count = manager->frame_instances.count;
    info->offset_bytes = (u64)info->offset_count * sizeof(u32);
    info->instance_bytes = (u64)info->instance_count * sizeof(fyr_animation_instance);
    info->ribbon_offset_count = manager->ribbon_offsets.count;
    info->ribbon_offset_bytes = info->ribbon_offset_count * (u32)sizeof(u32);
}

// Returns a copy, all zero for a pointer that is not a manager. Its per-frame figures are those of
// the last update.
fyr_animation_buffer_info fyr_GetAnimationManagerBufferInfo(fyr_animation_manager *manager) {
    fyr_animation_buffer_info info;
    memset(&info, 0, sizeof(info));
    if (is_manager(manager)) info = manager->buffer_info;
    return info;
}

bool fyr_AnimationManagerHasSpriteData(fyr_animation_manager *manager) {
    // Looks at the ribbon table alone, so a manager that holds sprites but no ribbons answers
    // false.
    return is_manager(manager) && manager->ribbons.count > 0;
}

// ---------------------------------------------------------------------------
// Accessors (null or 0 for a pointer that is not a manager)

const void *fyr_GetSpriteDataInfoBuffer(fyr_animation_manager *manager) {
    // Points into the manager's own vector. Adding sprite data may move that storage, so the
    // pointer has to be fetched again afterwards; the same holds for the other buffers below.
    return is_manager(manager) ? manager->emitters.data : nullptr;
}
u32 fyr_GetSpriteDataInfoCount(fyr_animation_manager *manager) {
    return is_manager(manager) ? manager->emitters.count : 0;
}
u64 fyr_GetSpriteDataInfoSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->emitters.count * sizeof(fyr_animation_emitter) : 0;
}
u64 fyr_GetAnimationInstancesSize(fyr_animation_manager *manager) {
    // Measures the list built by the last update, so instances added since then are not yet
    // included.
    return is_manager(manager) ? (u64)manager->frame_instances.count * sizeof(fyr_animation_instance) : 0;
}
const void *fyr_GetSpriteDataBuffer(fyr_animation_manager *manager) {
    // Hands out the converted ribbon instances, and the size function below measures the same
    // table.
    return is_manager(manager) ? manager->ribbons.data : nullptr;
}
u64 fyr_GetSpriteDataSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->ribbons.count * sizeof(fyr_ribbon_instance) : 0;
}
const void *fyr_GetSpriteDataEmittersBuffer(fyr_animation_manager *manager) {
    // These are the ribbon property records; the particle emitters' records come from
    // fyr_GetSpriteDataInfoBuffer.
    return is_manager(manager) ? manager->ribbon_properties.data : nullptr;
}
u64 fyr_GetSpriteDataEmittersSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->ribbon_properties.count * sizeof(fyr_ribbon_property) : 0;
}
const void *fyr_GetSpriteDataFrameMetaBuffer(fyr_animation_manager *manager) {
    // Hands out the ribbon segments that word 5 of a converted ribbon points into.
    return is_manager(manager) ? manager->ribbon_segment_data.data : nullptr;
}
u64 fyr_GetSpriteDataFrameMetaSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->ribbon_segment_data.count * sizeof(fyr_ribbon_segment) : 0;
}
u64 fyr_GetAnimationOffsetsSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->sprite_offsets.count * sizeof(u32) : 0;
}
u64 fyr_GetAnimationRibbonOffsetsSize(fyr_animation_manager *manager) {
    return is_manager(manager) ? (u64)manager->ribbon_offsets.count * sizeof(u32) : 0;
}
u32 fyr_GetTotalAnimationRibbons(fyr_animation_manager *manager) {
    // Counts the ribbons of the frame chosen by the last update, summed over the playing
    // instances, and not the size of the ribbon table.
    return is_manager(manager) ? manager->buffer_info.total_ribbons : 0;
}
u32 fyr_GetTotalAnimationSprites(fyr_animation_manager *manager) {
    return is_manager(manager) ? manager->buffer_info.total_sprites : 0;
}
