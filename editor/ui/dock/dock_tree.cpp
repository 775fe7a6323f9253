// The split tree of a dock space: building, edits and its settings text.
#include "editor/ui/dock/dock_tree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace fyr_dock {

namespace {

// Bounds that keep a damaged or hostile text from building a huge tree.
constexpr int kMaxNodes = 512;
// The count tested against this is of splits still waiting for a child, not of levels. A split
// added as a second child pops its parent first, so a chain of second children is bounded by
// kMaxNodes instead.
constexpr size_t kMaxDepth = 32;
// Fractions outside this range would leave a child with no room at all.
constexpr float kMinFraction = 0.001f;
constexpr float kMaxFraction = 0.999f;

// The value of "Key=value" when the line starts with the key, else null.
const char *Value(const char *line, const char *key) {
    const size_t length = strlen(key);
    // Once the key has matched, line[length] is at worst the terminator, so the read stays inside
    // the string. Requiring '=' there keeps a longer word such as "Splitter=" from passing as
    // "Split".
    if (strncmp(line, key, length) != 0 || line[length] != '=') return nullptr;
    return line + length + 1;
}

bool ParseFraction(const char *text, float *fraction) {
    char *end = nullptr;
    // strtof sets errno only on an error, so a value left from an earlier call has to be cleared
    // first.
    errno = 0;
    const float value = strtof(text, &end);
    if (end == text || *end != 0 || errno != 0) return false;
    // Written as a negated range test so that "nan", which strtof accepts, fails too.
    if (!(value >= kMinFraction && value <= kMaxFraction)) return false;
    *fraction = value;
    return true;
}

bool ParseIndex(const char *text, int *index) {
    // strtol would also take leading blanks and a sign; asking for a digit first rejects " 1",
    // "+1" and "-1", and ensures that something is converted.
    if (*text < '0' || *text > '9') return false;
    char *end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (*end != 0 || errno != 0 || value > 1000000) return false;
    *index = (int)value;
    return true;
}

void WriteNode(const Node &node, ImGuiTextBuffer *out) {
    if (!node.IsLeaf()) {
        // Four decimals are stable after one pass: a third is written as 0.3333, read back as
        // that, and written the same again.
        out->appendf("Split=%c,%.4f\n", node.axis == Axis::X ? 'X' : 'Y', node.fraction);
        WriteNode(*node.child[0], out);
        WriteNode(*node.child[1], out);
        return;
    }
    // An active id not among the tabs gives -1 and is written as 0, the one index Finish accepts
    // for a leaf without tabs.
    const int active = node.TabIndex(node.active);
    out->appendf("Leaf=%d\n", active < 0 ? 0 : active);
    for (const Tab &tab : node.tabs) out->appendf("Tab=%s\n", tab.name.c_str());
}

// Sets both links together, since edits walk up through `parent`. Whatever the slot held before is
// destroyed by the assignment.
void Adopt(Node *parent, int slot, std::unique_ptr<Node> child) {
    child->parent = parent;
    parent->child[slot] = std::move(child);
}

}  // namespace

int Node::TabIndex(ImGuiID id) const {
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return (int)i;
    return -1;
}

std::string StoredName(const char *name) {
    const char *key = strstr(name, "###");
    return key ? key : name;
}

// The toolkit's hash starts over at "###", so "Title###key" and its stored name "###key" give the
// same id.
ImGuiID WindowId(const char *name) { return ImHashStr(name); }

std::unique_ptr<Node> MakeLeaf(std::initializer_list<const char *> windows) {
    auto leaf = std::make_unique<Node>();
    for (const char *window : windows) leaf->tabs.push_back({StoredName(window), WindowId(window)});
    if (!leaf->tabs.empty()) leaf->active = leaf->tabs[0].id;
    return leaf;
}

std::unique_ptr<Node> MakeSplit(Axis axis, float fraction, std::unique_ptr<Node> first,
                                std::unique_ptr<Node> second) {
    auto split = std::make_unique<Node>();
    split->axis = axis;
    split->fraction = fraction;
    Adopt(split.get(), 0, std::move(first));
    Adopt(split.get(), 1, std::move(second));
    return split;
}

