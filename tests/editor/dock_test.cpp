// The docking workspace, driven headless: frames of a windowless toolkit
// context with synthetic mouse input, the tree read back through the
// window rectangles the toolkit holds and the settings text it saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "editor/ui/dock/dock.h"
#include "editor/ui/dock/dock_context.h"
#include "editor/ui/dock/dock_tree.h"
#include "support/headless_toolkit.h"

inline bool operator==(const ImVec2 &a, const ImVec2 &b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const ImVec2 &v, std::ostream *out) { *out << "(" << v.x << ", " << v.y << ")"; }

namespace {

using fyr_dock::Axis;
using fyr_dock::MakeLeaf;
using fyr_dock::MakeSplit;
using fyr_dock::Zone;

constexpr const char *kHost = "Dock Host";

// A host window over the whole display holding one dock space, like the
// editor's, and the windows "A".."D" begun through the layer.
class DockTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = fyr_editor_test::CreateHeadlessToolkit();
        fyr_dock::Initialize();
        space_ = fyr_dock::DockSpaceId(kHost, "Dock");
        for (const char *name : {"A", "B", "C", "D"}) open_[name] = true;
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    std::string Header() {
        char header[32];
        snprintf(header, sizeof(header), "[Dock][0x%08X]\n", space_);
        return header;
    }
    // A: left; B and C: tabs on the right, B in front.
    std::string ThreeWindowText(float fraction = 0.25f) {
        return fyr_dock::TreeText(space_, *MakeSplit(Axis::X, fraction, MakeLeaf({"A"}), MakeLeaf({"B", "C"})));
    }
    void Load(const std::string &text) { ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size()); }

    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin(kHost, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        EXPECT_EQ(ImGui::GetID("Dock"), space_);
        fyr_dock::DockSpace(space_);
        shown_.clear();
        float offset = 0.0f;
        for (auto &[name, open] : open_) {
            offset += 20.0f;
            if (!open) continue;
            // Where a window floats when the tree does not hold it.
            ImGui::SetNextWindowPos(ImVec2(100.0f + offset, 100.0f + offset), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(220, 160), ImGuiCond_FirstUseEver);
            if (fyr_dock::BeginWindow(name.c_str(), &open)) shown_.push_back(name);
            fyr_dock::EndWindow();
        }
        ImGui::End();
        ImGui::Render();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    void Mouse(ImVec2 at, bool down) {
        ImGui::GetIO().MousePos = at;
        ImGui::GetIO().MouseDown[0] = down;
        Frame();
    }
    // Press at `from`, move in steps to `to`, release there.
    void Drag(ImVec2 from, ImVec2 to) {
        Mouse(from, false);
        Mouse(from, true);
        for (int step = 1; step <= 8; ++step) Mouse(from + (to - from) * (step / 8.0f), true);
        Mouse(to, false);
        Frame();
    }

    ImRect Rect(const char *name) {
        ImGuiWindow *window = ImGui::FindWindowByName(name);
        return window ? window->Rect() : ImRect();
    }
    bool Shown(const std::string &name) {
        for (const std::string &s : shown_)
            if (s == name) return true;
        return false;
    }
    ImVec2 TabCentre(const char *name) {
        const fyr_dock::WindowDock dock = fyr_dock::FindWindowDock(name);
        EXPECT_TRUE(dock.has_tab) << name;
        return (dock.tab_min + dock.tab_max) * 0.5f;
    }
    ImRect Leaf(const char *name) {
        const fyr_dock::WindowDock dock = fyr_dock::FindWindowDock(name);
        return ImRect(dock.leaf_min, dock.leaf_max);
    }
    // The middle of the drop target for `zone` of a leaf, or of the dock
    // space's own edge.
    ImVec2 Target(const ImRect &area, Zone zone, bool whole_space = false) {
        return fyr_dock::DropTargetRect(area, zone, whole_space).GetCenter();
    }
    // The saved dock section alone.
    std::string DockText() {
        size_t size = 0;
        const std::string all = ImGui::SaveIniSettingsToMemory(&size);
        const size_t start = all.find("[Dock]");
        return start == std::string::npos ? "" : all.substr(start, all.find("\n\n", start) + 2 - start);
    }

    ImGuiContext *context_ = nullptr;
    ImGuiID space_ = 0;
    std::map<std::string, bool> open_;
    std::vector<std::string> shown_;
};

