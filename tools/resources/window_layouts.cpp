// The named window arrangements of "window_layouts.dat": a package with one
// entry per arrangement, named after it ("Modern" first), whose bytes are a
// settings text of the user-interface toolkit.
//
// Each text holds two views of the same rectangles. The [Window] sections
// place every window in pixels for a reference work area, so that the
// toolkit alone can apply the arrangement. The [Workspace][<name>] section
// (ignored by the toolkit unless a handler for "Workspace" is registered)
// gives each rectangle as fractions of the work area, "Window=x,y,w,h,name",
// so that the editor's workspace layer can place the windows in a work area
// of any size. Windows with the same rectangle share it as tabs, the first
// listed in front.
#include <cstdio>
#include <cstring>

#include "tools/resources/resource_generators.h"

namespace fyr_tools {
namespace {

// The reference work area of the [Window] sections: below the menu bar and
// the icon bar, above the status bar of a 1600 x 900 window.
constexpr f32 kAreaX = 0.0f;
constexpr f32 kAreaY = 58.0f;
constexpr f32 kAreaWidth = 1600.0f;
constexpr f32 kAreaHeight = 780.0f;

struct Rect {
    f32 x, y, w, h;  // fractions of the work area
};

struct Placement {
    const char *window;  // the toolkit's window name
    Rect rect;
};

struct Arrangement {
    const char *name;  // at most 31 characters
    const Placement *placements;
    u32 count;
};

// The editor's windows: the library ("###effect_library_tab"), the import
// library, shapes, history, preview, export (the animation tab), properties,
// the graph editor ("###graphs1"), help, insights and author notes.
constexpr Rect kModernLeftTop = {0.0f, 0.0f, 0.2f, 0.6f};
constexpr Rect kModernLeftBottom = {0.0f, 0.6f, 0.2f, 0.4f};
constexpr Rect kModernCentre = {0.2f, 0.0f, 0.55f, 0.62f};
constexpr Rect kModernBottom = {0.2f, 0.62f, 0.55f, 0.38f};
constexpr Rect kModernRight = {0.75f, 0.0f, 0.25f, 1.0f};
const Placement kModern[] = {
    {"###effect_library_tab", kModernLeftTop}, {"Import Library", kModernLeftTop},
    {"Shapes", kModernLeftBottom},             {"History", kModernLeftBottom},
    {"Preview", kModernCentre},                {"Export", kModernCentre},
    {"###graphs1", kModernBottom},             {"Help", kModernBottom},
    {"Insights", kModernBottom},               {"Author Notes", kModernBottom},
    {"Properties", kModernRight},
};

constexpr Rect kWideLeft = {0.0f, 0.0f, 0.18f, 1.0f};
constexpr Rect kWideTop = {0.18f, 0.0f, 0.82f, 0.7f};
constexpr Rect kWideBottomLeft = {0.18f, 0.7f, 0.5f, 0.3f};
constexpr Rect kWideBottomRight = {0.68f, 0.7f, 0.32f, 0.3f};
const Placement kWidePreview[] = {
    {"###effect_library_tab", kWideLeft}, {"Import Library", kWideLeft},  {"Shapes", kWideLeft},
    {"History", kWideLeft},               {"Preview", kWideTop},          {"Export", kWideTop},
    {"###graphs1", kWideBottomLeft},      {"Help", kWideBottomLeft},      {"Insights", kWideBottomLeft},
    {"Author Notes", kWideBottomLeft},    {"Properties", kWideBottomRight},
};

const Arrangement kArrangements[] = {
    {"Modern", kModern, sizeof(kModern) / sizeof(kModern[0])},
    {"Wide Preview", kWidePreview, sizeof(kWidePreview) / sizeof(kWidePreview[0])},
};

int Pixels(f32 fraction, f32 size) { return (int)(fraction * size + 0.5f); }

// The settings text of one arrangement; false when memory runs out.
bool WriteArrangement(const Arrangement &a, fyr_stream *text) {
    bool ok = fyr__stream_appendf_count(text,
                                        "; Sparkweave window arrangement \"%s\": [Window] sections for a work area\n"
                                        "; of %d x %d pixels at (%d, %d); [Workspace] rectangles as fractions of the\n"
                                        "; work area (x, y, width, height, window).\n\n",
                                        a.name, (int)kAreaWidth, (int)kAreaHeight, (int)kAreaX, (int)kAreaY) > 0;
    for (u32 i = 0; ok && i < a.count; ++i) {
        const Placement &p = a.placements[i];
        ok = fyr__stream_appendf_count(text, "[Window][%s]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n", p.window,
                                       (int)kAreaX + Pixels(p.rect.x, kAreaWidth),
                                       (int)kAreaY + Pixels(p.rect.y, kAreaHeight), Pixels(p.rect.w, kAreaWidth),
                                       Pixels(p.rect.h, kAreaHeight)) > 0;
    }
    ok = ok && fyr__stream_appendf_count(text, "[Workspace][%s]\n", a.name) > 0;
    for (u32 i = 0; ok && i < a.count; ++i) {
        const Placement &p = a.placements[i];
        ok = fyr__stream_appendf_count(text, "Window=%.4f,%.4f,%.4f,%.4f,%s\n", p.rect.x, p.rect.y, p.rect.w,
                                       p.rect.h, p.window) > 0;
    }
    return ok;
}

}  // namespace

fyr_stream *MakeWindowLayoutsPackage() {
    fyr_package *package = fyr__create_package("");
    if (!package) return nullptr;
    bool ok = true;
    for (const Arrangement &a : kArrangements) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, a.name);
        ok = WriteArrangement(a, &entry.data);
        // The text goes in without its terminator: its size is its length.
        while (ok && entry.data.size > 0 && entry.data.data[entry.data.size - 1] == 0) --entry.data.size;
        if (!ok) {
            fyr__stream_free(&entry.data);
            break;
        }
        fyr__add_package_entry(package, &entry);
    }
    fyr_stream *image = ok ? fyr__save_package_to_memory(package) : nullptr;
    fyr_FreePackage(package);
    return image;
}

}  // namespace fyr_tools