Node *FindLeaf(Node *root, ImGuiID window) {
    Node *found = nullptr;
    // The walk has no early exit; testing `found` keeps the first match in pre-order.
    ForEachLeaf(root, [&](Node *leaf) {
        if (!found && leaf->TabIndex(window) >= 0) found = leaf;
    });
    return found;
}

// `leaf` must be a leaf. It keeps its address and its place under its parent while turning into a
// split, so neither the parent's slot nor the root pointer needs updating.
void DockInto(Node *leaf, Zone zone, const Tab &tab) {
    if (zone == Zone::Centre) {
        leaf->tabs.push_back(tab);
        leaf->active = tab.id;
        return;
    }
    // The leaf becomes a split: its tabs move into a new child, the window
    // into the other, on the side it was dropped.
    auto old_half = std::make_unique<Node>();
    old_half->tabs = std::move(leaf->tabs);
    old_half->active = leaf->active;
    auto new_half = std::make_unique<Node>();
    new_half->tabs.push_back(tab);
    new_half->active = tab.id;
    const bool new_first = zone == Zone::Left || zone == Zone::Top;
    leaf->tabs.clear();
    leaf->active = 0;
    leaf->shown = 0;
    leaf->axis = (zone == Zone::Left || zone == Zone::Right) ? Axis::X : Axis::Y;
    leaf->fraction = 0.5f;
    Adopt(leaf, new_first ? 0 : 1, std::move(new_half));
    Adopt(leaf, new_first ? 1 : 0, std::move(old_half));
}

void DockBesideAll(std::unique_ptr<Node> *root, Zone zone, const Tab &tab, float share) {
    auto leaf = std::make_unique<Node>();
    leaf->tabs.push_back(tab);
    leaf->active = tab.id;
    const Axis axis = (zone == Zone::Left || zone == Zone::Right) ? Axis::X : Axis::Y;
    // The fraction is the first child's, so a window docked at the right with a share of 0.25
    // makes a split of 0.75. The old root moves down whole, and pointers to its nodes stay valid.
    if (zone == Zone::Left || zone == Zone::Top) *root = MakeSplit(axis, share, std::move(leaf), std::move(*root));
    else *root = MakeSplit(axis, 1.0f - share, std::move(*root), std::move(leaf));
}

void RemoveWindow(std::unique_ptr<Node> *root, ImGuiID window) {
    Node *leaf = FindLeaf(root->get(), window);
    if (!leaf) return;
    const int index = leaf->TabIndex(window);
    leaf->tabs.erase(leaf->tabs.begin() + index);
    // The tab that slid into the freed index becomes active, or the new last one. With A, B, C,
    // removing an active B picks C at index 1; removing an active C picks B, as min(2, 1) is 1.
    if (leaf->active == window)
        leaf->active = leaf->tabs.empty() ? 0 : leaf->tabs[std::min<size_t>(index, leaf->tabs.size() - 1)].id;
    if (!leaf->tabs.empty() || !leaf->parent) return;
    // The sibling takes the parent's place.
    Node *parent = leaf->parent;
    // The sibling is taken out first because replacing the parent below destroys the parent
    // together with the emptied leaf. Neither pointer may be used after that.
    std::unique_ptr<Node> sibling = std::move(parent->child[parent->child[0].get() == leaf ? 1 : 0]);
    Node *grandparent = parent->parent;
    if (!grandparent) {
        sibling->parent = nullptr;
        *root = std::move(sibling);
        return;
    }
    // Found while the parent still exists; Adopt then frees it by overwriting this slot.
    const int slot = grandparent->child[0].get() == parent ? 0 : 1;
    Adopt(grandparent, slot, std::move(sibling));
}

void WriteTree(ImGuiID dock_space, const Node &root, ImGuiTextBuffer *out) {
    // Eight upper-case digits, padded with zeros, are exactly the form ParseSectionName accepts.
    out->appendf("[Dock][0x%08X]\n", dock_space);
    WriteNode(root, out);
    out->append("\n");
}

std::string TreeText(ImGuiID dock_space, const Node &root) {
    ImGuiTextBuffer text;
    WriteTree(dock_space, root, &text);
    return std::string(text.begin(), text.end());
}

