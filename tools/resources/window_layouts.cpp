// The named window arrangements of "window_layouts.dat": a package with one
// entry per arrangement, named after it ("Modern" first), whose bytes are a
// settings text of the user-interface toolkit holding the dock tree of the
// editor's workspace, written by the dock layer's own writer (the format is
// described in editor/ui/dock/dock_tree.h). Splits are fractions, so an
// arrangement fits any window size.
#include <cstring>
#include <string>

#include "editor/ui/dock/dock.h"
#include "editor/ui/dock/dock_tree.h"
#include "tools/resources/resource_generators.h"

namespace fyr_tools {
namespace {

using fyr_dock::Axis;
using fyr_dock::MakeLeaf;
using fyr_dock::MakeSplit;
using fyr_dock::Node;

// The editor's dock space: "FYRDock" at the top of its host window.
constexpr const char *kHostWindow = "Sparkweave Docspace";
constexpr const char *kDockSpace = "FYRDock";

// The editor's windows by their toolkit names, exactly as they begin them.
// The library's title changes with its file, so it is known by its "###"
// key, and its leaf holds it alone: on a 1280 wide screen the narrow column
// has room for its tab only. The import library, which offers effects and
// shapes to take in, waits behind the shapes.
std::unique_ptr<Node> LibraryLeaf() { return MakeLeaf({"###effect_library_tab"}); }
std::unique_ptr<Node> PreviewLeaf() { return MakeLeaf({"Preview", "Export###Animation"}); }
std::unique_ptr<Node> GraphsLeaf() { return MakeLeaf({"Graphs###graphs1", "Help", "Insights", "Author Notes"}); }

// Library and shapes on the left, the preview in the middle over the graph
// editor and the history, the properties on the right.
std::unique_ptr<Node> Modern() {
    auto left = MakeSplit(Axis::Y, 0.62f, LibraryLeaf(), MakeLeaf({"Shapes", "Import Library"}));
    auto below = MakeSplit(Axis::X, 0.68f, GraphsLeaf(), MakeLeaf({"History"}));
    auto centre = MakeSplit(Axis::Y, 0.62f, PreviewLeaf(), std::move(below));
    auto rest = MakeSplit(Axis::X, 0.7f, std::move(centre), MakeLeaf({"Properties"}));
    return MakeSplit(Axis::X, 0.19f, std::move(left), std::move(rest));
}

// The preview across the top between a narrow library and the properties;
// the graph editor and the lists below it.
std::unique_ptr<Node> WidePreview() {
    auto top = MakeSplit(Axis::X, 0.17f, LibraryLeaf(),
                         MakeSplit(Axis::X, 0.8f, PreviewLeaf(), MakeLeaf({"Properties"})));
    auto bottom = MakeSplit(Axis::X, 0.62f, GraphsLeaf(), MakeLeaf({"History", "Shapes", "Import Library"}));
    return MakeSplit(Axis::Y, 0.7f, std::move(top), std::move(bottom));
}

struct Arrangement {
    const char *name;  // at most 31 characters
    std::unique_ptr<Node> (*tree)();
};

const Arrangement kArrangements[] = {{"Modern", Modern}, {"Wide Preview", WidePreview}};

// The settings text of one arrangement.
std::string ArrangementText(const Arrangement &a) {
    return fyr_dock::TreeText(fyr_dock::DockSpaceId(kHostWindow, kDockSpace), *a.tree());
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
        // The text goes in without a terminator: its size is its length.
        const std::string text = ArrangementText(a);
        ok = fyr__stream_copy_data(&entry.data, text.data(), text.size());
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
