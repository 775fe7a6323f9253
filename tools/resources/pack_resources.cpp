// Writes the editor's resources package.
//
//   fyr_pack_resources OUTPUT ENTRY=SOURCE...
//
// Each ENTRY=SOURCE adds one entry named ENTRY, in the order given. SOURCE is
// a file whose bytes are copied, or one of the generated entries
// "@preset_library" (the preset effect library) and "@window_layouts" (the
// named window arrangements). The package is written with the particle
// library's package writer, through a temporary file that replaces OUTPUT
// only when everything was written. An unreadable or empty source, a repeated
// entry name or a failed write stops with a message and exit code 1, leaving
// any earlier OUTPUT as it was.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/resources/resource_generators.h"

namespace {

int Fail(const char *what, const char *detail) {
    fprintf(stderr, "fyr_pack_resources: %s%s\n", what, detail);
    return 1;
}

// Reads a whole file into the stream; false when it cannot be read.
bool ReadFile(const char *path, fyr_stream *out) {
    FILE *file = fopen(path, "rbe");
    if (!file) return false;
    bool ok = fseeko(file, 0, SEEK_END) == 0;
    const off_t size = ok ? ftello(file) : -1;
    ok = size >= 0 && fseeko(file, 0, SEEK_SET) == 0 && fyr__stream_resize(out, (u64)size);
    if (ok && size > 0) ok = fread(out->data, 1, (size_t)size, file) == (size_t)size;
    fclose(file);
    return ok;
}

// The bytes of one source into the entry's stream; an error text or null.
const char *LoadSource(const char *source, fyr_stream *data) {
    fyr_stream *made = nullptr;
    if (strcmp(source, "@preset_library") == 0) {
        made = fyr_tools::MakePresetLibraryPackage();
        if (!made) return "cannot make the preset library";
    } else if (strcmp(source, "@window_layouts") == 0) {
        made = fyr_tools::MakeWindowLayoutsPackage();
        if (!made) return "cannot make the window layouts";
    } else if (!ReadFile(source, data)) {
        return "cannot read ";
    }
    if (made) {
        const bool copied = fyr__stream_copy_data(data, made->data, made->size);
        fyr__free_stream(made);
        if (!copied) return "out of memory for ";
    }
    return data->size == 0 ? "empty source " : nullptr;
}

int Pack(int argc, char **argv) {
    fyr_package *package = fyr__create_package(argv[1]);
    if (!package) return Fail("out of memory", "");
    for (int i = 2; i < argc; ++i) {
        const char *equals = strchr(argv[i], '=');
        if (!equals || equals == argv[i] || !equals[1]) {
            fyr_FreePackage(package);
            return Fail("expected ENTRY=SOURCE, got ", argv[i]);
        }
        const std::string name(argv[i], (size_t)(equals - argv[i]));
        if (name.size() >= sizeof(fyr_package_entry{}.name.data) || fyr__package_has_entry(package, name.c_str())) {
            fyr_FreePackage(package);
            return Fail("entry name too long or given twice: ", name.c_str());
        }
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name.c_str());
        if (const char *error = LoadSource(equals + 1, &entry.data)) {
            fyr__stream_free(&entry.data);
            fyr_FreePackage(package);
            return Fail(error, equals + 1);
        }
        fyr__add_package_entry(package, &entry);
    }
    const bool saved = fyr__save_package(package);
    fyr_FreePackage(package);
    return saved ? 0 : Fail("cannot write ", argv[1]);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fyr_pack_resources OUTPUT ENTRY=SOURCE...\n");
        return 2;
    }
    fyr_InitialiseLibrary(1, 64ull << 20);  // one requested worker: none started
    const int result = Pack(argc, argv);
    fyr_Shutdown();
    return result;
}