bool ParseSectionName(const char *name, ImGuiID *dock_space) {
    // The exact length leaves eight digits, which fill 32 bits, so the sum below cannot overflow.
    // `dock_space` is written only on success.
    if (strncmp(name, "0x", 2) != 0 || strlen(name) != 10) return false;
    unsigned value = 0;
    for (const char *c = name + 2; *c; ++c) {
        const char h = *c;
        const int digit = (h >= '0' && h <= '9') ? h - '0' : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + (unsigned)digit;
    }
    *dock_space = value;
    return true;
}

// --- Reading ---

void TreeReader::AddNode(std::unique_ptr<Node> node) {
    // Counted before the test: the 512th node is still accepted, the 513th damages the section.
    if (++nodes_ > kMaxNodes || open_.size() > kMaxDepth) {
        damaged_ = true;
        return;
    }
    if (!root_) {
        if (nodes_ != 1) {  // a second tree after a complete one
            damaged_ = true;
            return;
        }
        root_ = std::move(node);
    } else {
        // No split is waiting, so the tree is already complete and this node would begin a second
        // one.
        if (open_.empty()) {
            damaged_ = true;
            return;
        }
        Node *parent = open_.back();
        const int slot = parent->child[0] ? 1 : 0;
        Adopt(parent, slot, std::move(node));
        // The parent is full and leaves the stack before ReadLine pushes a new split, so the top
        // is always the split whose child comes next.
        if (slot == 1) open_.pop_back();
    }
}

void TreeReader::ReadLine(const char *line) {
    if (damaged_ || line[0] == 0) return;
    if (const char *value = Value(line, "Split")) {
        float fraction = 0.5f;
        // The checks run left to right, so a short value stops at its terminator before value + 2
        // is read.
        if ((value[0] != 'X' && value[0] != 'Y') || value[1] != ',' || !ParseFraction(value + 2, &fraction)) {
            damaged_ = true;
            return;
        }
        auto split = std::make_unique<Node>();
        split->axis = value[0] == 'X' ? Axis::X : Axis::Y;
        split->fraction = fraction;
        // Kept because the move empties `split`. AddNode destroys a node it refuses, so the
        // pointer is used only after the damage check.
        Node *added = split.get();
        AddNode(std::move(split));
        if (damaged_) return;
        open_.push_back(added);
        // A Tab line directly after a split has no leaf to go to and counts as damage.
        leaf_ = nullptr;
    } else if (const char *value = Value(line, "Leaf")) {
        int active = 0;
        if (!ParseIndex(value, &active)) {
            damaged_ = true;
            return;
        }
        auto leaf = std::make_unique<Node>();
        Node *added = leaf.get();
        AddNode(std::move(leaf));
        if (damaged_) return;
        leaf_ = added;
        leaves_.push_back(added);
        // Stored beside leaves_ at the same position; it can be checked only in Finish, once the
        // leaf's tabs are known.
        actives_.push_back(active);
    } else if (const char *value = Value(line, "Tab")) {
        if (!leaf_ || value[0] == 0) {
            damaged_ = true;
            return;
        }
        leaf_->tabs.push_back({value, WindowId(value)});
    } else {
        damaged_ = true;
    }
}

std::unique_ptr<Node> TreeReader::Finish() {
    if (damaged_ || !root_ || !open_.empty()) return nullptr;
    // Shared by all leaves, so a window named in two different leaves is refused as well.
    std::unordered_set<ImGuiID> seen;
    for (size_t i = 0; i < leaves_.size(); ++i) {
        Node *leaf = leaves_[i];
        for (const Tab &tab : leaf->tabs)
            if (!seen.insert(tab.id).second) return nullptr;
        const int active = actives_[i];
        // An empty leaf must say 0; one with three tabs may say 0 to 2.
        if (leaf->tabs.empty() ? active != 0 : active >= (int)leaf->tabs.size()) return nullptr;
        leaf->active = leaf->tabs.empty() ? 0 : leaf->tabs[active].id;
    }
    return std::move(root_);
}

}  // namespace fyr_dock
