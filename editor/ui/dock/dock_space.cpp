// A dock space's frame: following focus requests and window drags, laying
// the tree out, and the overlay window behind the docked windows that holds
// the tab rows and the splitters and takes their mouse input.
#include <algorithm>
#include <cstring>

#include "editor/ui/dock/dock_context.h"

namespace fyr_dock {

namespace {

// The share of the dock space a window docked beside the whole tree takes.
constexpr float kBesideAllShare = 0.25f;

float SplitterSize() { return IM_FLOOR(std::max(2.0f, ImGui::GetFontSize() * 0.3f)); }
float MinLeafSize() { return TabRowHeight() * 2.0f; }
int AxisIndex(Axis axis) { return axis == Axis::X ? 0 : 1; }

// Notes in every node whether any window of its subtree was begun lately.
bool MarkShowing(const Context &ctx, Node *node) {
    if (node->IsLeaf()) {
        node->empty = true;
        for (const Tab &tab : node->tabs)
            if (BegunLately(ctx, tab.id)) node->empty = false;
        return !node->empty;
    }
    const bool first = MarkShowing(ctx, node->child[0].get());
    const bool second = MarkShowing(ctx, node->child[1].get());
    node->empty = !first && !second;
    return !node->empty;
}

// A split one side of which shows no window while the other does: the
// other side takes the whole of it (the last tab moved away from a leaf
// closes the area it leaves). With windows on neither side both keep
// their room.
int SoleShowingChild(const Node &split) {
    if (split.child[0]->empty == split.child[1]->empty) return -1;
    return split.child[0]->empty ? 1 : 0;
}

void Layout(Node *node, const ImRect &rect, bool collapsed = false) {
    node->rect = rect;
    node->collapsed = collapsed;
    if (node->IsLeaf()) return;
    const int sole = collapsed ? -1 : SoleShowingChild(*node);
    if (sole >= 0) {
        Layout(node->child[sole].get(), rect);
        Layout(node->child[1 - sole].get(), ImRect(rect.Min, rect.Min), true);
        return;
    }
    const int a = AxisIndex(node->axis);
    const float room = std::max(0.0f, rect.Max[a] - rect.Min[a] - SplitterSize());
    ImRect first = rect, second = rect;
    first.Max[a] = rect.Min[a] + IM_FLOOR(room * node->fraction);
    second.Min[a] = first.Max[a] + SplitterSize();
    Layout(node->child[0].get(), first, collapsed);
    Layout(node->child[1].get(), second, collapsed);
}

ImRect SplitterRect(const Node &split) {
    const int a = AxisIndex(split.axis);
    ImRect bar = split.rect;
    bar.Min[a] = split.child[0]->rect.Max[a];
    bar.Max[a] = split.child[1]->rect.Min[a];
    return bar;
}

// The window a leaf shows: its active tab, unless that was not begun lately
// while another was; with none begun yet the active one gets its chance.
void ChooseShown(const Context &ctx, Node *leaf) {
    leaf->shown = leaf->active;
    if (BegunLately(ctx, leaf->active)) return;
    for (const Tab &tab : leaf->tabs)
        if (BegunLately(ctx, tab.id)) {
            leaf->shown = tab.id;
            return;
        }
}

// --- Focus and drags, once per frame ---

// Where a dragged window would dock: a leaf (among its tabs or beside it),
// or beside the whole tree (leaf null).
struct DropTarget {
    Node *leaf = nullptr;
    Zone zone = Zone::Centre;
};

constexpr Zone kZones[5] = {Zone::Centre, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};

Node *LeafAt(Tree &tree, ImVec2 point) {
    Node *found = nullptr;
    ForEachLeaf(tree.root.get(), [&](Node *leaf) {
        if (!found && leaf->rect.Contains(point)) found = leaf;
    });
    return found;
}

bool FindDropTarget(Tree &tree, ImVec2 mouse, DropTarget *target) {
    if (!tree.rect.Contains(mouse)) return false;
    if (!tree.root->IsLeaf())
        for (int i = 1; i < 5; ++i)
            if (DropTargetRect(tree.rect, kZones[i], true).Contains(mouse)) {
                *target = {nullptr, kZones[i]};
                return true;
            }
    Node *leaf = LeafAt(tree, mouse);
    if (!leaf) return false;
    for (Zone zone : kZones)
        if (DropTargetRect(leaf->rect, zone, false).Contains(mouse)) {
            *target = {leaf, zone};
            return true;
        }
    return false;
}

// The part of `r` a window docked at `zone` with `share` of it would take.
ImRect ZoneRect(ImRect r, Zone zone, float share) {
    switch (zone) {
    case Zone::Left: r.Max.x = r.Min.x + r.GetWidth() * share; break;
    case Zone::Right: r.Min.x = r.Max.x - r.GetWidth() * share; break;
    case Zone::Top: r.Max.y = r.Min.y + r.GetHeight() * share; break;
    case Zone::Bottom: r.Min.y = r.Max.y - r.GetHeight() * share; break;
    case Zone::Centre: break;
    }
    return r;
}

ImRect PreviewRect(const Tree &tree, const DropTarget &target) {
    if (!target.leaf) return ZoneRect(tree.rect, target.zone, kBesideAllShare);
    return ZoneRect(target.leaf->rect, target.zone, 0.5f);
}

// One drop target: a framed square with a sketch of where the window goes.
void DrawTarget(ImDrawList *draw, const ImRect &square, Zone zone, bool hovered) {
    const ImU32 accent = ImGui::GetColorU32(ImGuiCol_DragDropTarget);
    draw->AddRectFilled(square.Min, square.Max, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.9f), 3.0f);
    draw->AddRect(square.Min, square.Max, accent, 3.0f);
    ImRect inner(square.Min + ImVec2(4, 4), square.Max - ImVec2(4, 4));
    draw->AddRect(inner.Min, inner.Max, ImGui::GetColorU32(ImGuiCol_Text, 0.5f));
    const ImRect part = ZoneRect(inner, zone, 0.5f);
    draw->AddRectFilled(part.Min, part.Max, hovered ? accent : ImGui::GetColorU32(ImGuiCol_Text, 0.35f));
}

// A window dropped over a leaf of a tree laid out in the last frame docks
// where the preview showed.
void Drop(Context &ctx, ImGuiID window) {
    const auto state = ctx.windows.find(window);
    // A name with a line break could not be written back as one line.
    if (state == ctx.windows.end() || strpbrk(state->second.title.c_str(), "\r\n")) return;
    for (Tree &tree : ctx.trees) {
        DropTarget target;
        if (tree.layout_frame < ImGui::GetFrameCount() - 1) continue;
        if (!FindDropTarget(tree, ImGui::GetIO().MousePos, &target)) continue;
        const Tab tab = {StoredName(state->second.title.c_str()), window};
        if (target.leaf) DockInto(target.leaf, target.zone, tab);
        else DockBesideAll(&tree.root, target.zone, tab, kBesideAllShare);
        ImGui::MarkIniSettingsDirty();
        return;
    }
}

// Watches the floating window the toolkit moves: a layer window that is
// dragged is a docking candidate, and docks where it is released.
void FollowDrag(Context &ctx) {
    ImGuiContext &g = *GImGui;
    ImGuiWindow *moving = g.MovingWindow ? g.MovingWindow->RootWindow : nullptr;
    if (ctx.drag.window && (!moving || moving->ID != ctx.drag.window)) {
        const Drag ended = ctx.drag;
        ctx.drag = Drag();
        Tree *tree = nullptr;
        Node *leaf = nullptr;
        if (ended.moved && !g.IO.MouseDown[0] && !FindPlace(ctx, ended.window, &tree, &leaf))
            Drop(ctx, ended.window);
    }
    if (!moving || !ctx.windows.count(moving->ID)) return;
    Tree *tree = nullptr;
    Node *leaf = nullptr;
    if (FindPlace(ctx, moving->ID, &tree, &leaf)) return;
    ctx.drag.window = moving->ID;
    ctx.drag.moved = ctx.drag.moved || ImGui::IsMouseDragging(0);
}

// While a window is dragged over the dock space: the targets of the leaf
// under the mouse and of the dock space's edges, and the part of the space
// the hovered target would give the window.
void DrawDropTargets(Context &ctx, Tree &tree) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!ctx.drag.window || !ctx.drag.moved || !tree.rect.Contains(mouse)) return;
    DropTarget target;
    const bool found = FindDropTarget(tree, mouse, &target);
    ImDrawList *draw = ImGui::GetForegroundDrawList();
    if (found) {
        const ImRect r = PreviewRect(tree, target);
        draw->AddRectFilled(r.Min, r.Max, ImGui::GetColorU32(ImGuiCol_DragDropTarget, 0.25f));
        draw->AddRect(r.Min, r.Max, ImGui::GetColorU32(ImGuiCol_DragDropTarget), 0.0f, 0, 2.0f);
    }
    if (!tree.root->IsLeaf())
        for (int i = 1; i < 5; ++i)
            DrawTarget(draw, DropTargetRect(tree.rect, kZones[i], true), kZones[i],
                       found && !target.leaf && target.zone == kZones[i]);
    if (Node *leaf = LeafAt(tree, mouse))
        for (Zone zone : kZones)
            DrawTarget(draw, DropTargetRect(leaf->rect, zone, false), zone,
                       found && target.leaf == leaf && target.zone == zone);
}

