// Packages: reading (header and inventory at load, entry bytes on demand),
// writing to a file or an image, the file opener and the safe file writer.
#include "sparkweave/files/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <xxhash.h>

#include "sparkweave/core/memory.h"

namespace {

// Smallest inventory record: name length, no name bytes, size and offset.
const u64 minimum_inventory_entry = 4 + 8 + 8;

void free_memory(void *memory) {
    if (memory) fyr_FreeMemory(fyr__get_allocator(), memory);
}

u64 name_key(const char *name, u64 length) { return XXH64(name, (size_t)length, 0); }

// Characters of a stored entry name before its terminator.
u64 entry_name_chars(const fyr_package_entry *entry) {
    return entry->name.length > 0 ? entry->name.length - 1 : 0;
}

bool file_name_is_empty(const fyr_package *package) {
    return !package->file_name.data || package->file_name.data[0] == 0;
}

// Reads n bytes at the image's read position when that many remain.
bool read_field(fyr_stream *image, void *destination, u64 n) { return fyr__stream_read(image, destination, n); }

// Drops an entry's bytes unless the replacing entry carries the same block.
void release_replaced_entry(fyr_package *package, u64 key, const void *keep) {
    fyr_package_entry *old = fyr__storage_map_get<fyr_package_entry>(&package->entries, key);
    if (old && old->data.data && old->data.data != keep) fyr__stream_free(&old->data);
}

// Parses the header and the inventory of the package's image (read position
// 0): the steps both loaders share. The inventory is checked against the image
// so that a damaged one is refused before anything is allocated for it.
u32 parse_package_image(fyr_package *package) {
    fyr_stream *image = package->image;
    if (!image || image->size == 0 || !image->data) return fyr_package_error_nothing_read;
    const u64 source_size = image->size;
    package->source_size = source_size;
    if (source_size < FYR_PACKAGE_HEADER_SIZE) return fyr_package_error_too_small;
    memcpy(&package->header, image->data, FYR_PACKAGE_HEADER_SIZE);
    image->read_position = FYR_PACKAGE_HEADER_SIZE;
    if (package->header.magic != FYR_PACKAGE_MAGIC) return fyr_package_error_bad_magic;
    if (package->header.inventory_offset > source_size) return fyr_package_error_bad_inventory_offset;
    image->read_position = package->header.inventory_offset;

    // A file that ends exactly at its inventory offset keeps the creation
    // values ("INV!", no entries). Any other inventory must be whole.
    if (image->read_position < source_size) {
        if (!read_field(image, &package->inventory_magic, 4)) return fyr_package_error_bad_inventory;
        if (package->inventory_magic != FYR_PACKAGE_INVENTORY_MAGIC) return fyr_package_error_bad_inventory;
        if (!read_field(image, &package->entry_count, 4)) return fyr_package_error_bad_inventory;
    } else if (package->inventory_magic != FYR_PACKAGE_INVENTORY_MAGIC) {
        return fyr_package_error_bad_inventory;
    }
    const u64 remaining = source_size - image->read_position;
    if ((u64)package->entry_count > remaining / minimum_inventory_entry) return fyr_package_error_bad_inventory;

    for (u32 i = 0; i < package->entry_count; ++i) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        u32 name_length = 0;
        if (!read_field(image, &name_length, 4)) return fyr_package_error_bad_inventory;
        if (name_length > sizeof(entry.name.data)) return fyr_package_error_bad_inventory;
        if (!read_field(image, entry.name.data, name_length)) return fyr_package_error_bad_inventory;
        const u64 name_chars = strnlen(entry.name.data, name_length);
        // A name filling the whole field must carry its terminator in it.
        if (name_chars == sizeof(entry.name.data)) return fyr_package_error_bad_inventory;
        entry.name.length = name_length;
        if (!read_field(image, &entry.size, 8)) return fyr_package_error_bad_inventory;
        if (!read_field(image, &entry.offset, 8)) return fyr_package_error_bad_inventory;
        if (entry.offset > source_size || entry.size > source_size - entry.offset) {
            return fyr_package_error_bad_inventory;
        }
        const u64 key = name_key(entry.name.data, name_chars);
        release_replaced_entry(package, key, nullptr);
        fyr__storage_map_insert<fyr_package_entry>(&package->entries, key, entry);
    }
    return fyr_package_load_ok;
}

