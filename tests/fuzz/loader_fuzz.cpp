// Fuzz target of the library loader. Each input is loaded as a package
// image; an input that is no package is also loaded as the "data.txt" of a
// package that holds two small images, so that mutations reach the text
// reader directly. Whatever loads is saved and reloaded:
// - the text the writer gives always reads back without a malformed line;
// - a library that loaded cleanly is not changed by saving and reloading:
//   writing it, loading that text and writing again gives the same bytes;
// - any library's written text is a fixed point after one save.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "../sparkweave/library_text.h"

namespace {

char marker;

void shape_loader(const char *, fyr_image_record *record, const void *, u32 count, void *) {
    if (fyr__is_raw_pixel_image(record, count)) record->image = &marker;
}

void fill_frame(void *, fyr_shape_frame *frame, u32 index) { frame->layer = index; }

using fyr_test::entry_list;
using fyr_test::library_text;
using fyr_test::package_bytes;

// The two images a text input can name.
entry_list text_images() { return {{"a.png", std::string(16, '\x11')}, {"b.png", std::string(32, '\x22')}}; }

// The entries of the library's images as the source package holds them, so
// that a saved package carries the same images (as the editor's save does).
entry_list image_entries(fyr_effect_library *library, const char *image, size_t size) {
    entry_list entries;
    fyr_package *package = fyr__create_package("");
    fyr_stream source;
    memset(&source, 0, sizeof(source));
    source.data = (char *)image;
    source.size = source.capacity = size;
    if (fyr__load_package_from_memory(&source, package) == 0) {
        for (u32 i = 0; i < fyr__storage_map_size(&library->images); ++i) {
            const char *name = fyr__storage_map_at<fyr_image_record>(&library->images, i)->name.data;
            if (fyr_package_entry *entry = fyr__get_package_entry(package, name))
                entries.emplace_back(name, std::string(entry->data.data, entry->data.size));
        }
    }
    fyr_FreePackage(package);
    return entries;
}

fyr_effect_library *load(const std::string &image) {
    return fyr_LoadEffectLibraryFromMemory(image.data(), (u32)image.size(), shape_loader, fill_frame, nullptr);
}

bool clean(u32 status) { return (status & FYR_LOAD_STATUS_MALFORMED) == 0; }

[[noreturn]] void fail(const char *what, const std::string &a, const std::string &b) {
    fprintf(stderr, "%s\n--- before\n%s\n--- after\n%s\n", what, a.c_str(), b.c_str());
    abort();
}

// Saves the library and loads the text back: the written text is the
// library's whole content, so the reload must be clean and, for a library
// that loaded cleanly, write the very same text.
std::string save_and_reload(fyr_effect_library *library, bool loaded_cleanly, const entry_list &images) {
    const std::string first = library_text(library);
    fyr_effect_library *reloaded = load(package_bytes(first, images));
    const u32 status = fyr_GetLibraryLoadStatus(reloaded);
    const std::string second = library_text(reloaded);
    fyr_FreeLibrary(reloaded);
    if (!clean(status)) fail("the written text does not load cleanly:", first, std::to_string(status));
    if (loaded_cleanly && first != second) fail("saving and reloading changed the library:", first, second);
    return second;
}

void check_round_trip(fyr_effect_library *library, const entry_list &images) {
    const bool loaded_cleanly = clean(fyr_GetLibraryLoadStatus(library));
    const std::string second = save_and_reload(library, loaded_cleanly, images);
    if (loaded_cleanly) return;
    // A library that was mended while loading: its first save is clean, and
    // from there on nothing changes.
    fyr_effect_library *saved = load(package_bytes(second, images));
    save_and_reload(saved, true, images);
    fyr_FreeLibrary(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (fyr_InitialiseMemory(256ull << 20), true);
    (void)ready;
    if (size > (1u << 20)) return 0;
    fyr_effect_library *library =
        fyr_LoadEffectLibraryFromMemory(data, (u32)size, shape_loader, fill_frame, nullptr);
    const u32 status = fyr_GetLibraryLoadStatus(library);
    if ((status & ~(u32)(FYR_LOAD_STATUS_MALFORMED | FYR_LOAD_STATUS_NOTHING_READ | FYR_LOAD_STATUS_OLD_VERSION)) ==
        0)
        check_round_trip(library, image_entries(library, (const char *)data, size));
    fyr_FreeLibrary(library);
    if (status & 0x7C0u) {
        // Not a package: the bytes as the text of one.
        const entry_list images = text_images();
        fyr_effect_library *text = load(package_bytes(std::string((const char *)data, size), images));
        check_round_trip(text, images);
        fyr_FreeLibrary(text);
    }
    return 0;
}