// --- The overlay: splitters and tab rows ---

// What the mouse asked of the tree this frame, done after the drawing.
struct Action {
    enum Kind { None, Activate, Close, Undock, Swap } kind = None;
    ImGuiID window = 0;
    ImGuiID other = 0;  // Swap: the neighbour
    Node *leaf = nullptr;
    ImVec2 grab;  // Undock: the mouse's offset in the tab
};

void Splitters(Node *node) {
    if (node->IsLeaf() || node->collapsed) return;
    if (SoleShowingChild(*node) >= 0) {
        // No bar beside an area that takes no room.
        Splitters(node->child[0].get());
        Splitters(node->child[1].get());
        return;
    }
    const int a = AxisIndex(node->axis);
    const ImRect bar = SplitterRect(*node);
    ImRect hit = bar;
    hit.Min[a] -= 2.0f;
    hit.Max[a] += 2.0f;
    const ImGuiID id = ImGui::GetID(node);
    ImGui::ItemAdd(hit, id);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(hit, id, &hovered, &held);
    if (hovered || held)
        ImGui::SetMouseCursor(node->axis == Axis::X ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (held) {
        const float room = std::max(1.0f, node->rect.Max[a] - node->rect.Min[a] - SplitterSize());
        const float limit = IM_FLOOR(std::min(room * 0.5f, MinLeafSize()));
        const float bar_start = ImGui::GetIO().MousePos[a] - GImGui->ActiveIdClickOffset[a] + 2.0f;
        const float first = ImClamp(IM_FLOOR(bar_start - node->rect.Min[a] + 0.5f), limit, room - limit);
        // The middle of the pixel: the four decimals the settings text keeps
        // give the same width back at any size up to 10000 pixels.
        const float fraction = (first + 0.5f) / room;
        if (fraction != node->fraction) {
            node->fraction = fraction;
            ImGui::MarkIniSettingsDirty();
            Layout(node, node->rect, node->collapsed);
        }
    }
    if (hovered || held) {
        const ImRect drawn = SplitterRect(*node);
        ImGui::GetWindowDrawList()->AddRectFilled(
            drawn.Min, drawn.Max, ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered));
    }
    Splitters(node->child[0].get());
    Splitters(node->child[1].get());
}