TEST_F(DockTest, ALoadedTreePlacesTheActiveTabsAndHidesTheOthers) {
    Load(ThreeWindowText());
    Frames(3);
    EXPECT_EQ(shown_, (std::vector<std::string>{"A", "B", "D"}));  // D is not docked: it floats
    const float tab_row = fyr_dock::TabRowHeight();
    const ImRect left = Leaf("A"), right = Leaf("B");
    EXPECT_EQ(left.Min, ImVec2(0, 0));
    EXPECT_EQ(right.Max, ImVec2(800, 600));
    EXPECT_NEAR(left.GetWidth() / (800.0f - (right.Min.x - left.Max.x)), 0.25f, 0.01f);
    // The windows fill their leaves under the tab rows.
    EXPECT_EQ(Rect("A").Min, left.Min + ImVec2(0, tab_row));
    EXPECT_EQ(Rect("A").Max, left.Max);
    EXPECT_EQ(Rect("B").Min, right.Min + ImVec2(0, tab_row));
    // B and C have tabs side by side; C's is hidden behind B.
    const fyr_dock::WindowDock b = fyr_dock::FindWindowDock("B"), c = fyr_dock::FindWindowDock("C");
    EXPECT_TRUE(b.shown);
    EXPECT_FALSE(c.shown);
    EXPECT_TRUE(c.has_tab);
    EXPECT_EQ(c.tab_index, 1);
    EXPECT_EQ(c.tab_min.y, right.Min.y);
    EXPECT_GT(c.tab_min.x, b.tab_max.x - 1.0f);
    EXPECT_FALSE(fyr_dock::FindWindowDock("D").docked);
    EXPECT_TRUE(fyr_dock::HasLayout(space_));
}

TEST_F(DockTest, TheSettingsTextRoundTripsExactly) {
    const std::string text =
        Header() + "Split=Y,0.6500\nSplit=X,0.2000\nLeaf=1\nTab=###library\nTab=Import Library\nLeaf=0\nTab=Preview\n"
        "Leaf=0\n\n";
    Load(text);
    size_t size = 0;
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory(&size)), text);
    // Frames with the windows present leave the section as it was.
    Frames(3);
    EXPECT_EQ(DockText(), text);
}

TEST_F(DockTest, ClickingATabBringsItsWindowForward) {
    Load(ThreeWindowText());
    Frames(2);
    const ImVec2 tab = TabCentre("C");
    Mouse(tab, false);
    EXPECT_TRUE(fyr_dock::IsTabHovered("C"));
    EXPECT_FALSE(fyr_dock::IsTabHovered("B"));
    Mouse(tab, true);
    Mouse(tab, false);
    EXPECT_TRUE(Shown("C"));
    EXPECT_FALSE(Shown("B"));
    EXPECT_EQ(Rect("C").Min, Leaf("C").Min + ImVec2(0, fyr_dock::TabRowHeight()));
    EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, ImGui::FindWindowByName("C"));
    EXPECT_NE(DockText().find("Leaf=1\nTab=B\nTab=C\n"), std::string::npos);
}

TEST_F(DockTest, FocusRequestsBringATabForward) {
    Load(ThreeWindowText());
    Frames(2);
    fyr_dock::FocusWindow("C");
    Frame();
    EXPECT_TRUE(Shown("C"));
    // The toolkit's own focus request works too.
    ImGui::SetWindowFocus("B");
    Frame();
    EXPECT_TRUE(Shown("B"));
    EXPECT_FALSE(Shown("C"));
    EXPECT_TRUE(fyr_dock::FindWindowDock("B").shown);
}

TEST_F(DockTest, DraggingATabAlongItsRowReordersTheTabs) {
    Load(ThreeWindowText());
    Frames(2);
    const ImVec2 from = TabCentre("B");
    const ImVec2 to(TabCentre("C").x + 10.0f, from.y);
    Drag(from, to);
    EXPECT_EQ(fyr_dock::FindWindowDock("C").tab_index, 0);
    EXPECT_EQ(fyr_dock::FindWindowDock("B").tab_index, 1);
    EXPECT_NE(DockText().find("Tab=C\nTab=B\n"), std::string::npos);
    EXPECT_TRUE(Shown("B"));  // still the one in front
}

