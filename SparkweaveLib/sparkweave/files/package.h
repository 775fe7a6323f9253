// Packages: one file (or one block of memory) holding any number of named
// byte blobs. A 64-byte header ("FYR!") is followed by the entries' bytes back
// to back and an inventory ("INV!") of names, sizes and offsets.
//
// Loading reads the header and the inventory only; an entry's bytes are
// fetched the first time it is asked for (again from the file for a package
// loaded from a file, from the image for a package loaded from memory).
// Writing lays out a package that was created empty and filled with entries.
#pragma once

#include <cstdio>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"

#define FYR_PACKAGE_MAGIC 0x21525946u            // "FYR!" read as a little-endian u32
#define FYR_PACKAGE_INVENTORY_MAGIC 0x21564E49u  // "INV!"
#define FYR_PACKAGE_VERSION 3u
#define FYR_PACKAGE_HEADER_SIZE 64u
// Package flag bit 0: loaded from memory (entry bytes are copied out of the image).
#define FYR_PACKAGE_FLAG_FROM_MEMORY 1u

// Load errors: single bits, so that a caller can turn each set bit into a line
// of message text.
enum fyr_package_load_error : u32 {
    fyr_package_load_ok = 0,
    fyr_package_error_no_data_file = 2,       // fyr_ValidateEffectPackage only: no readable "data.txt"
    fyr_package_error_nothing_read = 64,      // missing, empty or unreadable file, or an empty image
    fyr_package_error_too_small = 128,        // fewer than 64 bytes
    fyr_package_error_bad_magic = 256,        // the first four bytes are not "FYR!"
    fyr_package_error_bad_inventory_offset = 512,  // the inventory offset lies beyond the end
    // The inventory magic is not "INV!", or the inventory is damaged: a field
    // that cannot be read, a name longer than 512 bytes or not terminated, an
    // entry whose bytes pass the end, or more entries than the rest can hold.
    fyr_package_error_bad_inventory = 1024,
};

// The first 64 bytes of every package, little-endian.
struct fyr_package_header {
    u32 magic;             // "FYR!"
    u32 version;           // 3 for every package this library creates
    u64 reserved0;         // zero
    u64 inventory_offset;  // where the inventory begins (64 without entries)
    u64 user_value;        // set by the package's writer, examined by no reader (48 in sprite data)
    u8 reserved1[32];      // zero
};
static_assert(sizeof(fyr_package_header) == 64, "the header is 64 bytes on disk");

// One named entry as the package holds it in memory.
struct fyr_package_entry {
    fyr_str512 name;  // at most 511 characters; the length counts the terminator
    u64 offset;       // where the bytes lie in the file or image
    u64 size;         // how many bytes the entry has
    fyr_stream data;  // the bytes once they are in memory; empty until then
};

struct fyr_package {
    u32 tag;                       // fyr_object_tag_package (kind 6)
    fyr_stream file_name;          // text; empty for packages read from memory
    fyr_package_header header;     // as read, or as set at creation
    u32 inventory_magic;           // "INV!"
    u32 entry_count;               // count read from the inventory, or the number of additions
    fyr_storage_map entries;       // fyr_package_entry, keyed by XXH64 of the name
    u64 source_size;               // size of the file or image that was loaded
    fyr_stream *image;             // the whole file or image after a load
    u32 flags;                     // FYR_PACKAGE_FLAG_FROM_MEMORY
};

// A new empty package named `file_name` (loaders pass ""); null when out of memory.
fyr_package *fyr__create_package(const char *file_name);
// Inserts a copy of `entry` under its name (replacing, and freeing the bytes
// of, an entry of the same name). The entry's data block passes to the package.
void fyr__add_package_entry(fyr_package *package, const fyr_package_entry *entry);
// Adds an entry named `name` holding a copy of `size` bytes (replacing an
// entry of the same name). False when memory ran out; the package is then
// unchanged.
bool fyr__add_package_entry_bytes(fyr_package *package, const char *name, const void *bytes, u64 size);
bool fyr__package_has_entry(fyr_package *package, const char *name);
// The entry with its bytes in memory, or null when the name is unknown or the
// bytes cannot be read. Valid until the next entry is added to or loaded into
// the package, or the package is freed.
fyr_package_entry *fyr__get_package_entry(fyr_package *package, const char *name);
// 0 or a load error (fyr_package_load_error).
u32 fyr__load_package(const char *path, fyr_package *package);
u32 fyr__load_package_from_memory(fyr_stream *image, fyr_package *package);
// Writes the package to its file name: the bytes go to a temporary file beside
// the target, which replaces the target only when every write succeeded. False
// (and the previous file untouched) on any failure.
bool fyr__save_package(fyr_package *package);
// A new heap stream holding the package image (the caller frees its data and
// the stream), or null when either magic is wrong or memory runs out.
fyr_stream *fyr__save_package_to_memory(fyr_package *package);
void fyr_FreePackage(fyr_package *package);
// Image size of the package as the writers lay it out.
u64 fyr__package_image_size(const fyr_package *package);

// Opens a file (close-on-exec); on failure prints why to standard output and
// returns null.
FILE *fyr__open_file(const char *path, const char *mode);

// 0 when `path` is a loadable effect library package, else its load error, or
// 2 when it has no readable "data.txt".
i64 fyr_ValidateEffectPackage(const char *path);

// Safe replacement of a file: bytes are written to a temporary file in the
// target's folder, and committing flushes, syncs, closes and renames it over
// the target, then syncs the folder so that the rename itself survives a
// power cut. Any failed step before the rename leaves the target as it was.
struct fyr_safe_file {
    FILE *file;         // the temporary file; null when it could not be created
    bool failed;        // a write failed
    char *target_path;  // pool copies of the two paths
    char *temp_path;
};
// False when the temporary file cannot be created (nothing is left behind).
bool fyr__safe_file_begin(fyr_safe_file *safe, const char *target_path);
// Writes n bytes; false (and the file marked failed) on a short write.
bool fyr__safe_file_write(fyr_safe_file *safe, const void *bytes, u64 n);
// Finishes: true when the target now holds exactly what was written and the
// rename is on disk. On a failure before the rename the temporary file is
// removed and the target is untouched; a folder that would not sync after
// the rename also gives false (the target then holds the new bytes).
bool fyr__safe_file_commit(fyr_safe_file *safe);
// Abandons the write: closes and removes the temporary file.
void fyr__safe_file_abort(fyr_safe_file *safe);
