// The docking workspace: windows arranged in a split tree inside a host
// window, a row of tabs on every leaf, splitters between the leaves.
//
// Use, per toolkit context:
//   ImGui::CreateContext();
//   fyr_dock::Initialize();          // before the first NewFrame and before
//                                    // any settings text is loaded
// and in every frame:
//   ImGui::NewFrame();
//   ImGui::Begin("Host", ...);       // any window; the dock space fills the
//   fyr_dock::DockSpace(id);         // rest of its content region
//   ...                              // the windows, in any order, anywhere
//   if (fyr_dock::BeginWindow("Preview", &open)) { ...contents... }
//   fyr_dock::EndWindow();           // ALWAYS, whatever BeginWindow returned
//   ImGui::End();                    // the host
//
// BeginWindow/EndWindow pair like ImGui::Begin/End, and the name is the
// toolkit's window name ("Title###key" keeps its place while its title
// changes). A window that no dock space holds floats as a normal window. A
// docked window is shown filling its leaf under the tab row while it is the
// leaf's active tab; otherwise BeginWindow returns false and draws nothing.
//
// Order within a frame: DockSpace lays the tree out and handles the tabs,
// the splitters and drops, so it must come before the windows it holds are
// begun in that frame. A docked window that was not begun in the previous
// frame has no tab yet (tabs list the windows begun last frame, a one-frame
// lag that needs no second pass); a docked window whose dock space was not
// laid out this frame is not shown.
//
// Docking: drag a tab, or a floating window by its title bar, over a leaf:
// five targets appear in a cross at its middle (the centre one adds the
// window to the leaf's tabs, the four around it split the leaf on that
// side), and four more in the middle of the dock space's edges (a new leaf
// beside the whole tree); over a target a preview shows where the window
// will go, and releasing it there docks it. Released elsewhere, a floating
// window just moves. Dragging a tab away from its row undocks the window
// into a floating window under the mouse; dragging along the row reorders
// the tabs; dragging the gap between two leaves moves the split. A tab's
// close button sets the window's `*p_open` to false in its next
// BeginWindow (windows begun without `p_open` have no close button). A
// closed window keeps its place in the tree and comes back there when it is
// begun again. A leaf none of whose windows is begun takes no room: its
// neighbour fills the area (a leaf whose last shown tab was moved away or
// closed does not stay behind empty), and it opens again at its place when
// one of its windows is begun (shown from the frame after).
//
// Focus: FocusWindow(name) brings a docked window's tab to the front (from
// the next DockSpace on) and focuses the window when it is shown, unless a
// modal popup is open then (focusing would close it). A toolkit
// focus request (ImGui::SetWindowFocus) on a docked window whose tab is
// hidden does the same, but the toolkit can only focus a window it has
// shown at least once: prefer FocusWindow.
//
// Settings: the trees are saved with the toolkit's settings ("imgui.ini") in
// sections "[Dock][0x<dock space id>]" (see dock_tree.h); loading settings
// text replaces the tree of every dock space the text has a section for.
// A section that does not read whole is ignored and the tree stays as it
// was. A window named in a tree that is never begun keeps its place but has
// no tab. Splits are stored as fractions, so the tree follows the size of
// its host.
#pragma once

#include <imgui.h>

namespace fyr_dock {

// Registers the layer with the current context: its settings handler and
// its state, freed with the context. Calling it again does nothing.
void Initialize();

// The id of a dock space made with DockSpace(ImGui::GetID(str_id)) at the
// top of the window `host_window`: lets code without a context (layouts
// written by tools) name it.
ImGuiID DockSpaceId(const char *host_window, const char *str_id);

// Lays out the tree of dock space `id` in the current window at its cursor;
// a size of 0 on an axis takes the rest of the content region. Once per
// frame and dock space, before the windows it holds are begun. A dock space
// not yet known starts with one empty leaf.
void DockSpace(ImGuiID id, const ImVec2 &size = ImVec2(0, 0));

// Begins a window through the layer; see above. Always call EndWindow.
bool BeginWindow(const char *name, bool *p_open = nullptr, ImGuiWindowFlags flags = 0);
void EndWindow();

// Makes a docked window its leaf's active tab (shown from the next DockSpace
// on) and focuses it when it is shown; a floating window is focused at once.
void FocusWindow(const char *name);

// The height of a leaf's row of tabs in the current style and font.
float TabRowHeight();

// What the layer knows of a window, for the editor and tests.
struct WindowDock {
    bool docked = false;        // a dock space's tree holds it
    ImGuiID dock_space = 0;     // which one
    bool shown = false;         // its leaf showed it in the last layout
    ImVec2 leaf_min, leaf_max;  // its leaf in the last layout (tabs included)
    int tab_index = -1;         // its place among the leaf's tabs
    bool has_tab = false;       // its tab was in the last layout's tab row
    ImVec2 tab_min, tab_max;    // that tab (for hover tests and tooltips)
};
WindowDock FindWindowDock(const char *name);

// True when the mouse is over the window's tab (and no other window covers
// it): for a tooltip on a docked window's tab.
bool IsTabHovered(const char *name);

// True when dock space `id` has a tree holding at least one window.
bool HasLayout(ImGuiID id);

// A window whose name changed: settings text read from now on that names
// `old_name` puts the window `new_name` in its place (unless the same tree
// names that one already), so that saved arrangements keep it where it
// was. Once per context, like Initialize.
void RenameWindow(const char *old_name, const char *new_name);

}  // namespace fyr_dock