TEST_F(DockTest, DraggingATabOntoAnEdgeSplitsThatLeaf) {
    Load(ThreeWindowText());
    Frames(2);
    // C onto the bottom target of A's leaf.
    const ImRect left = Leaf("A");
    Drag(TabCentre("C"), Target(left, Zone::Bottom));
    EXPECT_EQ(DockText(), Header() + "Split=X,0.2500\nSplit=Y,0.5000\nLeaf=0\nTab=A\nLeaf=0\nTab=C\nLeaf=0\nTab=B\n\n");
    EXPECT_TRUE(Shown("A"));
    EXPECT_TRUE(Shown("C"));
    EXPECT_NEAR(Rect("C").Min.y, left.GetCenter().y + fyr_dock::TabRowHeight(), 3.0f);
    EXPECT_EQ(Rect("C").Max, left.Max);
}

TEST_F(DockTest, DroppingOnTheDockSpacesOwnEdgeDocksBesideTheWholeTree) {
    Load(ThreeWindowText());
    Frames(2);
    Drag(TabCentre("C"), Target(ImRect(0, 0, 800, 600), Zone::Bottom, true));
    EXPECT_EQ(DockText(), Header() + "Split=Y,0.7500\nSplit=X,0.2500\nLeaf=0\nTab=A\nLeaf=0\nTab=B\nLeaf=0\nTab=C\n\n");
    EXPECT_EQ(Rect("C").Max, ImVec2(800, 600));
    EXPECT_EQ(Rect("C").Min.x, 0.0f);
    EXPECT_NEAR(Leaf("C").Min.y, 450.0f, 3.0f);
}

TEST_F(DockTest, DraggingATabAwayUndocksItsWindowUnderTheMouse) {
    Load(ThreeWindowText());
    Frames(2);
    // Far from any tab row, over a gap-free spot of B's leaf it is a drop
    // target, so drag it out and hold it there: it floats under the mouse.
    const ImVec2 from = TabCentre("A");
    Mouse(from, false);
    Mouse(from, true);
    for (int step = 1; step <= 6; ++step) Mouse(from + ImVec2(0, 30.0f * step), true);
    EXPECT_FALSE(fyr_dock::FindWindowDock("A").docked);
    EXPECT_TRUE(Rect("A").Contains(ImGui::GetIO().MousePos));
    EXPECT_TRUE(Shown("A"));
    // Released over the middle of B's leaf it docks there as a tab...
    Mouse(Leaf("B").GetCenter(), true);
    Mouse(Leaf("B").GetCenter(), false);
    Frame();
    EXPECT_EQ(fyr_dock::FindWindowDock("A").tab_index, 2);
    // ... and A's old leaf went: B's leaf is the whole space.
    EXPECT_EQ(Leaf("B").Min, ImVec2(0, 0));
    EXPECT_EQ(Leaf("B").Max, ImVec2(800, 600));
    // Dragged out and dropped on the middle again, it comes back as a tab.
    Drag(TabCentre("A"), ImVec2(400, 300));
    EXPECT_EQ(fyr_dock::FindWindowDock("A").tab_index, 2);
}

TEST_F(DockTest, AFloatingWindowDraggedByItsTitleDocks) {
    Load(ThreeWindowText());
    Frames(3);
    const ImRect floating = Rect("D");
    ASSERT_GT(floating.GetWidth(), 0.0f);
    const ImVec2 title = floating.Min + ImVec2(20.0f, ImGui::GetFrameHeight() * 0.5f);
    // Onto the right target of B's leaf: a new leaf right of B.
    Drag(title, Target(Leaf("B"), Zone::Right));
    ASSERT_TRUE(fyr_dock::FindWindowDock("D").docked);
    EXPECT_NE(DockText().find("Split=X,0.5000\nLeaf=0\nTab=B\nTab=C\nLeaf=0\nTab=D\n"), std::string::npos)
        << DockText();
    EXPECT_EQ(Rect("D").Max, ImVec2(800, 600));
    // A click on a title that does not move never docks.
    open_["E"] = true;
    Frames(2);
    const ImVec2 e_title = Rect("E").Min + ImVec2(20.0f, 5.0f);
    Mouse(e_title, true);
    Mouse(e_title, false);
    Frame();
    EXPECT_FALSE(fyr_dock::FindWindowDock("E").docked);
    // Nor does a drag that ends over a leaf away from its targets.
    Drag(e_title, Leaf("A").Min + ImVec2(20.0f, 60.0f));
    EXPECT_FALSE(fyr_dock::FindWindowDock("E").docked);
    EXPECT_TRUE(Rect("E").Contains(Leaf("A").Min + ImVec2(20.0f, 60.0f)));
}