// Offsets and sizes of every entry in map order, the header's inventory
// offset and the entry count, as both writers lay them out.
void lay_out_package(fyr_package *package) {
    u64 offset = FYR_PACKAGE_HEADER_SIZE;
    const u32 count = fyr__storage_map_size(&package->entries);
    for (u32 i = 0; i < count; ++i) {
        fyr_package_entry *entry = fyr__storage_map_at<fyr_package_entry>(&package->entries, i);
        entry->offset = offset;
        entry->size = entry->data.size;
        offset += entry->size;
    }
    package->header.inventory_offset = offset;
    package->entry_count = count;
}

// Emits the laid-out package through `write(bytes, n)`, stopping at the first
// write that fails.
template <class Write> bool emit_package(const fyr_package *package, Write write) {
    if (!write(&package->header, sizeof(package->header))) return false;
    const u32 count = fyr__storage_map_size(&package->entries);
    for (u32 i = 0; i < count; ++i) {
        const fyr_package_entry *entry = fyr__storage_map_at<fyr_package_entry>(&package->entries, i);
        if (entry->size && !write(entry->data.data, entry->size)) return false;
    }
    if (!write(&package->inventory_magic, 4) || !write(&package->entry_count, 4)) return false;
    for (u32 i = 0; i < count; ++i) {
        const fyr_package_entry *entry = fyr__storage_map_at<fyr_package_entry>(&package->entries, i);
        const u32 name_length = entry->name.length;
        if (!write(&name_length, 4) || (name_length && !write(entry->name.data, name_length))) return false;
        if (!write(&entry->size, 8) || !write(&entry->offset, 8)) return false;
    }
    return true;
}

bool magics_are_valid(const fyr_package *package) {
    return package->header.magic == FYR_PACKAGE_MAGIC && package->inventory_magic == FYR_PACKAGE_INVENTORY_MAGIC;
}

// Reads a whole file of `size` bytes into the image. The storage is taken at
// exactly the size and filled by the read, so it needs no clearing first.
bool read_whole_file(FILE *file, fyr_stream *image, u64 size) {
    fyr__stream_free(image);
    if (size == 0) return true;
    char *storage = (char *)fyr__allocate_aligned(size, 16);
    if (!storage) return false;
    if (fread(storage, 1, size, file) != size) {
        free_memory(storage);
        return false;
    }
    image->data = storage;
    image->size = size;
    image->capacity = size;
    image->read_position = 0;
    return true;
}

// Says on standard output which file could not be opened, and why.
void print_open_failure(const char *path, int error) {
    char buffer[128];
    buffer[0] = 0;
    // strerror_r comes in two flavours: the portable one fills the buffer and
    // returns 0, the GNU one returns the text (not always in the buffer).
    struct pick {
        static const char *text(int result, const char *buffer) { return result == 0 ? buffer : nullptr; }
        static const char *text(const char *result, const char *) { return result; }
    };
    const char *reason = pick::text(strerror_r(error, buffer, sizeof(buffer)), buffer);
    printf("Could not open %s: %s\n", path ? path : "(no path)", reason && reason[0] ? reason : "unknown error");
}

char *copy_text(const char *text) {
    const size_t length = strlen(text);
    char *copy = (char *)fyr__allocate(length + 1);
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

// Permission bits for a new file, as fopen would give it: 0666 less the
// process's file mode mask (read without changing it).
mode_t new_file_mode() {
    mode_t mask = 022;
    if (FILE *status = fopen("/proc/self/status", "re")) {
        char line[128];
        while (fgets(line, sizeof(line), status)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                mask = (mode_t)strtoul(line + 6, nullptr, 8);
                break;
            }
        }
        fclose(status);
    }
    return 0666 & ~mask;
}

}  // namespace

