// Reading a library text ("data.txt" of a library package) into a new
// effect library: context codes give the block structure, key lines set
// fields, graph node, graph attribute, path node and image lines fill the
// item on top of the stack.
#include "sparkweave/files/loader.h"

#include <xxhash.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/dictionary.h"
#include "sparkweave/model/graph_defaults.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/lifetimes.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/records.h"
#include "sparkweave/files/package.h"

namespace {

typedef fyr_effect_descriptor *descriptor_ptr;

// Pieces kept of one line; lines of the format need at most ten.
constexpr u32 kMaxPieces = 16;

struct Reader {
    fyr_effect_library *library;
    fyr_package *package;  // null when reading text alone
    fyr_shape_loader shape_loader;
    void *user_data;
    fyr_vector stack;      // items opened and not yet ended, innermost last
    u32 context;           // the last context code read
    u32 result;            // status bits
    u32 next_uid;          // the last uid handed out (items count from 1)
    u64 default_image_hash;
    bool have_default_image;
    u32 skip_depth;        // > 0 while a rejected block is being skipped
    u32 skip_context;      // the context before the skipped block, restored after it
    u64 accepted_lines;    // lines that were used
    fyr_graph_line_cache graph_cache;
    fyr_text_view pieces[kMaxPieces];  // views into the line being read
    char *stripped;        // a line holding zero characters, without them
    u32 stripped_room;
};

descriptor_ptr top_item(const Reader &r) {
    return r.stack.count ? fyr__vector_data<descriptor_ptr>(&r.stack)[r.stack.count - 1] : nullptr;
}

descriptor_ptr pop_item(Reader &r) {
    descriptor_ptr d = top_item(r);
    if (r.stack.count) --r.stack.count;
    return d;
}

bool is_opening_code(u32 code) {
    return code == FYR_CODE_EFFECT_BEGIN || code == FYR_CODE_EMITTER_BEGIN || code == FYR_CODE_FOLDER_BEGIN ||
           code == FYR_CODE_RIBBON_BEGIN;
}

bool is_closing_code(u32 code) {
    return code == FYR_CODE_EFFECT_END || code == FYR_CODE_EMITTER_END || code == FYR_CODE_FOLDER_END ||
           code == FYR_CODE_RIBBON_END;
}

// Starts skipping a block that cannot be read where it stands: the block
// leaves no trace, the context included.
void reject_block(Reader &r, u32 context_before) {
    r.result |= FYR_LOAD_STATUS_MALFORMED;
    r.skip_depth = 1;
    r.skip_context = context_before;
}

// Frees a descriptor that never made it into the library.
void drop_item(descriptor_ptr d) { fyr__free_effect_descriptor(d); }

descriptor_ptr create_effect(Reader &r) {
    fyr_effect_library *library = r.library;
    descriptor_ptr d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    if (!d) return nullptr;
    d->library = library;
    d->gpu_data_index = FYR_INVALID_INDEX;
    // Every effect, sub-effects and effects in folders included, reads into
    // sets of its own.
    d->graph_set_index = fyr__allocate_graph_set(library, FYR_GRAPH_SET_EFFECT);
    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    if (d->graph_set_index == FYR_INVALID_INDEX || d->transform_graph_set_index == FYR_INVALID_INDEX) {
        drop_item(d);
        return nullptr;
    }
    fyr__reset_effect_graphs(d, false);
    fyr__reset_transform_graphs(d, false);
    fyr__add_animation_settings(library, d);
    fyr__add_sprite_data_settings(library, d);
    fyr__add_preview_camera_settings(library, d);
    return d;
}

descriptor_ptr create_emitter(Reader &r, bool ribbon) {
    fyr_effect_library *library = r.library;
    descriptor_ptr d = fyr_CreateEffectDescriptor(ribbon ? FYR_DESCRIPTOR_RIBBON_EMITTER : FYR_DESCRIPTOR_PARTICLE_EMITTER);
    if (!d) return nullptr;
    d->emitter_path_index = FYR_INVALID_INDEX;
    d->option_flags = 0;
    d->property_flags = 0;
    d->effect_flags = 0;
    d->ribbon_flags = 0;
    d->library = library;
    if (ribbon) {
        d->settings_index = fyr__allocate_emitter_attributes(library);
        d->gpu_data_index = FYR_INVALID_INDEX;
    } else {
        d->settings_index = fyr__allocate_effect_attributes(library);
        d->gpu_data_index = fyr__allocate_emitter_gpu_data(library);
    }
    d->properties_index = fyr__allocate_emitter_properties(library);
    d->graph_set_index =
        fyr__allocate_graph_set(library, ribbon ? FYR_GRAPH_SET_RIBBON_EMITTER : FYR_GRAPH_SET_PARTICLE_EMITTER);
    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    if (d->graph_set_index == FYR_INVALID_INDEX || d->transform_graph_set_index == FYR_INVALID_INDEX ||
        d->settings_index == FYR_INVALID_INDEX || d->properties_index == FYR_INVALID_INDEX ||
        (!ribbon && d->gpu_data_index == FYR_INVALID_INDEX)) {
        drop_item(d);
        return nullptr;
    }
    if (ribbon)
        fyr__reset_ribbon_emitter_graphs(d, false);
    else
        fyr__reset_emitter_graphs(d, false);
    fyr__reset_transform_graphs(d, false);
    return d;
}

// Opens an item for an opening code, when the item on top may hold it.
void open_item(Reader &r, u32 code, u32 context_before) {
    descriptor_ptr top = top_item(r);
    bool valid = false;
    switch (code) {
    case FYR_CODE_FOLDER_BEGIN:
        valid = !top || top->type == FYR_DESCRIPTOR_FOLDER;
        break;
    case FYR_CODE_EFFECT_BEGIN:
        // Top level, in a folder, or a sub-effect of a particle emitter.
        valid = !top || top->type == FYR_DESCRIPTOR_FOLDER || top->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
        break;
    default:
        valid = top && top->type == FYR_DESCRIPTOR_EFFECT;
        break;
    }
    if (!valid || r.stack.count >= FYR_MAX_LOAD_DEPTH) {
        reject_block(r, context_before);
        return;
    }
    descriptor_ptr d = nullptr;
    if (code == FYR_CODE_FOLDER_BEGIN) {
        d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_FOLDER);
        if (d) {
            d->library = r.library;
            d->gpu_data_index = FYR_INVALID_INDEX;
        }
    } else if (code == FYR_CODE_EFFECT_BEGIN) {
        d = create_effect(r);
    } else {
        d = create_emitter(r, code == FYR_CODE_RIBBON_BEGIN);
    }
    if (!d) {
        reject_block(r, context_before);
        return;
    }
    d->uid = ++r.next_uid;
    fyr__push_descriptor(&r.stack, d);
    ++r.accepted_lines;
}

