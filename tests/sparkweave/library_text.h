// Library texts and packages made in memory: package images built from a
// "data.txt" and other entries, a library's written text as a string, and the
// text of a generated library. Free of the test framework, so that the
// benchmarks and the loader's fuzz target use them too.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace fyr_test {

// Package entries: (name, bytes).
typedef std::vector<std::pair<std::string, std::string>> entry_list;

// The bytes of a package holding exactly the given entries, written with the
// given header version.
inline std::string package_of_entries(const entry_list &entries, u32 version = 3) {
    fyr_package *package = fyr__create_package("");
    package->header.version = version;
    for (const auto &[name, bytes] : entries) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name.c_str());
        fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size());
        fyr__add_package_entry(package, &entry);
    }
    fyr_stream *image = fyr__save_package_to_memory(package);
    std::string out = image ? std::string(image->data, image->size) : std::string();
    fyr__free_stream(image);
    fyr_FreePackage(package);
    return out;
}

// The bytes of a package holding "data.txt" and the given entries.
inline std::string package_bytes(const std::string &text, const entry_list &entries = {}, u32 version = 3) {
    entry_list all = {{"data.txt", text}};
    all.insert(all.end(), entries.begin(), entries.end());
    return package_of_entries(all, version);
}

// A stream's text without its terminating zero.
inline std::string stream_text(const fyr_stream *stream) {
    if (!stream->data || stream->size == 0) return std::string();
    u64 size = stream->size;
    while (size > 0 && stream->data[size - 1] == 0) --size;  // the terminator
    return std::string(stream->data, size);
}

// The library's whole text, as a save writes it.
inline std::string library_text(fyr_effect_library *library) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    fyr__write_library_text(library, &stream);
    std::string text = stream_text(&stream);
    fyr__stream_free(&stream);
    return text;
}

// The text of a library of `effects` effects, each holding `emitters`
// particle emitters with a path and then a ribbon emitter (with a path too
// when `ribbon_path` is set); every item named, nothing else set.
inline std::string generated_library_text(u32 effects, u32 emitters, bool ribbon_path) {
    std::string text;
    for (u32 e = 0; e < effects; ++e) {
        text += "16776960\nname=Effect " + std::to_string(e) + "\n";
        for (u32 m = 0; m < emitters; ++m)
            text += "16776962\nname=Emitter " + std::to_string(m) + "\npath_extrusion_type=1\n16776963\n";
        text += ribbon_path ? "16776985\nname=Ribbon\npath_extrusion_type=1\n16776986\n16776961\n"
                            : "16776985\nname=Ribbon\n16776986\n16776961\n";
    }
    return text + "16776972\n";
}

}  // namespace fyr_test