fyr_package *fyr__create_package(const char *file_name) {
    fyr_package *package = (fyr_package *)fyr__allocate(sizeof(fyr_package));
    if (!package) return nullptr;
    memset(package, 0, sizeof(*package));
    package->tag = fyr_object_tag_package;
    if (file_name && file_name[0] && !fyr__stream_set(&package->file_name, file_name)) {
        free_memory(package);
        return nullptr;
    }
    package->header.magic = FYR_PACKAGE_MAGIC;
    package->header.version = FYR_PACKAGE_VERSION;
    package->header.inventory_offset = FYR_PACKAGE_HEADER_SIZE;
    package->inventory_magic = FYR_PACKAGE_INVENTORY_MAGIC;
    package->image = fyr__create_stream();
    if (!package->image) {
        fyr__stream_free(&package->file_name);
        free_memory(package);
        return nullptr;
    }
    return package;
}

void fyr__add_package_entry(fyr_package *package, const fyr_package_entry *entry) {
    fyr_package_entry copy = *entry;
    // Until a writer lays the package out, the entry's size is that of the
    // bytes it holds, so fetching it returns them as they are.
    copy.size = copy.data.size;
    const u64 key = name_key(copy.name.data, entry_name_chars(&copy));
    release_replaced_entry(package, key, copy.data.data);
    fyr__storage_map_insert<fyr_package_entry>(&package->entries, key, copy);
    package->entry_count++;
}

bool fyr__add_package_entry_bytes(fyr_package *package, const char *name, const void *bytes, u64 size) {
    fyr_package_entry entry;
    memset(&entry, 0, sizeof(entry));
    fyr__str_set(&entry.name, name);
    if (!fyr__stream_copy_data(&entry.data, bytes, size)) return false;
    fyr__add_package_entry(package, &entry);
    return true;
}

bool fyr__package_has_entry(fyr_package *package, const char *name) {
    return fyr__storage_map_get_index(&package->entries, name_key(name, strlen(name))) != FYR_INVALID_INDEX;
}

fyr_package_entry *fyr__get_package_entry(fyr_package *package, const char *name) {
    fyr_package_entry *entry =
        fyr__storage_map_get<fyr_package_entry>(&package->entries, name_key(name, strlen(name)));
    if (!entry) return nullptr;
    if (entry->size == entry->data.size) return entry;

    if (package->flags & FYR_PACKAGE_FLAG_FROM_MEMORY) {
        const fyr_stream *image = package->image;
        if (!image || !image->data || entry->offset > image->size || entry->size > image->size - entry->offset) {
            return nullptr;
        }
        if (!fyr__stream_resize(&entry->data, entry->size)) return nullptr;
        memcpy(entry->data.data, image->data + entry->offset, entry->size);
        return entry;
    }

    FILE *file = fyr__open_file(package->file_name.data ? package->file_name.data : "", "rb");
    if (!file) return nullptr;
    bool read = fseeko(file, (off_t)entry->offset, SEEK_SET) == 0 && fyr__stream_resize(&entry->data, entry->size) &&
                fread(entry->data.data, 1, entry->size, file) == entry->size;
    fclose(file);
    if (!read) {
        // Nothing half-read stays behind: a later fetch tries again.
        fyr__stream_free(&entry->data);
        return nullptr;
    }
    return entry;
}

u32 fyr__load_package(const char *path, fyr_package *package) {
    if (!package->image) package->image = fyr__create_stream();
    if (!package->image) return fyr_package_error_nothing_read;
    fyr__stream_free(package->image);
    if (FILE *file = fyr__open_file(path, "rb")) {
        // Files of 2 GiB or more are refused: the size is taken as a signed
        // 32-bit value.
        i64 size = -1;
        if (fseeko(file, 0, SEEK_END) == 0) {
            const off_t end = ftello(file);
            if (end >= 0 && end <= INT32_MAX) size = end;
        }
        if (size < 0 || fseeko(file, 0, SEEK_SET) != 0 || !read_whole_file(file, package->image, (u64)size)) {
            fyr__stream_free(package->image);
        }
        fclose(file);
    }
    const u32 result = parse_package_image(package);
    if (result == fyr_package_load_ok) {
        if (!fyr__stream_set(&package->file_name, path)) return fyr_package_error_nothing_read;
    }
    return result;
}

