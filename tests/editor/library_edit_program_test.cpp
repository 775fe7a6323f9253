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

#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::ProgramInPath;

class LibraryEditProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // A chord held until the library outline changes to `expected`.
    bool Chord(const char *keys, const std::string &expected) {
        const size_t from = child->Out().size();
        Xdotool({"keydown", keys});
        std::string line;
        const bool changed = WaitAfter(from, "Library: ", &line);
        Xdotool({"keyup", keys});
        return changed && line == "Library: " + expected;
    }
};

TEST_F(LibraryEditProgramTest, AddDeleteUndoRedoCopyAndPasteThroughMenusAndShortcuts) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    Child running;
    ASSERT_TRUE(StartWatched(&running, std::string(kSmallWindowConfig) + "load_last_file=0\n", "library_edit"))
        << running.Out() << running.Err();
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