struct TabItem {
    ImGuiID window;
    const char *label;
    const char *label_end;
    bool closable;
    bool unsaved;
    ImRect rect;
};

// The unsaved-changes dot after a tab's label.
float UnsavedMarkWidth() { return ImGui::GetFontSize() * 0.6f; }

// The tabs a leaf shows (its windows begun lately), laid out along its row
// and narrowed together when they do not fit.
std::vector<TabItem> TabItems(const Context &ctx, const Node &leaf) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const float close = ImGui::GetFontSize();
    std::vector<TabItem> items;
    float total = 0.0f;
    for (const Tab &tab : leaf.tabs) {
        if (!BegunLately(ctx, tab.id)) continue;
        const WindowState &state = ctx.windows.at(tab.id);
        const char *label = state.title.c_str();
        const char *end = ImGui::FindRenderedTextEnd(label);
        const float width = ImGui::CalcTextSize(label, end).x + style.FramePadding.x * 2.0f +
                            (state.closable ? close : 0.0f) + (state.unsaved ? UnsavedMarkWidth() : 0.0f);
        items.push_back({tab.id, label, end, state.closable, state.unsaved, ImRect(0, 0, width, 0)});
        total += width + 1.0f;
    }
    const float room = leaf.rect.GetWidth();
    const float scale = total > room && total > 0.0f ? room / total : 1.0f;
    float x = leaf.rect.Min.x;
    for (TabItem &item : items) {
        const float width = IM_FLOOR(item.rect.Max.x * scale);
        item.rect = ImRect(x, leaf.rect.Min.y, x + width, leaf.rect.Min.y + TabRowHeight());
        x += width + 1.0f;
    }
    return items;
}

