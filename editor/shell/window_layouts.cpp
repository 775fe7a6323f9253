// Window layouts: the arrangements of "window_layouts.dat" (a package inside
// the resources package, one entry per arrangement named after it), read
// once at start-up, and the one asked for applied before the next frame.
#include "editor/shell/window_layouts.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/shell/editor.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

const char *const kLayoutsEntry = "window_layouts.dat";

// "[Type][Name]" and nothing after it but blanks.
bool IsSectionHeader(const char *line, const char *end) {
    while (end > line && (end[-1] == ' ' || end[-1] == '\t')) --end;
    const char *close = (const char *)memchr(line, ']', (size_t)(end - line));
    return close && close + 1 < end && close[1] == '[' && end[-1] == ']' && end - close > 3 && close - line > 1;
}

void FreeLayout(WindowLayout *layout) { fyr__stream_free(&layout->ini); }

// Inserts every entry of the package as an arrangement, in inventory order.
void AddLayouts(fyr_storage_map *layouts, fyr_package *package) {
    const u32 count = fyr__storage_map_size(&package->entries);
    for (u32 i = 0; i < count; ++i) {
        WindowLayout layout;
        memset(&layout, 0, sizeof(layout));
        fyr__str_set(&layout.name, fyr__storage_map_at<fyr_package_entry>(&package->entries, i)->name.data);
        fyr_package_entry *entry = fyr__get_package_entry(package, layout.name.data);
        if (!entry || !fyr__stream_copy_data(&layout.ini, entry->data.data, entry->size)) continue;
        const u64 key = fyr__storage_map_key(layout.name.data);
        if (WindowLayout *old = fyr__storage_map_get<WindowLayout>(layouts, key)) FreeLayout(old);
        fyr__storage_map_insert<WindowLayout>(layouts, key, layout);
    }
}

// Whether the toolkit's settings file holds an arrangement of the workspace:
// a dock section. A file written before the workspace docked its windows has
// none, and would leave every window floating.
bool HoldsSavedArrangement(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    return text.rfind("[Dock]", 0) == 0 || text.find("\n[Dock]") != std::string::npos;
}

}  // namespace

bool LayoutTextParses(const char *text, u64 size) {
    if (!text || size == 0 || memchr(text, 0, size)) return false;
    bool section = false;
    for (const char *line = text, *end = text + size; line < end;) {
        const char *line_end = (const char *)memchr(line, '\n', (size_t)(end - line));
        if (!line_end) line_end = end;
        const char *stop = line_end;
        if (stop > line && stop[-1] == '\r') --stop;
        while (line < stop && (*line == ' ' || *line == '\t')) ++line;
        if (line < stop && *line != ';') {
            if (*line == '[') {
                if (!IsSectionHeader(line, stop)) return false;
                section = true;
            } else if (!section) {
                return false;
            }
        }
        line = line_end + 1;
    }
    return section;
}

void Editor::LoadWindowLayouts() {
    FreeWindowLayouts();
    fyr_package *package = fyr__create_package("");
    fyr_stream *image = fyr__create_stream();
    if (package && image && ReadResourceFile(kLayoutsEntry, nullptr, image) && image->size > 0 &&
        fyr__load_package_from_memory(image, package) == 0)
        AddLayouts(&window_layouts, package);
    fyr__free_stream(image);
    if (fyr__storage_map_size(&window_layouts) > 0 && !HoldsSavedArrangement(imgui_ini_path.CStr()))
        SetPendingLayout(fyr__storage_map_at<WindowLayout>(&window_layouts, 0)->name.data);
    if (package) fyr_FreePackage(package);
}

void Editor::SetPendingLayout(const char *name) {
    fyr__str_set(&pending_layout, name);
    if (pending_layout.data[0] == 0) pending_layout.length = 0;  // empty: none pending
}

void Editor::ApplyPendingLayout() {
    if (pending_layout.length == 0) return;
    const WindowLayout *layout = fyr__storage_map_get_by_name<WindowLayout>(&window_layouts, pending_layout.data);
    if (layout && LayoutTextParses(layout->ini.data, layout->ini.size)) {
        ImGui::LoadIniSettingsFromMemory(layout->ini.data, (size_t)layout->ini.size);
        ImGui::SaveIniSettingsToDisk(imgui_ini_path.CStr());
    }
    SetPendingLayout(nullptr);
}

void Editor::FreeWindowLayouts() {
    fyr__storage_map_clear<WindowLayout>(&window_layouts, FreeLayout);
    fyr__storage_map_free(&window_layouts);
}

}  // namespace fyr_editor