void attach_child(descriptor_ptr parent, descriptor_ptr child) {
    child->parent = parent;
    fyr__push_descriptor(&parent->children, child);
}

// Ends the item on top for a closing code; a code that does not match the
// item on top is malformed and ends nothing (false).
bool close_item(Reader &r, u32 code) {
    descriptor_ptr top = top_item(r);
    u32 expected = 0;
    switch (code) {
    case FYR_CODE_EFFECT_END:
        expected = FYR_DESCRIPTOR_EFFECT;
        break;
    case FYR_CODE_EMITTER_END:
        expected = FYR_DESCRIPTOR_PARTICLE_EMITTER;
        break;
    case FYR_CODE_RIBBON_END:
        expected = FYR_DESCRIPTOR_RIBBON_EMITTER;
        break;
    default:
        expected = FYR_DESCRIPTOR_FOLDER;
        break;
    }
    if (!top || top->type != expected) {
        // Ends nothing and leaves the context as it was.
        r.result |= FYR_LOAD_STATUS_MALFORMED;
        return false;
    }
    ++r.accepted_lines;
    pop_item(r);
    descriptor_ptr parent = top_item(r);
    // An item that came without a name line is named as a new item of its
    // kind would be, so that the writer never writes an empty name.
    fyr__name_unnamed_item(top, parent ? &parent->children : &r.library->effects);

    if (expected == FYR_DESCRIPTOR_PARTICLE_EMITTER || expected == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        fyr__finish_loaded_graphs(top);
        fyr__fill_empty_graphs(top);
        top->max_life = fyr__get_emitter_max_life(top);
        top->option_flags |= FYR_OPTION_ENABLED;
        if (expected == FYR_DESCRIPTOR_RIBBON_EMITTER) fyr__apply_ribbon_segment_count(top);
        attach_child(parent, top);  // an emitter only opens inside an effect
        return true;
    }
    if (expected == FYR_DESCRIPTOR_EFFECT) {
        fyr__reindex_children(top);
        fyr__finish_loaded_graphs(top);
        fyr__fill_empty_graphs(top);
    }
    if (parent)
        attach_child(parent, top);
    else
        fyr__push_descriptor(&r.library->effects, top);
    return true;
}

