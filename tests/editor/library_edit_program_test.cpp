// Library editing in the running editor under an X server, driven with
// xdotool as a user drives it: an effect and an emitter added from the preset
// menus, the emitter deleted with Ctrl+D, undone with Ctrl+Z and redone with
// Ctrl+Shift+Z, then copied and pasted and the paste undone through the Edit
// menu. Menu items are found by moving the pointer down a menu until the
// program reports the item's id under it; the library is read back from the
// outline the program prints whenever it changes.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_test.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::EditorProgramTest;
using fyr_editor_test::kProgram;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::RunTool;

// How long one input may take to show in the program's report.
constexpr int kInputSeconds = 20;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

class LibraryEditProgramTest : public EditorProgramTest {
protected:
    bool Xdotool(std::vector<std::string> arguments) { return fyr_editor_test::Xdotool(temp.Path(), std::move(arguments)); }
    // The first line starting with `prefix` printed after output offset `from`.
    bool WaitAfter(size_t from, const std::string &prefix, std::string *line, int seconds = kInputSeconds) {
        for (int tries = 0; tries < seconds * 50; ++tries) {
            const std::string out = child->Out();
            std::istringstream lines(out.size() > from ? out.substr(from) : std::string());
            for (std::string text; std::getline(lines, text);)
                if (text.rfind(prefix, 0) == 0 && !lines.eof()) {
                    *line = text;
                    return true;
                }
            usleep(20000);
        }
        return false;
    }
    // Moves the pointer and returns the id the program reports under it.
    ImGuiID HoveredAt(float x, float y) {
        const size_t from = child->Out().size();
        char prefix[64];
        snprintf(prefix, sizeof prefix, "Pointer %.0f %.0f hovers ", x, y);
        Xdotool({"mousemove", "--window", window, std::to_string((int)x), std::to_string((int)y)});
        std::string line;
        if (!WaitAfter(from, prefix, &line, 5)) return 0;
        return (ImGuiID)strtoul(line.c_str() + strlen(prefix), nullptr, 16);
    }
    // The rectangle of the popup window `name` reported after `from`.
    bool PopupAfter(size_t from, const char *name, Rect *rect) {
        std::string line;
        if (!WaitAfter(from, "Popup ", &line)) return false;
        const std::string out = child->Out().substr(from);
        std::istringstream lines(out);
        bool found = false;
        for (std::string text; std::getline(lines, text);) {
            char window_name[64] = {};
            Rect r;
            if (sscanf(text.c_str(), "Popup %f %f %f %f %63s", &r.x, &r.y, &r.width, &r.height, window_name) == 5 &&
                std::string(window_name) == name) {
                *rect = r;
                found = true;
            }
        }
        return found;
    }
    // Scans down (or along, for the bar) until the item with `id` is under
    // the pointer; leaves the pointer there.
    bool PointAt(const Rect &area, ImGuiID id, bool along) {
        for (float t = 4.0f; t < (along ? area.width : area.height); t += 6.0f) {
            const float x = along ? area.x + t : area.x + 24.0f;
            const float y = along ? area.y + area.height * 0.5f : area.y + t;
            if (HoveredAt(x, y) == id) {
                at_x = x;
                at_y = y;
                return true;
            }
        }
        return false;
    }
    static ImGuiID MenuId(int depth) {
        char name[16];
        snprintf(name, sizeof name, "##Menu_%02d", depth);
        return ImHashStr(name, 0, 0);
    }
    // Opens "Edit" and follows `path` through its sub-menus; clicks the last
    // item.
    bool ChooseInEdit(const std::vector<const char *> &path) {
        const ImGuiID bar_id = ImHashStr("##menubar", 0, ImHashStr("##MainMenuBar", 0, 0));
        size_t from = child->Out().size();
        if (!PointAt(bar, ImHashStr("Edit", 0, bar_id), true)) return false;
        Xdotool({"click", "1"});
        for (size_t i = 0; i < path.size(); ++i) {
            char name[16];
            snprintf(name, sizeof name, "##Menu_%02d", (int)i);
            Rect menu;
            // A sub-menu opens once the pointer has rested on its row.
            if (i > 0) usleep(700000);
            if (!PopupAfter(from, name, &menu)) return false;
            // Along the row that opened the menu first, then down it.
            if (i > 0) HoveredAt(menu.x + 24.0f, at_y);
            from = child->Out().size();
            if (!PointAt(menu, ImHashStr(path[i], 0, MenuId((int)i)), false)) return false;
            if (i + 1 == path.size()) Xdotool({"click", "1"});
        }
        return true;
    }
    // A chord held until the library outline changes to `expected`.
    bool Chord(const char *keys, const std::string &expected) {
        const size_t from = child->Out().size();
        Xdotool({"keydown", keys});
        std::string line;
        const bool changed = WaitAfter(from, "Library: ", &line);
        Xdotool({"keyup", keys});
        return changed && line == "Library: " + expected;
    }
    bool LibraryBecomes(size_t from, const std::string &expected) {
        std::string line;
        return WaitAfter(from, "Library: " + expected, &line);
    }