TEST_F(DockTest, DraggingASplitterMovesItAndKeepsItsFraction) {
    Load(ThreeWindowText());
    Frames(2);
    const float left_width = Leaf("A").GetWidth();
    const ImVec2 splitter((Leaf("A").Max.x + Leaf("B").Min.x) * 0.5f, 500.0f);  // below floating D
    Drag(splitter, splitter + ImVec2(60.0f, 0.0f));
    EXPECT_NEAR(Leaf("A").GetWidth(), left_width + 60.0f, 1.0f);
    EXPECT_NEAR(Rect("B").Min.x, Leaf("B").Min.x, 0.01f);
    EXPECT_EQ(Leaf("B").Max.x, 800.0f);
    // The text now holds the new fraction, and a resized host keeps it.
    const std::string text = DockText();
    EXPECT_EQ(text.find("Split=X,0.2500"), std::string::npos);
    const float share = Leaf("A").GetWidth() / Leaf("B").GetWidth();
    ImGui::GetIO().DisplaySize = ImVec2(1600, 900);
    Frames(2);
    EXPECT_NEAR(Leaf("A").GetWidth() / Leaf("B").GetWidth(), share, 0.01f);
    EXPECT_EQ(Leaf("B").Max, ImVec2(1600, 900));
    EXPECT_EQ(DockText(), text);
}

TEST_F(DockTest, AChangedArrangementComesBackInTheNextSession) {
    Load(ThreeWindowText());
    Frames(2);
    Drag(TabCentre("C"), Target(Leaf("A"), Zone::Top));
    const ImVec2 splitter((Leaf("A").Max.x + Leaf("B").Min.x) * 0.5f, 500.0f);
    Drag(splitter, splitter + ImVec2(45.0f, 0.0f));
    const std::vector<ImRect> before = {Rect("A"), Rect("B"), Rect("C")};
    size_t size = 0;
    const std::string saved = ImGui::SaveIniSettingsToMemory(&size);
    // The next session: a new context reads the whole settings text.
    ImGui::DestroyContext(context_);
    context_ = fyr_editor_test::CreateHeadlessToolkit();
    fyr_dock::Initialize();
    Load(saved);
    Frames(2);
    EXPECT_EQ(Rect("A").Min, before[0].Min);
    EXPECT_EQ(Rect("A").Max, before[0].Max);
    EXPECT_EQ(Rect("B").Min, before[1].Min);
    EXPECT_EQ(Rect("C").Min, before[2].Min);
    EXPECT_EQ(Rect("C").Max, before[2].Max);
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory(&size)).find(DockText()), saved.find(DockText()));
}

TEST_F(DockTest, ResizingTheHostResizesTheTreeProportionally) {
    Load(fyr_dock::TreeText(space_, *MakeSplit(Axis::Y, 0.6f, MakeSplit(Axis::X, 0.3f, MakeLeaf({"A"}), MakeLeaf({"B"})),
                                                   MakeLeaf({"C"}))));
    for (const ImVec2 display : {ImVec2(1280, 720), ImVec2(3840, 2160), ImVec2(640, 360)}) {
        ImGui::GetIO().DisplaySize = display;
        Frames(2);
        EXPECT_NEAR(Rect("A").Max.x / display.x, 0.3f, 0.01f);
        EXPECT_NEAR(Leaf("C").Min.y / display.y, 0.6f, 0.02f);
        EXPECT_EQ(Rect("C").Max, display);
        EXPECT_EQ(Rect("B").Max.x, display.x);
    }
}