void read_code(Reader &r, u32 code) {
    if (r.skip_depth) {
        if (is_opening_code(code))
            ++r.skip_depth;
        else if (is_closing_code(code) && --r.skip_depth == 0)
            r.context = r.skip_context;
        return;
    }
    const u32 context_before = r.context;
    if (is_opening_code(code)) {
        r.context = code;
        open_item(r, code, context_before);
    } else if (is_closing_code(code)) {
        if (close_item(r, code)) r.context = code;
    } else {
        r.context = code;
        ++r.accepted_lines;
    }
}

bool in_property_context(u32 context) {
    const u32 bit = context - 0xFFFF00u;
    return context >= 0xFFFF00u && bit < 32 && ((FYR_PROPERTY_CONTEXT_MASK >> bit) & 1u);
}

u32 read_path_node(Reader &r, descriptor_ptr item, u32 count) {
    if (!item || count < 3) return FYR_LOAD_STATUS_MALFORMED;
    fyr_emitter_path *path = fyr__get_emitter_path(item);
    if (!path || !fyr__is_emitter(item)) return FYR_LOAD_STATUS_MALFORMED;
    if (path->nodes.count >= FYR_MAX_PATH_NODES) return FYR_LOAD_STATUS_MALFORMED;
    fyr_path_node node = {fyr__view_to_f32(r.pieces[0]), fyr__view_to_f32(r.pieces[1]),
                          fyr__view_to_f32(r.pieces[2])};
    if (!std::isfinite(node.x) || !std::isfinite(node.y) || !std::isfinite(node.z)) return FYR_LOAD_STATUS_MALFORMED;
    fyr__vector_push_back<fyr_path_node>(&path->nodes, node);
    return 0;
}