    Child *child = nullptr;
    std::string window;
    Rect bar;
    float at_x = 0, at_y = 0;
};

TEST_F(LibraryEditProgramTest, AddDeleteUndoRedoCopyAndPasteThroughMenusAndShortcuts) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    fyr_test::write_file(user + "config.cfg", std::string(kSmallWindowConfig) + "load_last_file=0\n");
    auto changes = environment;
    changes["FYR_TEST_FRAMES"] = "1000000";
    changes["FYR_TEST_PAUSE_FRAME"] = "10";
    changes["FYR_TEST_WATCH"] = "1";
    Child running;
    child = &running;
    ASSERT_TRUE(running.Start({kProgram}, changes, temp.Path(), "library_edit"));
    std::string line;
    ASSERT_TRUE(running.WaitForLine("Paused after frame 10", &line, kRunSeconds)) << running.Out() << running.Err();
    window = fyr_editor_test::PausedWindow(line);
    const fyr_editor_test::ReportedRect reported = fyr_editor_test::ReportedWindow(running.Out(), "##MainMenuBar");
    ASSERT_TRUE(reported.found) << running.Out();
    bar = {reported.x, reported.y, reported.width, reported.height};
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));

    size_t from = running.Out().size();
    ASSERT_TRUE(ChooseInEdit({"Add New Effect to Library", "Fire", "Flames"})) << running.Out();
    ASSERT_TRUE(LibraryBecomes(from, "New Effect(Flames) selected=New Effect")) << running.Out();
    from = running.Out().size();
    ASSERT_TRUE(ChooseInEdit({"Add Emitter", "Fire", "Embers"})) << running.Out();
    ASSERT_TRUE(LibraryBecomes(from, "New Effect(Flames,Embers) selected=Embers")) << running.Out();

    // Away from the menus, so that the keys reach the shortcuts.
    HoveredAt(bar.x + bar.width * 0.5f, bar.y + 400.0f);
    EXPECT_TRUE(Chord("ctrl+d", "New Effect(Flames) selected=Flames")) << running.Out();
    EXPECT_TRUE(Chord("ctrl+z", "New Effect(Flames,Embers) selected=Flames")) << running.Out();
    EXPECT_TRUE(Chord("ctrl+shift+z", "New Effect(Flames) selected=Flames")) << running.Out();
    EXPECT_TRUE(Chord("ctrl+z", "New Effect(Flames,Embers) selected=Flames")) << running.Out();

    ASSERT_TRUE(ChooseInEdit({"Copy"})) << running.Out();
    from = running.Out().size();
    ASSERT_TRUE(ChooseInEdit({"Paste"})) << running.Out();
    EXPECT_TRUE(LibraryBecomes(from, "New Effect(Flames,Embers,Flames.1) selected=Flames.1")) << running.Out();
    from = running.Out().size();
    ASSERT_TRUE(ChooseInEdit({"Undo"})) << running.Out();
    EXPECT_TRUE(LibraryBecomes(from, "New Effect(Flames,Embers) ")) << running.Out();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
    // The library has unsaved changes, so closing would ask first: the run
    // ends with the child.
}

}  // namespace