u32 fyr__load_package_from_memory(fyr_stream *image, fyr_package *package) {
    package->flags |= FYR_PACKAGE_FLAG_FROM_MEMORY;
    if (image != package->image) {
        if (!package->image) package->image = fyr__create_stream();
        if (!package->image) return fyr_package_error_nothing_read;
        if (image && image->size && image->data) {
            if (!fyr__stream_copy_data(package->image, image->data, image->size)) {
                return fyr_package_error_nothing_read;
            }
        } else {
            fyr__stream_free(package->image);
        }
    }
    if (package->image) package->image->read_position = 0;
    return parse_package_image(package);
}

u64 fyr__package_image_size(const fyr_package *package) {
    u64 size = FYR_PACKAGE_HEADER_SIZE + 8;
    const u32 count = fyr__storage_map_size(&package->entries);
    for (u32 i = 0; i < count; ++i) {
        const fyr_package_entry *entry = fyr__storage_map_at<fyr_package_entry>(&package->entries, i);
        size += entry->data.size + entry->name.length + 20;
    }
    return size;
}

bool fyr__save_package(fyr_package *package) {
    if (file_name_is_empty(package) || !magics_are_valid(package)) return false;
    fyr_safe_file safe;
    if (!fyr__safe_file_begin(&safe, package->file_name.data)) return false;
    lay_out_package(package);
    if (!emit_package(package, [&](const void *bytes, u64 n) { return fyr__safe_file_write(&safe, bytes, n); })) {
        fyr__safe_file_abort(&safe);
        return false;
    }
    return fyr__safe_file_commit(&safe);
}

fyr_stream *fyr__save_package_to_memory(fyr_package *package) {
    if (!magics_are_valid(package)) return nullptr;
    const u64 size = fyr__package_image_size(package);
    fyr_stream *stream = fyr__create_stream();
    if (!stream) return nullptr;
    if (!fyr__stream_resize(stream, size)) {
        fyr__free_stream(stream);
        return nullptr;
    }
    lay_out_package(package);
    u64 position = 0;
    emit_package(package, [&](const void *bytes, u64 n) {
        memcpy(stream->data + position, bytes, n);
        position += n;
        return true;
    });
    return stream;
}

void fyr_FreePackage(fyr_package *package) {
    if (!package) return;
    const u32 count = fyr__storage_map_size(&package->entries);
    for (u32 i = 0; i < count; ++i) {
        fyr__stream_free(&fyr__storage_map_at<fyr_package_entry>(&package->entries, i)->data);
    }
    fyr__storage_map_free(&package->entries);
    fyr__free_stream(package->image);
    package->image = nullptr;
    fyr__stream_free(&package->file_name);
    package->tag = 0;
    free_memory(package);
}

FILE *fyr__open_file(const char *path, const char *mode) {
    FILE *file = nullptr;
    int error = EINVAL;
    char open_mode[16];
    // The handle is not inherited by programs this process starts.
    if (path && mode && strlen(mode) + 2 <= sizeof(open_mode)) {
        snprintf(open_mode, sizeof(open_mode), "%se", mode);
        file = fopen(path, open_mode);
        error = errno;
    }
    if (!file) print_open_failure(path, error);
    return file;
}

i64 fyr_ValidateEffectPackage(const char *path) {
    fyr_package *package = fyr__create_package("");
    if (!package) return fyr_package_error_nothing_read;
    i64 result = fyr__load_package(path, package);
    if (result == fyr_package_load_ok && !fyr__get_package_entry(package, "data.txt")) {
        result = fyr_package_error_no_data_file;
    }
    fyr_FreePackage(package);
    return result;
}