TEST_F(DockTest, ClosingATabHidesItsWindowWhichKeepsItsPlace) {
    Load(ThreeWindowText());
    Frames(2);
    const fyr_dock::WindowDock b = fyr_dock::FindWindowDock("B");
    const ImVec2 close(b.tab_max.x - ImGui::GetFontSize() * 0.5f - 1.0f, (b.tab_min.y + b.tab_max.y) * 0.5f);
    Mouse(close, false);
    Mouse(close, true);
    Mouse(close, false);
    EXPECT_FALSE(open_["B"]);
    Frame();
    EXPECT_TRUE(Shown("C"));
    EXPECT_FALSE(fyr_dock::FindWindowDock("B").has_tab);
    EXPECT_TRUE(fyr_dock::FindWindowDock("B").docked);
    // Opened again, it comes back to its place.
    open_["B"] = true;
    Frames(2);
    EXPECT_TRUE(fyr_dock::FindWindowDock("B").has_tab);
    EXPECT_EQ(fyr_dock::FindWindowDock("B").leaf_min, Leaf("C").Min);
}

// A leaf whose shown tabs all went (moved to another leaf or closed) while
// a window of it is not begun does not stay behind empty: its neighbour
// takes the room, and the leaf opens at its place again once one of its
// windows is begun.
TEST_F(DockTest, ALeafLeftWithoutShownWindowsGivesItsRoomAway) {
    Load(ThreeWindowText());
    open_["C"] = false;  // C keeps its tab's place, but is not begun
    Frames(2);
    const ImRect right = Leaf("B");
    // B moves onto A's leaf, which takes the whole space as soon as B's
    // tab leaves C's leaf with no window to show.
    Drag(TabCentre("B"), ImVec2(400, 300));
    Frame();
    EXPECT_EQ(fyr_dock::FindWindowDock("B").tab_index, 1);
    EXPECT_TRUE(fyr_dock::FindWindowDock("C").docked);
    EXPECT_EQ(Leaf("A").Min, ImVec2(0, 0));
    EXPECT_EQ(Leaf("A").Max, ImVec2(800, 600));
    EXPECT_TRUE(Shown("B"));
    EXPECT_EQ(Rect("B").Max, ImVec2(800, 600));
    // No splitter stays behind at the old border: the pointer there is over
    // B, which the leaf shows.
    Mouse(ImVec2(right.Min.x - 2.0f, 300.0f), false);
    EXPECT_EQ(GImGui->HoveredWindow, ImGui::FindWindowByName("B"));
    // C begun again: its leaf comes back where it was.
    open_["C"] = true;
    Frames(2);
    EXPECT_TRUE(Shown("C"));
    EXPECT_EQ(Leaf("C").Min, right.Min);
    EXPECT_EQ(Leaf("C").Max, right.Max);
    EXPECT_EQ(Rect("C").Max, right.Max);
    // Closing the last shown tab closes the area too.
    const fyr_dock::WindowDock c = fyr_dock::FindWindowDock("C");
    const ImVec2 close(c.tab_max.x - ImGui::GetFontSize() * 0.5f - 1.0f, (c.tab_min.y + c.tab_max.y) * 0.5f);
    Mouse(close, false);
    Mouse(close, true);
    Mouse(close, false);
    Frames(2);
    EXPECT_FALSE(open_["C"]);
    EXPECT_EQ(Leaf("A").Max, ImVec2(800, 600));
}

// A window that was renamed keeps the place a saved arrangement gave it
// under its old name; a tree that names the new one already keeps that.
TEST_F(DockTest, ARenamedWindowKeepsItsSavedPlace) {
    fyr_dock::RenameWindow("C", "Sea###c");
    open_.erase("C");
    open_["Sea###c"] = true;
    Load(ThreeWindowText());
    Frames(2);
    EXPECT_FALSE(fyr_dock::FindWindowDock("C").docked);
    const fyr_dock::WindowDock renamed = fyr_dock::FindWindowDock("Sea###c");
    EXPECT_TRUE(renamed.docked);
    EXPECT_EQ(renamed.tab_index, 1);
    EXPECT_EQ(Leaf("Sea###c").Min, Leaf("B").Min);
    EXPECT_NE(DockText().find("Tab=B\nTab=###c\n"), std::string::npos) << DockText();
    // The new name in the text already: the old one is left as it is.
    Load(fyr_dock::TreeText(space_, *MakeSplit(Axis::X, 0.5f, MakeLeaf({"A", "C"}), MakeLeaf({"B", "###c"}))));
    EXPECT_EQ(fyr_dock::FindWindowDock("Sea###c").tab_index, 1);
    EXPECT_EQ(Leaf("Sea###c").Min, Leaf("B").Min);
}

