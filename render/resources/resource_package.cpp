// The process-wide resources package: its file name, the package opened on
// first use, reads of named entries and closing. One mutex covers the name
// and the package: an entry's bytes are fetched into the package on the
// first lookup, so a lookup changes the package and must not overlap another.
#include "render/resources/resource_package.h"

#include <cstring>
#include <mutex>
#include <string>

namespace fyr_editor {
namespace {

struct ResourcePackageState {
    std::mutex lock;
    std::string file_name = "resources.pkg";
    fyr_package *package = nullptr;
};

ResourcePackageState &State() {
    static ResourcePackageState state;
    return state;
}

// The open package or a new attempt to open it; the state's lock is held.
fyr_package *OpenLocked(ResourcePackageState &state) {
    if (state.package) return state.package;
    fyr_package *package = fyr__create_package("");
    if (!package) return nullptr;
    if (fyr__load_package(state.file_name.c_str(), package) != fyr_package_load_ok) {
        fyr_FreePackage(package);
        return nullptr;
    }
    state.package = package;
    return package;
}

// The named entry with its bytes in memory and at least one byte, or null;
// the state's lock is held.
fyr_package_entry *FindEntryLocked(ResourcePackageState &state, const char *entry_name) {
    if (!entry_name) return nullptr;
    fyr_package *package = OpenLocked(state);
    if (!package) return nullptr;
    fyr_package_entry *entry = fyr__get_package_entry(package, entry_name);
    if (!entry || entry->size == 0 || !entry->data.data) return nullptr;
    return entry;
}

}  // namespace

void SetResourcePackageName(const char *path) {
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.file_name = path ? path : "";
}

char *GetResourcePackageName(char *out, u64 capacity) {
    if (!out || capacity == 0) return out;
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    const u64 length = state.file_name.size() < capacity - 1 ? state.file_name.size() : capacity - 1;
    memcpy(out, state.file_name.data(), length);
    out[length] = 0;
    return out;
}

fyr_package *GetResourcePackage() {
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return OpenLocked(state);
}

bool ReadResourceFile(const char *entry_name, const char *folder, fyr_stream *stream) {
    (void)folder;
    if (!stream) return false;
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    fyr_package_entry *entry = FindEntryLocked(state, entry_name);
    if (!entry) return false;
    if (!fyr__stream_copy_data(stream, entry->data.data, entry->size)) return false;
    return stream->size > 0;
}

bool ResourceEntryExists(const char *entry_name) {
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return FindEntryLocked(state, entry_name) != nullptr;
}

void CloseResourcePackage() {
    ResourcePackageState &state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    fyr_FreePackage(state.package);
    state.package = nullptr;
}

}  // namespace fyr_editor
