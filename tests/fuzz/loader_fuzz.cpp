// Fuzz target of the library loader. Each input is loaded as a package
// image; an input that is no package is also loaded as the "data.txt" of a
// package that holds two small images, so that mutations reach the text
// reader directly. Whatever loads is written out and read back twice: the
// second and third texts must be the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sparkweave/sparkweave.h>

namespace {

char marker;

void shape_loader(const char *, fyr_image_record *record, const void *, u32 count, void *) {
    if (fyr__is_raw_pixel_image(record, count)) record->image = &marker;
}

void fill_frame(void *, fyr_shape_frame *frame, u32 index) { frame->layer = index; }

std::string package_image(const char *text, size_t size) {
    fyr_package *package = fyr__create_package("");
    auto add = [&](const char *name, const void *bytes, size_t n) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name);
        fyr__stream_copy_data(&entry.data, bytes, n);
        fyr__add_package_entry(package, &entry);
    };
    const std::string small(16, '\x11'), large(32, '\x22');
    add("data.txt", text, size);
    add("a.png", small.data(), small.size());
    add("b.png", large.data(), large.size());
    fyr_stream *image = fyr__save_package_to_memory(package);
    std::string out = image ? std::string(image->data, image->size) : std::string();
    fyr__free_stream(image);
    fyr_FreePackage(package);
    return out;
}

std::string text_of(fyr_effect_library *library) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    fyr__write_library_text(library, &stream);
    std::string text = stream.size ? std::string(stream.data, stream.size - 1) : std::string();
    fyr__stream_free(&stream);
    return text;
}

fyr_effect_library *load(const std::string &image) {
    return fyr_LoadEffectLibraryFromMemory(image.data(), (u32)image.size(), shape_loader, fill_frame, nullptr);
}

void round_trip(fyr_effect_library *library) {
    const std::string first = text_of(library);
    fyr_effect_library *second_library = load(package_image(first.data(), first.size()));
    const std::string second = text_of(second_library);
    fyr_FreeLibrary(second_library);
    fyr_effect_library *third_library = load(package_image(second.data(), second.size()));
    const std::string third = text_of(third_library);
    fyr_FreeLibrary(third_library);
    if (second != third) {
        fprintf(stderr, "written text changed on reloading:\n--- second\n%s\n--- third\n%s\n", second.c_str(),
                third.c_str());
        abort();
    }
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
        round_trip(library);
    fyr_FreeLibrary(library);
    if (status & 0x7C0u) {
        // Not a package: the bytes as the text of one.
        fyr_effect_library *text = load(package_image((const char *)data, size));
        round_trip(text);
        fyr_FreeLibrary(text);
    }
    return 0;
}
