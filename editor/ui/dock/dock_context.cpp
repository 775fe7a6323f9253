// The dock layer's state in a toolkit context, and its settings handler:
// the trees are read from and written to the toolkit's settings text.
#include "editor/ui/dock/dock_context.h"

#include <cstdio>

namespace fyr_dock {

namespace {

// Ties the dock layer's trees to a toolkit context and its settings text. Initialize hangs one
// Context on a settings handler, and the later functions reach it through Current. Loading text
// collects a TreeReader per section, and ApplyAll then swaps the finished trees in, so lines being
// read don't touch the live trees. The lookups search those trees by window id, and changes to the
// trees mark the settings dirty so that WriteAll gets to save them.
constexpr const char *kSettingsType = "Dock";

Context &Of(ImGuiSettingsHandler *handler) { return *static_cast<Context *>(handler->UserData); }

// Only the trees go: window states and renames outlive a settings reset.
void ClearAll(ImGuiContext *, ImGuiSettingsHandler *handler) { Of(handler).trees.clear(); }

void ReadInit(ImGuiContext *, ImGuiSettingsHandler *handler) { Of(handler).reading.clear(); }

void *ReadOpen(ImGuiContext *, ImGuiSettingsHandler *handler, const char *name) {
    ImGuiID id = 0;
    // With a null entry the toolkit skips the section's lines, so ReadLine needs no null check.
    if (!ParseSectionName(name, &id)) return nullptr;
    Context &ctx = Of(handler);
    for (auto &[read_id, reader] : ctx.reading)
        if (read_id == id) {
            reader->MarkDamaged();  // a second section for one dock space: neither counts
            return reader.get();
        }
    ctx.reading.emplace_back(id, std::make_unique<TreeReader>());
    return ctx.reading.back().second.get();
}

void ReadLine(ImGuiContext *, ImGuiSettingsHandler *, void *entry, const char *line) {
    static_cast<TreeReader *>(entry)->ReadLine(line);
}

// Windows named by an old name take their new one, unless the tree names
// the new one already.
void ApplyRenames(const Context &ctx, Node *root) {
    // Renames run in the order they were registered, so they chain: with A to B and then B to C, a
    // tree naming A ends up holding C.
    for (const auto &[old_tab, new_tab] : ctx.renames) {
        if (FindLeaf(root, new_tab.id)) continue;
        if (Node *leaf = FindLeaf(root, old_tab.id)) {
            Tab &tab = leaf->tabs[(size_t)leaf->TabIndex(old_tab.id)];
            // Overwriting in place keeps the tab's position in the row.
            tab = new_tab;
            // The active tab is stored by id, so it has to follow the rename or it would name a
            // window the leaf no longer holds.
            if (leaf->active == old_tab.id) leaf->active = new_tab.id;
        }
    }
}

// Every section read whole replaces its dock space's tree; a window it
// holds leaves any other tree.
void ApplyAll(ImGuiContext *, ImGuiSettingsHandler *handler) {
    Context &ctx = Of(handler);
    for (auto &[section_id, reader] : ctx.reading) {
        // A copy the lambda can capture (clang 14 captures no structured binding).
        const ImGuiID id = section_id;
        std::unique_ptr<Node> root = reader->Finish();
        if (!root) continue;
        // Must come before the removal below, which looks for windows in the other trees by their
        // new ids.
        ApplyRenames(ctx, root.get());
        // The tree with this same id is passed over because it is replaced as a whole just below.
        ForEachLeaf(root.get(), [&](Node *leaf) {
            for (const Tab &tab : leaf->tabs)
                for (Tree &other : ctx.trees)
                    if (other.id != id) RemoveWindow(&other.root, tab.id);
        });
        Tree *tree = FindTree(ctx, id);
        if (!tree) {
            // Growing the vector can move every Tree, so pointers from FindTree or FindPlace must
            // not be kept across this.
            ctx.trees.emplace_back();
            tree = &ctx.trees.back();
            tree->id = id;
        }
        tree->root = std::move(root);
    }
    ctx.reading.clear();
}

void WriteAll(ImGuiContext *, ImGuiSettingsHandler *handler, ImGuiTextBuffer *out) {
    for (const Tree &tree : Of(handler).trees) WriteTree(tree.id, *tree.root, out);
}

// The handler and both hooks share one raw Context pointer; this shutdown hook is the one place
// that deletes it.
void FreeContext(ImGuiContext *, ImGuiContextHook *hook) { delete static_cast<Context *>(hook->UserData); }

// Before the toolkit's new frame moves the focus off a window that was not
// shown in the last frame, a request to focus it is seen and kept.
void BeforeNewFrame(ImGuiContext *, ImGuiContextHook *hook) { FollowFocus(*static_cast<Context *>(hook->UserData)); }

}  // namespace

void Initialize() {
    // The registered handler itself is the mark that this context is already set up.
    if (ImGui::FindSettingsHandler(kSettingsType)) return;
    ImGuiContext &g = *GImGui;
    Context *ctx = new Context();
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    handler.TypeHash = ImHashStr(kSettingsType);
    handler.ClearAllFn = ClearAll;
    handler.ReadInitFn = ReadInit;
    handler.ReadOpenFn = ReadOpen;
    handler.ReadLineFn = ReadLine;
    handler.ApplyAllFn = ApplyAll;
    handler.WriteAllFn = WriteAll;
    handler.UserData = ctx;
    g.SettingsHandlers.push_back(handler);
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = FreeContext;
    hook.UserData = ctx;
    ImGui::AddContextHook(&g, &hook);
    // AddContextHook stores a copy, so the same struct can be filled in again for the second hook.
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = BeforeNewFrame;
    ImGui::AddContextHook(&g, &hook);
}

void FollowFocus(Context &ctx) {
    ImGuiContext &g = *GImGui;
    // Focus inside a child window counts as focus on its root, which is the window the trees know.
    ImGuiWindow *focus = g.NavWindow ? g.NavWindow->RootWindow : nullptr;
    // Acts only on a change of focus. Without this, a focused window would pull its tab forward
    // again each time the user picked another.
    if (focus == ctx.last_focus) return;
    ctx.last_focus = focus;
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    if (!focus || !FindPlace(ctx, focus->ID, &tree, &leaf) || leaf->shown == focus->ID) return;
    Activate(ctx, focus->ID);
    Refocus(ctx, focus->ID);
}

void Refocus(Context &ctx, ImGuiID window) {
    // There is one slot, so a later request replaces an earlier one.
    ctx.refocus = window;
    ctx.refocus_frame = ImGui::GetFrameCount();
}

Context &Current() {
    ImGuiSettingsHandler *handler = ImGui::FindSettingsHandler(kSettingsType);
    if (!handler) {
        Initialize();
        handler = ImGui::FindSettingsHandler(kSettingsType);
    }
    return Of(handler);
}

ImGuiID DockSpaceId(const char *host_window, const char *str_id) {
    // Repeats the toolkit's own hashing: a window's id is the hash of its name, and that id seeds
    // GetID at the top of its id stack.
    return ImHashStr(str_id, 0, ImHashStr(host_window));
}

Tree *FindTree(Context &ctx, ImGuiID id) {
    for (Tree &tree : ctx.trees)
        if (tree.id == id) return &tree;
    return nullptr;
}

// The outputs are written only when a leaf is found, so callers start them at null.
bool FindPlace(Context &ctx, ImGuiID window, Tree **tree, Node **leaf) {
    for (Tree &t : ctx.trees)
        if (Node *found = FindLeaf(t.root.get(), window)) {
            *tree = &t;
            *leaf = found;
            return true;
        }
    return false;
}

void Undock(Context &ctx, ImGuiID window) {
    // RemoveWindow gets the address of the root pointer, so cached Node pointers should be looked
    // up again afterwards.
    for (Tree &tree : ctx.trees) RemoveWindow(&tree.root, window);
    ImGui::MarkIniSettingsDirty();
}

void Activate(Context &ctx, ImGuiID window) {
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    // Leaving early for a floating or already active window also avoids a needless settings save.
    if (!FindPlace(ctx, window, &tree, &leaf) || leaf->active == window) return;
    leaf->active = window;
    ImGui::MarkIniSettingsDirty();
}

bool BegunLately(const Context &ctx, ImGuiID window) {
    auto found = ctx.windows.find(window);
    // In frame 10 a window last begun in frame 9 or 10 counts, and one last begun in frame 8 does
    // not.
    return found != ctx.windows.end() && found->second.last_frame >= ImGui::GetFrameCount() - 1;
}

WindowDock FindWindowDock(const char *name) {
    Context &ctx = Current();
    WindowDock dock;
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    const ImGuiID id = WindowId(name);
    // A floating window gets the defaults: not docked, tab index -1.
    if (!FindPlace(ctx, id, &tree, &leaf)) return dock;
    dock.docked = true;
    dock.dock_space = tree->id;
    dock.shown = leaf->shown == id;
    dock.leaf_min = leaf->rect.Min;
    dock.leaf_max = leaf->rect.Max;
    dock.tab_index = leaf->TabIndex(id);
    const WindowState &state = ctx.windows[id];
    dock.has_tab = state.tab_frame == tree->layout_frame;
    dock.tab_min = state.tab.Min;
    dock.tab_max = state.tab.Max;
    return dock;
}

std::string OverlayName(ImGuiID dock_space) {
    char name[32];
    // The id is padded to eight hex digits, so 0x1A2B gives "##dock_00001A2B". DrawOverlay begins
    // its window under this name and IsTabHovered compares against it, so both must get it here.
    snprintf(name, sizeof(name), "##dock_%08X", dock_space);
    return name;
}

bool IsTabHovered(const char *name) {
    const WindowDock dock = FindWindowDock(name);
    if (!dock.has_tab) return false;
    const ImGuiWindow *hovered = GImGui->HoveredWindow;
    // The tabs are drawn in the overlay, so any other hovered window means the tab is covered. The
    // last argument turns off clipping to the current window, which may be unrelated to the tab.
    return hovered && hovered->Name == OverlayName(dock.dock_space) &&
           ImGui::IsMouseHoveringRect(dock.tab_min, dock.tab_max, false);
}

void RenameWindow(const char *old_name, const char *new_name) {
    Context &ctx = Current();
    const Tab old_tab = {StoredName(old_name), WindowId(old_name)};
    const Tab new_tab = {StoredName(new_name), WindowId(new_name)};
    // The first rename of an old name wins; later ones are ignored.
    for (const auto &rename : ctx.renames)
        if (rename.first.id == old_tab.id) return;
    ctx.renames.emplace_back(old_tab, new_tab);
}

bool HasLayout(ImGuiID id) {
    Tree *tree = FindTree(Current(), id);
    if (!tree) return false;
    bool any = false;
    // Tabs of windows that were never begun count too.
    ForEachLeaf(tree->root.get(), [&](Node *leaf) { any = any || !leaf->tabs.empty(); });
    return any;
}

}  // namespace fyr_dock