void DrawTab(const TabItem &item, bool shown, bool focused, bool hovered) {
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImGuiStyle &style = ImGui::GetStyle();
    // A hidden tab is a shade lighter than its row; the shown one takes the
    // theme's tab colour, strongest in the leaf that has the focus.
    ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg, 0.5f);
    if (shown) fill = ImGui::GetColorU32(focused ? ImGuiCol_TabActive : ImGuiCol_TabUnfocusedActive);
    else if (hovered) fill = ImGui::GetColorU32(ImGuiCol_TabHovered);
    draw->AddRectFilled(item.rect.Min, item.rect.Max, fill, style.TabRounding, ImDrawFlags_RoundCornersTop);
    ImRect text = item.rect;
    text.Min.x += style.FramePadding.x;
    text.Max.x -= item.closable ? ImGui::GetFontSize() : style.FramePadding.x * 0.5f;
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text, shown || hovered ? 1.0f : 0.6f);
    if (item.unsaved) {
        text.Max.x -= UnsavedMarkWidth();
        const ImVec2 dot(text.Max.x + UnsavedMarkWidth() * 0.5f, item.rect.GetCenter().y);
        draw->AddCircleFilled(dot, ImGui::GetFontSize() * 0.17f, ink);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ink);
    ImGui::RenderTextClipped(text.Min, text.Max, item.label, item.label_end, nullptr, ImVec2(0.0f, 0.5f));
    ImGui::PopStyleColor();
}

// The close button at a tab's right end: a cross, on a disc when hovered.
struct CloseButton {
    ImVec2 centre;
    bool hovered = false;
    bool pressed = false;
};

CloseButton CloseInput(const TabItem &item) {
    const float size = ImGui::GetFontSize();
    CloseButton button;
    button.centre = ImVec2(item.rect.Max.x - size * 0.5f - 1.0f, item.rect.GetCenter().y);
    const ImVec2 half(size * 0.4f, size * 0.4f);
    const ImRect bb(button.centre - half, button.centre + half);
    const ImGuiID id = ImGui::GetCurrentWindow()->GetID((int)(item.window ^ 0x5ca1ab1eu));
    ImGui::ItemAdd(bb, id);
    bool held = false;
    button.pressed = ImGui::ButtonBehavior(bb, id, &button.hovered, &held);
    return button;
}