TEST_F(DockTest, AWindowThatNoLongerExistsHasNoTab) {
    Load(fyr_dock::TreeText(space_, *MakeSplit(Axis::X, 0.5f, MakeLeaf({"Gone", "A"}), MakeLeaf({"Missing"}))));
    Frames(3);
    EXPECT_TRUE(Shown("A"));
    EXPECT_FALSE(fyr_dock::FindWindowDock("Gone").has_tab);
    EXPECT_FALSE(fyr_dock::FindWindowDock("Missing").has_tab);
    EXPECT_EQ(Rect("A").Min.x, 0.0f);
    // Its place stays in the saved text for when it comes back.
    EXPECT_NE(DockText().find("\nTab=Gone\nTab=A\nLeaf=0\nTab=Missing\n"), std::string::npos);
}

TEST_F(DockTest, ADamagedSectionIsIgnoredWholeAndTheTreeStays) {
    Load(ThreeWindowText());
    Frames(2);
    const std::string before = DockText();
    const ImRect a = Rect("A");
    const std::string header = Header();
    const char *bodies[] = {
        "Split=X,0.5000\nLeaf=0\nTab=C\n",               // a split with one child
        "Split=Z,0.5000\nLeaf=0\nTab=C\nLeaf=0\n",       // no such axis
        "Split=X,1.5000\nLeaf=0\nTab=C\nLeaf=0\n",       // fraction out of range
        "Split=X,0.5x\nLeaf=0\nTab=C\nLeaf=0\n",         // not a number
        "Leaf=2\nTab=A\nTab=B\n",                        // active index out of range
        "Leaf=0\nTab=A\nTab=A\n",                        // a window twice
        "Tab=A\nLeaf=0\n",                               // a tab before any leaf
        "Leaf=0\nTab=A\nLeaf=0\nTab=B\n",                // two roots
        "Leaf=0\nTab=A\nWindow=B\n",                     // an unknown key
        "Leaf=-1\nTab=A\n",                              // a negative index
        "Leaf=0\nTab=\n",                                // an empty name
        "",                                              // no tree at all
    };
    for (const char *body : bodies) {
        Load(header + body + "\n");
        Frames(2);
        EXPECT_EQ(DockText(), before) << body;
        EXPECT_EQ(Rect("A").Min, a.Min) << body;
        EXPECT_EQ(Rect("A").Max, a.Max) << body;
    }
    // Two sections for one dock space: neither counts.
    Load(header + "Leaf=0\nTab=A\n\n" + header + "Leaf=0\nTab=B\n\n");
    Frames(1);
    EXPECT_EQ(DockText(), before);
    // A header that names no dock space, a deep tree and a huge one.
    std::string deep = header, huge = header;
    for (int i = 0; i < 40; ++i) deep += "Split=X,0.5000\n";
    for (int i = 0; i < 41; ++i) deep += "Leaf=0\n";
    for (int i = 0; i < 600; ++i) huge += "Split=X,0.5000\nLeaf=0\n";
    Load("[Dock][Data]\nLeaf=0\nTab=A\n\n" + deep + "\n" + huge + "Leaf=0\n\n");
    Frames(1);
    EXPECT_EQ(DockText(), before);
}

TEST_F(DockTest, ADockSpaceStartsEmptyAndWindowsFloat) {
    open_ = {{"C", true}};
    Load(Header() + "Leaf=1\nTab=C\n\n");  // damaged: the space keeps its empty default
    Frames(2);
    EXPECT_FALSE(fyr_dock::HasLayout(space_));
    EXPECT_EQ(shown_, std::vector<std::string>{"C"});
    EXPECT_EQ(DockText(), Header() + "Leaf=0\n\n");
    // A floating window dropped into the empty space fills it.
    const ImVec2 title = Rect("C").Min + ImVec2(20.0f, 5.0f);
    Drag(title, ImVec2(400, 300));
    EXPECT_TRUE(fyr_dock::FindWindowDock("C").docked);
    EXPECT_EQ(Rect("C").Max, ImVec2(800, 600));
}

}  // namespace