u32 read_image(Reader &r, u32 count) {
    if (count < 5) return FYR_LOAD_STATUS_MALFORMED;
    fyr_image_record record;
    memset(&record, 0, sizeof(record));
    char text[256];
    fyr__str_set(&record.name, fyr__view_text(r.pieces[0], text));
    record.image_index = (u32)atol(fyr__view_text(r.pieces[1], text));
    const long frames = atol(fyr__view_text(r.pieces[2], text));
    const long width = atol(fyr__view_text(r.pieces[3], text));
    const long height = atol(fyr__view_text(r.pieces[4], text));
    if (frames < 1 || frames > (long)FYR_MAX_IMAGE_FRAMES || width < 1 || width > (long)FYR_MAX_IMAGE_SIZE ||
        height < 1 || height > (long)FYR_MAX_IMAGE_SIZE)
        return FYR_LOAD_STATUS_MALFORMED;
    record.frame_count = (f32)frames;
    record.width = (f32)width;
    record.height = (f32)height;
    if (count > 5) {
        const unsigned long alpha = (unsigned long)atol(fyr__view_text(r.pieces[5], text));
        record.alpha_map = alpha > 1 ? 0 : (u32)alpha;
    }
    if (count > 6) record.image_hash = strtoull(fyr__view_text(r.pieces[6], text), nullptr, 10);

    fyr_package_entry *entry = r.package ? fyr__get_package_entry(r.package, record.name.data) : nullptr;
    if (!entry) return 0;
    const u64 size = entry->data.size;
    record.image_hash = XXH64(entry->data.data, (size_t)size, 0);
    // The same bytes named twice: the image is there already, and a second
    // decode would only replace (and lose) the caller's first image object.
    if (fyr__library_has_image(r.library, record.image_hash)) return 0;
    if (r.shape_loader && size > 0 && size <= 0xFFFFFFFFull)
        r.shape_loader(record.name.data, &record, entry->data.data, (u32)size, r.user_data);
    if (record.image && fyr__add_library_image(r.library, &record) && !r.have_default_image) {
        r.default_image_hash = record.image_hash;
        r.have_default_image = true;
    }
    return 0;
}

// Points `line` at a copy of the line without its zero characters (which
// the splitter drops); false when there is no room for the copy.
bool strip_line(Reader &r, const char **line, u32 *length) {
    if (r.stripped_room < *length) {
        char *room = (char *)fyr__allocate(*length);
        if (!room) return false;
        if (r.stripped) fyr_FreeMemory(fyr__get_allocator(), r.stripped);
        r.stripped = room;
        r.stripped_room = *length;
    }
    *length = fyr__strip_zero_characters(*line, *length, r.stripped);
    *line = r.stripped;
    return true;
}

// One line that is not a code.
void read_line(Reader &r, const char *line, u32 length) {
    if (memchr(line, 0, length) && !strip_line(r, &line, &length)) {
        r.result |= FYR_LOAD_STATUS_MALFORMED;
        return;
    }
    const u32 context = r.context;
    const bool property = in_property_context(context);
    u32 count;
    if (property || (context != FYR_CODE_GRAPH_NODES_BEGIN && context != FYR_CODE_IMAGES_BEGIN &&
                     context != FYR_CODE_GRAPH_ATTRIBUTES_BEGIN && context != FYR_CODE_PATH_NODES_BEGIN)) {
        count = fyr__split_text_views(line, length, '=', r.pieces, kMaxPieces);
        if (count != 2) count = fyr__split_text_views(line, length, ',', r.pieces, kMaxPieces);
    } else {
        // Lines of these blocks are comma-separated; a name holding "=" stays whole.
        count = fyr__split_text_views(line, length, ',', r.pieces, kMaxPieces);
    }
    if (count < 2) {
        r.result |= FYR_LOAD_STATUS_MALFORMED;
        return;
    }
    if (count > kMaxPieces) count = kMaxPieces;

    descriptor_ptr top = top_item(r);
    u32 status = 0;
    if (property) {
        status = top ? fyr__assign_property_view(top, r.pieces[0], r.pieces[1]) : FYR_LOAD_STATUS_MALFORMED;
    } else if (context == FYR_CODE_GRAPH_NODES_BEGIN) {
        status = top ? fyr__read_graph_node_views(top, r.pieces, count, true, &r.graph_cache) : FYR_LOAD_STATUS_MALFORMED;
    } else if (context == FYR_CODE_GRAPH_ATTRIBUTES_BEGIN) {
        status = top ? fyr__assign_graph_property_views(top, r.pieces, count, &r.graph_cache) : FYR_LOAD_STATUS_MALFORMED;
    } else if (context == FYR_CODE_PATH_NODES_BEGIN) {
        status = read_path_node(r, top, count);
    } else if (context == FYR_CODE_IMAGES_BEGIN) {
        status = read_image(r, count);
    } else {
        return;  // no context takes it: ignored
    }
    r.result |= status;
    if (!status) ++r.accepted_lines;
}

