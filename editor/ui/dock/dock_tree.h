// The split tree of one dock space and its settings text.
//
// A node is either a split (two children side by side along x, or one above
// the other along y, the first taking `fraction` of the room left by the
// splitter) or a leaf (a row of tabs, one window each, one of them active).
// Windows are known by their name as the toolkit hashes it: for "Title###key"
// the stored name is "###key", so a title may change without moving the
// window.
//
// Settings text of a tree (one section per dock space, the nodes in
// pre-order, a split followed by its first and then its second child):
//
//   [Dock][0x5A1B2C3D]
//   Split=X,0.2000        split along x, the first child 20 % wide
//   Leaf=0                a leaf whose active tab is its tab 0
//   Tab=###effect_library_tab
//   Split=Y,0.6500
//   Leaf=1
//   Tab=Preview
//   Tab=Animation
//   Leaf=0
//   Tab=History
//
// The writer is the one canonical form: reading a written text and writing
// it again gives the same bytes.
#pragma once

// The toolkit's vector arithmetic (IMGUI_DEFINE_MATH_OPERATORS, set by the
// fyr_imgui target), for the layer's geometry.
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace fyr_dock {

enum class Axis { X, Y };

// Where a window dropped onto a leaf goes: among its tabs, or into a new
// leaf beside one of its edges.
enum class Zone { Centre, Left, Right, Top, Bottom };

struct Tab {
    std::string name;  // the stored name ("###key" or the whole name)
    ImGuiID id = 0;    // the toolkit's window id: ImHashStr(name)
};

struct Node {
    Node *parent = nullptr;
    std::unique_ptr<Node> child[2];  // both set on a split, none on a leaf
    Axis axis = Axis::X;
    float fraction = 0.5f;  // the first child's share of a split
    std::vector<Tab> tabs;  // a leaf's windows, in tab order
    ImGuiID active = 0;     // a leaf's active window (0 with no tabs)

    // Filled by each layout: the node's rectangle, and for a leaf the window
    // shown in it this frame (0: none). A subtree none of whose windows was
    // begun lately is `empty`; beside a sibling that shows a window it is
    // `collapsed`: it gets no room, and keeps its windows' places for when
    // they are begun again.
    ImRect rect;
    ImGuiID shown = 0;
    bool empty = false;
    bool collapsed = false;

    bool IsLeaf() const { return !child[0]; }
    int TabIndex(ImGuiID id) const;
};

// The name a window is stored under, and its id.
std::string StoredName(const char *name);
ImGuiID WindowId(const char *name);

// --- Building trees (layouts written in code, and the default empty one) ---

// A leaf with the given windows, the first active.
std::unique_ptr<Node> MakeLeaf(std::initializer_list<const char *> windows);
// A split of two subtrees.
std::unique_ptr<Node> MakeSplit(Axis axis, float fraction, std::unique_ptr<Node> first,
                                std::unique_ptr<Node> second);

// --- Queries and edits ---

// The leaf holding a window, or null.
Node *FindLeaf(Node *root, ImGuiID window);
// Calls `visit` for every leaf in pre-order.
template <typename Visit> void ForEachLeaf(Node *node, Visit &&visit) {
    if (node->IsLeaf()) {
        visit(node);
        return;
    }
    ForEachLeaf(node->child[0].get(), visit);
    ForEachLeaf(node->child[1].get(), visit);
}

// Adds a window to a leaf: among its tabs (made active) or in a new leaf
// split off at one of its edges, half of it.
void DockInto(Node *leaf, Zone zone, const Tab &tab);
// Adds a window in a new leaf beside the whole tree, at one of its edges,
// taking `share` of it.
void DockBesideAll(std::unique_ptr<Node> *root, Zone zone, const Tab &tab, float share);
// Takes a window out of its leaf; a leaf left without tabs goes and its
// sibling takes its parent's place (the root stays, empty). `root` may be
// replaced.
void RemoveWindow(std::unique_ptr<Node> *root, ImGuiID window);

// --- Settings text ---

// Appends the section of a tree (header, nodes, blank line).
void WriteTree(ImGuiID dock_space, const Node &root, ImGuiTextBuffer *out);
// The section of a tree as a string (for layouts written in code).
std::string TreeText(ImGuiID dock_space, const Node &root);
// The dock space id of a section name ("0x" and eight hexadecimal digits);
// false when the name is not one.
bool ParseSectionName(const char *name, ImGuiID *dock_space);

// Reads the lines of one section. Any line it does not understand, a tree
// left incomplete, a window named twice or an active index out of range
// makes the whole section damaged: Finish then gives nothing.
class TreeReader {
public:
    void ReadLine(const char *line);  // an empty line is skipped
    void MarkDamaged() { damaged_ = true; }
    // The tree read, or null when the section was damaged or empty.
    std::unique_ptr<Node> Finish();
    bool Damaged() const { return damaged_; }

private:
    void AddNode(std::unique_ptr<Node> node);

    std::unique_ptr<Node> root_;
    std::vector<Node *> open_;  // splits still waiting for a child
    Node *leaf_ = nullptr;      // the leaf whose tabs are being read
    int leaf_active_ = 0;       // its active index as read
    std::vector<int> actives_;  // the active index of every leaf, in order
    std::vector<Node *> leaves_;
    int nodes_ = 0;
    bool damaged_ = false;
};

}  // namespace fyr_dock