void DrawClose(const CloseButton &button) {
    const float size = ImGui::GetFontSize();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    if (button.hovered) draw->AddCircleFilled(button.centre, size * 0.4f, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
    const float r = size * 0.18f;
    const ImU32 cross = ImGui::GetColorU32(ImGuiCol_Text);
    draw->AddLine(button.centre + ImVec2(-r, -r), button.centre + ImVec2(r, r), cross);
    draw->AddLine(button.centre + ImVec2(r, -r), button.centre + ImVec2(-r, r), cross);
}

// A held tab: dragged along the row it swaps with the neighbour it passes;
// dragged away from the row it undocks.
void DragTab(const std::vector<TabItem> &items, size_t i, Node *leaf, Action *action) {
    const ImGuiIO &io = ImGui::GetIO();
    if (!ImGui::IsMouseDragging(0)) return;
    const ImRect &row = items[i].rect;
    const float reach = TabRowHeight();
    if (io.MousePos.y < row.Min.y - reach || io.MousePos.y > row.Max.y + reach ||
        io.MousePos.x < leaf->rect.Min.x - reach || io.MousePos.x > leaf->rect.Max.x + reach) {
        *action = {Action::Undock, items[i].window, 0, leaf, io.MouseClickedPos[0] - row.Min};
        return;
    }
    if (io.MouseDelta.x < 0.0f && i > 0 && io.MousePos.x < items[i - 1].rect.GetCenter().x)
        *action = {Action::Swap, items[i].window, items[i - 1].window, leaf, {}};
    else if (io.MouseDelta.x > 0.0f && i + 1 < items.size() && io.MousePos.x > items[i + 1].rect.GetCenter().x)
        *action = {Action::Swap, items[i].window, items[i + 1].window, leaf, {}};
}

void TabRow(Context &ctx, Node *leaf, ImGuiID focus, Action *action) {
    const std::vector<TabItem> items = TabItems(ctx, *leaf);
    for (const TabItem &item : items) {
        WindowState &state = ctx.windows.at(item.window);
        state.tab = item.rect;
        state.tab_frame = ImGui::GetFrameCount();
    }
    const bool focused = focus != 0 && leaf->TabIndex(focus) >= 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const TabItem &item = items[i];
        const bool shown = leaf->shown == item.window;
        // The close button takes the mouse before the tab under it.
        CloseButton close;
        if (item.closable) close = CloseInput(item);
        if (close.pressed) *action = {Action::Close, item.window, 0, leaf, {}};
        const ImGuiID id = ImGui::GetCurrentWindow()->GetID((int)item.window);
        ImGui::ItemAdd(item.rect, id);
        bool hovered = false, held = false;
        if (ImGui::ButtonBehavior(item.rect, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick))
            *action = {Action::Activate, item.window, 0, leaf, {}};
        if (held) {
            // The tab stays held while its window takes the focus.
            GImGui->ActiveIdNoClearOnFocusLoss = true;
            DragTab(items, i, leaf, action);
        }
        DrawTab(item, shown, focused, hovered || close.hovered);
        if (item.closable && (shown || hovered || close.hovered)) DrawClose(close);
    }
    // The leaf that has the focus underlines its tab row.
    if (focused && !items.empty()) {
        const float y = leaf->rect.Min.y + TabRowHeight() - 1.0f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(leaf->rect.Min.x, y), ImVec2(leaf->rect.Max.x, y),
                                            ImGui::GetColorU32(ImGuiCol_TabActive), 2.0f);
    }
}