// Decimal digits only (and at least one): a context code.
bool parse_code(const char *line, u32 length, u32 *code) {
    if (length == 0) return false;
    u64 value = 0;
    for (u32 i = 0; i < length; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return false;
        if (value <= 0xFFFFFFFFull) value = value * 10 + (u64)(c - '0');
    }
    *code = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)value;
    return true;
}

void read_text(Reader &r, const char *text, u64 length) {
    while (length > 0 && text[length - 1] == 0) --length;  // a terminating zero is not text
    u64 position = 0;
    while (position < length) {
        const char *start = text + position;
        const char *feed = (const char *)memchr(start, '\n', (size_t)(length - position));
        u64 line_length = feed ? (u64)(feed - start) : length - position;
        position += line_length + (feed ? 1 : 0);
        // One carriage return before the line feed belongs to the line break.
        if (line_length > 0 && start[line_length - 1] == '\r') --line_length;
        const u32 chars = line_length > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)line_length;

        u32 code;
        if (parse_code(start, chars, &code)) {
            if (code == FYR_CODE_END_OF_DATA) {
                // The end of the data, even inside a block being skipped.
                r.context = code;
                ++r.accepted_lines;
                break;
            }
            read_code(r, code);
            continue;
        }
        if (r.skip_depth) continue;
        read_line(r, start, chars);
    }
}

void prepare_globals() {
    fyr_global_store *store = fyr__get_global_store();
    if (store) {
        if (!store->property_dictionary.filled) fyr__init_property_dictionary(&store->property_dictionary);
        if (fyr__storage_map_size(&store->graph_name_map) == 0) fyr__init_graph_names();
    }
    if (!fyr__icospheres_built()) fyr__make_icospheres();
}

// The steps after the last line, and the status.
u32 finish_library(Reader &r, fyr_shape_frame_callback shape_data_callback) {
    fyr_effect_library *library = r.library;
    // Items still open at the end of the data are not attached.
    while (r.stack.count) drop_item(pop_item(r));
    fyr__vector_free(&r.stack);

    fyr__compile_library_graphs(library);
    fyr__reindex_library(library);
    if (r.have_default_image) fyr__link_emitter_images(library, r.default_image_hash);
    fyr__rebuild_library_index(library);
    for (u32 i = 0; i < library->emitter_paths.count; ++i)
        fyr__rebuild_path_nodes(fyr__get_library_emitter_path(library, i));
    fyr__update_library_emitter_flags(library);
    library->shape_callback = shape_data_callback;
    if (shape_data_callback && library->gpu_shapes) {
        fyr_ClearGpuShapes(library->gpu_shapes);
        if (fyr__storage_map_size(&library->images))
            fyr__build_gpu_shapes(&library->images, library->gpu_shapes, shape_data_callback);
    }
    fyr__rebuild_graph_lookup_data();
    library->next_uid = (i32)r.next_uid;

    // A text of which not one line could be used is no library at all.
    if (r.accepted_lines == 0) r.result |= FYR_LOAD_STATUS_MALFORMED | FYR_LOAD_STATUS_NOTHING_READ;
    return r.result;
}

