// The dock layer's state in one toolkit context, shared by its parts.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/ui/dock/dock.h"
#include "editor/ui/dock/dock_tree.h"

namespace fyr_dock {

struct Tree {
    ImGuiID id = 0;
    std::unique_ptr<Node> root;
    ImRect rect;           // where it was last laid out
    int layout_frame = -1;  // the frame of that layout
};

// A window begun through the layer at least once.
struct WindowState {
    std::string title;  // the name last given to BeginWindow
    int last_frame = -1;
    bool closable = false;         // begun with a p_open
    bool unsaved = false;          // begun with ImGuiWindowFlags_UnsavedDocument
    bool close_requested = false;  // its tab's close button was pressed
    ImRect tab;                    // its tab in the frame `tab_frame`
    int tab_frame = -1;
};

// A window on the move: undocked from a tab, or a floating window dragged
// by the toolkit.
struct Drag {
    ImGuiID window = 0;
    bool moved = false;  // past the drag threshold
};

struct Context {
    std::vector<Tree> trees;  // in the order they were made or read
    std::unordered_map<ImGuiID, WindowState> windows;
    std::vector<std::pair<ImGuiID, std::unique_ptr<TreeReader>>> reading;  // sections of the text being read
    std::vector<bool> begun;  // per open BeginWindow: whether the toolkit window was begun
    Drag drag;
    ImGuiWindow *last_focus = nullptr;  // the focused window when focus was last followed
    ImGuiID refocus = 0;                // a window to focus when it is shown in the next frame
    int refocus_frame = -1;             // the frame it was asked in
    int frame_work_done = -1;           // the frame whose once-per-frame work ran
    std::vector<std::pair<Tab, Tab>> renames;  // a window's old name, and its new one
};

// A toolkit focus request on a docked window brings its tab forward (run
// before each frame begins and in DockSpace).
void FollowFocus(Context &ctx);

// The current context's layer state (Initialize registers it).
Context &Current();

Tree *FindTree(Context &ctx, ImGuiID id);
// The name of the window behind a dock space's windows that holds its tab
// rows and splitters.
std::string OverlayName(ImGuiID dock_space);
// The tree and leaf holding a window; false when none does.
bool FindPlace(Context &ctx, ImGuiID window, Tree **tree, Node **leaf);
// Takes a window out of whatever tree holds it.
void Undock(Context &ctx, ImGuiID window);
// Makes a docked window its leaf's active tab.
void Activate(Context &ctx, ImGuiID window);

// The square that docks a dragged window at `zone` of a leaf (`area` its
// rectangle) or, with `whole_space`, beside the whole tree of a dock space
// (`area` the dock space's rectangle).
ImRect DropTargetRect(const ImRect &area, Zone zone, bool whole_space);

// The part of a leaf under its tab row that its shown window fills.
ImRect ContentRect(const Node &leaf);

// Asks for a docked window to be focused when it is shown, this frame or
// the next.
void Refocus(Context &ctx, ImGuiID window);

// Was the window begun in the frame before this one (or in this one)?
bool BegunLately(const Context &ctx, ImGuiID window);

}  // namespace fyr_dock
