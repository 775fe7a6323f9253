// Windows begun through the dock layer: docked ones fill their leaf while
// they are its active tab, the others float as the toolkit's own windows.
#include "editor/ui/dock/dock_context.h"

namespace fyr_dock {

namespace {

// A docked window is placed by its leaf every frame and drawn under the
// floating ones; its title and settings are the tree's business.
constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;

bool Skip(Context &ctx) {
    ctx.begun.push_back(false);
    return false;
}

}  // namespace

bool BeginWindow(const char *name, bool *p_open, ImGuiWindowFlags flags) {
    Context &ctx = Current();
    const ImGuiID id = WindowId(name);
    WindowState &state = ctx.windows[id];
    state.title = name;
    state.last_frame = ImGui::GetFrameCount();
    state.closable = p_open != nullptr;
    state.unsaved = (flags & ImGuiWindowFlags_UnsavedDocument) != 0;
    if (state.close_requested) {
        // Closed: its tab goes at once, not one frame later.
        state.close_requested = false;
        state.last_frame = -1;
        if (p_open) *p_open = false;
        return Skip(ctx);
    }
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    if (!FindPlace(ctx, id, &tree, &leaf)) {
        ctx.begun.push_back(true);
        return ImGui::Begin(name, p_open, flags);
    }
    // A leaf that got no room in this frame's layout shows its window from
    // the next frame on, once the window counts as begun.
    if (tree->layout_frame != ImGui::GetFrameCount() || leaf->shown != id || leaf->collapsed) return Skip(ctx);
    const ImRect content = ContentRect(*leaf);
    ImGui::SetNextWindowPos(content.Min);
    ImGui::SetNextWindowSize(content.GetSize());
    ctx.begun.push_back(true);
    // Its leaf sizes it: no auto-resizing while docked.
    const bool open = ImGui::Begin(name, nullptr, (flags & ~ImGuiWindowFlags_AlwaysAutoResize) | kDockedFlags);
    // A docked window stays behind the floating ones, which are in front
    // from their first frame, but in front of its dock space's tab rows
    // (laid out before it this frame), which would take its mouse input.
    if (ImGui::GetCurrentWindow()->Appearing) {
        ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
        if (ImGuiWindow *overlay = ImGui::FindWindowByName(OverlayName(tree->id).c_str()))
            ImGui::BringWindowToDisplayBack(overlay);
    }
    if (ctx.refocus == id && ctx.refocus_frame >= ImGui::GetFrameCount() - 1) {
        ctx.refocus = 0;
        // Focusing a window closes the popups open over it: a modal one,
        // which blocks the windows behind it anyway, keeps the focus.
        if (!ImGui::GetTopMostPopupModal()) {
            ImGui::FocusWindow(ImGui::GetCurrentWindow());
            ctx.last_focus = ImGui::GetCurrentWindow();
        }
    }
    return open;
}

void EndWindow() {
    Context &ctx = Current();
    IM_ASSERT(!ctx.begun.empty() && "EndWindow without BeginWindow");
    if (ctx.begun.empty()) return;
    const bool begun = ctx.begun.back();
    ctx.begun.pop_back();
    if (begun) ImGui::End();
}

void FocusWindow(const char *name) {
    Context &ctx = Current();
    const ImGuiID id = WindowId(name);
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    if (!FindPlace(ctx, id, &tree, &leaf)) {
        ImGuiWindow *window = ImGui::FindWindowByName(name);
        if (window && !ImGui::GetTopMostPopupModal()) ImGui::FocusWindow(window);
        return;
    }
    Activate(ctx, id);
    Refocus(ctx, id);
}

}  // namespace fyr_dock