u32 load_text(fyr_effect_library *library, fyr_package *package, const char *text, u64 length,
              fyr_shape_loader shape_loader, fyr_shape_frame_callback shape_data_callback, void *user_data) {
    Reader *r = (Reader *)fyr__allocate(sizeof(Reader));
    if (!r) return FYR_LOAD_STATUS_MALFORMED | FYR_LOAD_STATUS_NOTHING_READ;
    memset((void *)r, 0, sizeof(*r));
    r->library = library;
    r->package = package;
    r->shape_loader = shape_loader;
    r->user_data = user_data;
    fyr__vector_init_untyped(&r->stack, sizeof(descriptor_ptr), 0);
    read_text(*r, text, length);
    u32 result = finish_library(*r, shape_data_callback);
    if (r->stripped) fyr_FreeMemory(fyr__get_allocator(), r->stripped);
    fyr_FreeMemory(fyr__get_allocator(), r);
    return result;
}

}  // namespace

u32 fyr__load_library_text(fyr_package *package, fyr_effect_library *library, fyr_shape_loader shape_loader,
                           fyr_shape_frame_callback shape_data_callback, void *user_data) {
    prepare_globals();
    fyr_package_entry *data = fyr__get_package_entry(package, "data.txt");
    if (!data) return FYR_LOAD_STATUS_NO_DATA_FILE;
    // The entry's bytes stay put while images are fetched: fetching copies
    // bytes into other entries' streams, never into this one's.
    fyr_stream text = data->data;
    u32 result = load_text(library, package, text.data, text.size, shape_loader, shape_data_callback, user_data);
    if (package->header.version < 3) result |= FYR_LOAD_STATUS_OLD_VERSION;
    return result;
}

u32 fyr__load_library_text_from_memory(const char *text, u64 length, fyr_effect_library *library,
                                       fyr_shape_frame_callback shape_data_callback) {
    prepare_globals();
    return load_text(library, nullptr, text, length, nullptr, shape_data_callback, nullptr);
}

// A new library loaded from a package read from the file at `path` or, when
// `source` is given, from the bytes it names. A package that cannot be read
// leaves the library empty, with the package's error as its status.
static fyr_effect_library *fyr__load_library(const char *path, fyr_stream *source, fyr_shape_loader shape_loader,
                                             fyr_shape_frame_callback shape_data_callback, void *user_data) {
    fyr_effect_library *library = fyr_CreateLibrary();
    if (!library) return nullptr;
    fyr_package *package = fyr__create_package("");
    if (!package) {
        library->load_status = fyr_package_error_nothing_read;
        return library;
    }
    u32 status = fyr_package_error_nothing_read;
    if (source)
        status = fyr__load_package_from_memory(source, package);
    else if (path)
        status = fyr__load_package(path, package);
    if (status == 0) status = fyr__load_library_text(package, library, shape_loader, shape_data_callback, user_data);
    library->load_status = status;
    fyr_FreePackage(package);
    return library;
}

fyr_effect_library *fyr_LoadEffectLibrary(const char *path, fyr_shape_loader shape_loader,
                                          fyr_shape_frame_callback shape_data_callback, void *user_data) {
    return fyr__load_library(path, nullptr, shape_loader, shape_data_callback, user_data);
}

fyr_effect_library *fyr_LoadEffectLibraryFromMemory(const void *image, u32 length, fyr_shape_loader shape_loader,
                                                    fyr_shape_frame_callback shape_data_callback, void *user_data) {
    // The package copies the bytes; this stream only names them.
    fyr_stream source;
    memset(&source, 0, sizeof(source));
    source.data = (char *)image;
    source.size = image ? length : 0;
    source.capacity = source.size;
    return fyr__load_library(nullptr, &source, shape_loader, shape_data_callback, user_data);
}

bool fyr__is_raw_pixel_image(const fyr_image_record *record, u64 byte_count) {
    if (!record) return false;
    const f32 width = record->width;
    const f32 height = record->height;
    if (!(width >= 1.0f && width <= (f32)FYR_MAX_IMAGE_SIZE && height >= 1.0f && height <= (f32)FYR_MAX_IMAGE_SIZE))
        return false;
    if (width != std::floor(width) || height != std::floor(height)) return false;
    return byte_count == (u64)width * (u64)height * 4ull;
}
