// Building the entries of a library package and checking the package before
// its file is written.
#include "editor/files/library_package.h"

#include <cstring>

#include "editor/library/effect_records.h"
#include "editor/platform/disk_space.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// False when memory ran out.
bool WriteCode(fyr_stream *text, u32 code) { return fyr__stream_appendf(text, "%i", (i32)code) != nullptr; }

// The image line of a shape, in the library text's form.
void WriteShapeLine(const ShapeRecord *shape, fyr_stream *text) {
    fyr_image_record line;
    // Zeroed first, so the record's members not set below, its image pointer among them, are zero
    // when the line is written.
    memset(&line, 0, sizeof(line));
    line.name = shape->name;
    line.frame_count = (f32)shape->frame_count;
    line.width = shape->frame_width;
    line.height = shape->frame_height;
    line.alpha_map = (u32)shape->alpha_map;
    line.image_hash = shape->key;
    fyr__write_image_line(&line, text);
}

}  // namespace

// Without an open library nothing can use the default shape, so it is left out.
bool IsShapeSaved(Editor *editor, const ShapeRecord *shape) {
    if (shape->key != editor->default_shape_key) return true;
    return editor->library && fyr__is_image_in_use(editor->library, shape->key);
}

bool AddLibraryTextEntry(Editor *editor, fyr_package *package, fyr_vector *items, fyr_storage_map *shapes) {
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    // Both image codes are written even when no shape is saved, so the section is then present but
    // empty.
    WriteCode(&text, FYR_CODE_IMAGES_BEGIN);
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        const ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (IsShapeSaved(editor, shape)) WriteShapeLine(shape, &text);
    }
    WriteCode(&text, FYR_CODE_IMAGES_END);
    for (u32 i = 0; i < items->count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(items, i);
        if (!fyr__is_hidden(item)) WriteEffectText(item, editor->library, &text);
    }
    // The end code is the last line; a text without it was cut short.
    const bool complete = WriteCode(&text, FYR_CODE_END_OF_DATA);
    // The entry holds the text without its terminating zero.
    const bool added = complete && fyr__add_package_entry_bytes(package, "data.txt", text.data, text.size - 1);
    // The text belongs to this function and is freed whether or not the entry was added.
    fyr__stream_free(&text);
    return added;
}

// Goes through the map with the same IsShapeSaved test as AddLibraryTextEntry. Keep the two alike:
// an image line needs the entry that holds its bytes. A failure leaves the earlier entries in the
// package, which BuildLibraryPackage then frees.
bool AddShapeEntries(Editor *editor, fyr_package *package, fyr_storage_map *shapes) {
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        const ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (IsShapeSaved(editor, shape) &&
            !fyr__add_package_entry_bytes(package, shape->name.data, shape->data.data, shape->data.size))
            return false;
    }
    return true;
}

bool WriteAuthorNotes(fyr_effect_descriptor *item, Editor *editor, fyr_package *package) {
    // An item that has no record has no notes either.
    if (const EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item))) {
        // Notes of length zero get no entry, and the walk still goes on to the children.
        if (const u64 length = AuthorNotesLength(record)) {
            fyr_str512 name;
            // The hash is printed in decimal: a path_hash of 42 gives "notes_42.md".
            fyr__str_setf(&name, "notes_%llu.md", (unsigned long long)item->path_hash);
            if (!fyr__add_package_entry_bytes(package, name.data, record->notes.data, length)) return false;
        }
    }
    // A failure at any depth is passed up through each level and ends the walk.
    for (u32 i = 0; i < item->children.count; ++i)
        if (!WriteAuthorNotes(fyr__descriptor_at(&item->children, i), editor, package)) return false;
    return true;
}

// The caller owns the returned package. `built` carries the first failure forward, so the later
// steps add nothing.
fyr_package *BuildLibraryPackage(Editor *editor, const char *path, fyr_vector *items, fyr_storage_map *shapes,
                                 PackageContents contents) {
    fyr_package *package = fyr__create_package(path);
    bool built = package && AddLibraryTextEntry(editor, package, items, shapes);
    if (built && contents == PackageContents::kSave) {
        for (u32 i = 0; i < items->count && built; ++i)
            built = WriteAuthorNotes(fyr__descriptor_at(items, i), editor, package);
        // The entry is the struct's raw bytes, so changing the layout of fyr_library_stats changes
        // what the file holds.
        fyr_library_stats stats;
        fyr__get_library_stats(&stats, editor->library);
        built = built && fyr__add_package_entry_bytes(package, "stats.struct", &stats, sizeof(stats));
    }
    built = built && AddShapeEntries(editor, package, shapes);
    if (built) return package;
    // The package is null here if creating it failed.
    fyr_FreePackage(package);
    return nullptr;
}

PackageCheck CheckPackage(fyr_package *package) {
    PackageCheck check = {};
    // This size stands if the image can't be laid out below. SaveRecoveryPackage compares space
    // before it looks at reads_back, so 1000 free bytes against a size of 5000 still reports a
    // lack of space.
    check.image_size = fyr__package_image_size(package);
    if (fyr_stream *image = fyr__save_package_to_memory(package)) {
        check.image_size = image->size;
        // Loading into a second package leaves the one about to be written as it is.
        fyr_package *copy = fyr__create_package("");
        check.reads_back = copy && fyr__load_package_from_memory(image, copy) == fyr_package_load_ok;
        fyr_FreePackage(copy);
        fyr__free_stream(image);
    }
    // The package must have its final path by now: WriteLibraryPackage sets it just before this
    // check, as a save's package is built with an empty one.
    const char *path = package->file_name.data ? package->file_name.data : "";
    // free_bytes counts only while space_known is true. A save stops when the space is unknown; a
    // recovery copy goes on.
    check.space_known = GetFreeDiskSpace(path, &check.free_bytes);
    return check;
}

}  // namespace fyr_editor