bool fyr__safe_file_begin(fyr_safe_file *safe, const char *target_path) {
    memset(safe, 0, sizeof(*safe));
    if (!target_path || !target_path[0]) return false;
    // Writing through a symbolic link replaces the file it points to, as
    // writing the file in place would.
    char *resolved = nullptr;
    struct stat link_info;
    if (lstat(target_path, &link_info) == 0 && S_ISLNK(link_info.st_mode)) resolved = realpath(target_path, nullptr);
    const char *target = resolved ? resolved : target_path;

    static const char suffix[] = ".tmp-XXXXXX";
    const size_t length = strlen(target);
    safe->target_path = copy_text(target);
    safe->temp_path = (char *)fyr__allocate(length + sizeof(suffix));
    free(resolved);
    if (!safe->target_path || !safe->temp_path) {
        fyr__safe_file_abort(safe);
        return false;
    }
    memcpy(safe->temp_path, safe->target_path, length);
    memcpy(safe->temp_path + length, suffix, sizeof(suffix));

    int descriptor = mkostemp(safe->temp_path, O_CLOEXEC);
    if (descriptor < 0 && errno == ENAMETOOLONG) {
        // The target's name leaves no room for the suffix: use a short
        // name in the same folder.
        static const char short_name[] = ".tmp-XXXXXX";
        const char *slash = strrchr(safe->target_path, '/');
        const size_t folder_length = slash ? (size_t)(slash - safe->target_path) + 1 : 0;
        memcpy(safe->temp_path + folder_length, short_name, sizeof(short_name));
        descriptor = mkostemp(safe->temp_path, O_CLOEXEC);
    }
    if (descriptor < 0) {
        print_open_failure(safe->temp_path, errno);
        safe->temp_path[0] = 0;  // nothing to remove
        fyr__safe_file_abort(safe);
        return false;
    }
    struct stat target_info;
    const mode_t mode = stat(safe->target_path, &target_info) == 0 ? (target_info.st_mode & 07777) : new_file_mode();
    fchmod(descriptor, mode);
    safe->file = fdopen(descriptor, "wb");
    if (!safe->file) {
        close(descriptor);
        fyr__safe_file_abort(safe);
        return false;
    }
    return true;
}

bool fyr__safe_file_write(fyr_safe_file *safe, const void *bytes, u64 n) {
    if (!safe->file || safe->failed) return false;
    if (n && fwrite(bytes, 1, n, safe->file) != n) safe->failed = true;
    return !safe->failed;
}

// Makes a rename in the folder of `path` durable: the folder's own entry
// list is synced, so a power cut after a save finds the new file under its
// name. A folder that cannot be opened for reading, or a file system that
// cannot sync a folder, leaves only the file's own sync.
static bool sync_folder_of(const char *path) {
    const char *slash = strrchr(path, '/');
    char folder[PATH_MAX];
    if (!slash) {
        strcpy(folder, ".");
    } else {
        const size_t length = slash == path ? 1 : (size_t)(slash - path);
        if (length >= sizeof(folder)) return true;
        memcpy(folder, path, length);
        folder[length] = 0;
    }
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return true;
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
    close(descriptor);
    return synced;
}

bool fyr__safe_file_commit(fyr_safe_file *safe) {
    if (!safe->file) {
        fyr__safe_file_abort(safe);
        return false;
    }
    bool written = !safe->failed && fflush(safe->file) == 0 && fsync(fileno(safe->file)) == 0;
    written = (fclose(safe->file) == 0) && written;
    safe->file = nullptr;
    if (written) written = rename(safe->temp_path, safe->target_path) == 0;
    if (written) safe->temp_path[0] = 0;  // now the target: keep it
    if (written) written = sync_folder_of(safe->target_path);
    fyr__safe_file_abort(safe);
    return written;
}

void fyr__safe_file_abort(fyr_safe_file *safe) {
    if (safe->file) fclose(safe->file);
    safe->file = nullptr;
    if (safe->temp_path) {
        if (safe->temp_path[0]) unlink(safe->temp_path);
        free_memory(safe->temp_path);
    }
    free_memory(safe->target_path);
    safe->temp_path = nullptr;
    safe->target_path = nullptr;
}