// A tab dragged off its row: the window floats under the mouse, held by the
// toolkit's own window move, its title bar where the tab was grabbed.
void StartUndock(Context &ctx, const Action &action, const ImRect &dock) {
    const std::string title = ctx.windows.at(action.window).title;
    Undock(ctx, action.window);
    ImGuiWindow *window = ImGui::FindWindowByName(title.c_str());
    if (!window) return;
    const ImVec2 size = ImClamp(window->Size, ImVec2(200.0f, 150.0f),
                                ImMax(ImVec2(200.0f, 150.0f), dock.GetSize() * 0.5f));
    const ImVec2 grab(ImMin(action.grab.x, size.x - 20.0f), ImGui::GetFrameHeight() * 0.5f);
    window->Flags &= ~(ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::SetWindowSize(window, size);
    ImGui::SetWindowPos(window, ImGui::GetIO().MousePos - grab);
    ImGui::StartMouseMovingWindow(window);
    GImGui->ActiveIdClickOffset = grab;
    ctx.drag.window = action.window;
    ctx.drag.moved = true;
}

void Apply(Context &ctx, const Action &action, const ImRect &dock) {
    switch (action.kind) {
    case Action::None: break;
    case Action::Activate:
        Activate(ctx, action.window);
        action.leaf->shown = action.window;
        Refocus(ctx, action.window);
        break;
    case Action::Close: ctx.windows.at(action.window).close_requested = true; break;
    case Action::Swap:
        std::swap(action.leaf->tabs[action.leaf->TabIndex(action.window)],
                  action.leaf->tabs[action.leaf->TabIndex(action.other)]);
        ImGui::MarkIniSettingsDirty();
        break;
    case Action::Undock: StartUndock(ctx, action, dock); break;
    }
}

void DrawOverlay(Context &ctx, Tree &tree) {
    ImGui::SetNextWindowPos(tree.rect.Min);
    ImGui::SetNextWindowSize(tree.rect.GetSize());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin(OverlayName(tree.id).c_str(), nullptr, flags);
    ImGui::PopStyleVar(4);
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    ImGui::GetWindowDrawList()->AddRectFilled(tree.rect.Min, tree.rect.Max, ImGui::GetColorU32(ImGuiCol_TitleBg));
    Splitters(tree.root.get());
    ImGuiWindow *nav = GImGui->NavWindow;
    const ImGuiID focus = nav ? nav->RootWindow->ID : 0;
    Action action;
    ForEachLeaf(tree.root.get(), [&](Node *leaf) { TabRow(ctx, leaf, focus, &action); });
    Apply(ctx, action, tree.rect);
    ImGui::End();
}

}  // namespace

float TabRowHeight() { return IM_FLOOR(ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 1.5f); }

ImRect DropTargetRect(const ImRect &area, Zone zone, bool whole_space) {
    const float size = IM_FLOOR(ImGui::GetFontSize() * 2.0f);
    const ImVec2 half(size * 0.5f, size * 0.5f);
    ImVec2 c = area.GetCenter();
    // A leaf's targets form a cross at its middle; the dock space's sit in
    // the middle of its edges.
    const float step = size + 4.0f;
    const float inset = size * 0.5f + 4.0f;
    switch (zone) {
    case Zone::Left: c.x = whole_space ? area.Min.x + inset : c.x - step; break;
    case Zone::Right: c.x = whole_space ? area.Max.x - inset : c.x + step; break;
    case Zone::Top: c.y = whole_space ? area.Min.y + inset : c.y - step; break;
    case Zone::Bottom: c.y = whole_space ? area.Max.y - inset : c.y + step; break;
    case Zone::Centre: break;
    }
    return ImRect(c - half, c + half);
}

ImRect ContentRect(const Node &leaf) {
    ImRect content = leaf.rect;
    content.Min.y = ImMin(content.Max.y, content.Min.y + TabRowHeight());
    return content;
}

void DockSpace(ImGuiID id, const ImVec2 &size) {
    Context &ctx = Current();
    if (ctx.frame_work_done != ImGui::GetFrameCount()) {
        ctx.frame_work_done = ImGui::GetFrameCount();
        FollowFocus(ctx);
        FollowDrag(ctx);
    }
    Tree *tree = FindTree(ctx, id);
    if (!tree) {
        ctx.trees.emplace_back();
        tree = &ctx.trees.back();
        tree->id = id;
        tree->root = std::make_unique<Node>();
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent(size.x > 0.0f ? size.x : avail.x, size.y > 0.0f ? size.y : avail.y);
    ImGui::Dummy(extent);
    tree->rect = ImRect(at, at + ImMax(extent, ImVec2(1.0f, 1.0f)));
    tree->layout_frame = ImGui::GetFrameCount();
    MarkShowing(ctx, tree->root.get());
    Layout(tree->root.get(), tree->rect);
    ForEachLeaf(tree->root.get(), [&](Node *leaf) { ChooseShown(ctx, leaf); });
    DrawOverlay(ctx, *tree);
    // Actions may have changed the tree: lay it out again for the windows.
    tree = FindTree(ctx, id);
    MarkShowing(ctx, tree->root.get());
    Layout(tree->root.get(), tree->rect);
    ForEachLeaf(tree->root.get(), [&](Node *leaf) { ChooseShown(ctx, leaf); });
    DrawDropTargets(ctx, *tree);
}

}  // namespace fyr_dock
