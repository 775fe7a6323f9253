// The Help window in the running editor under an X server: turned on from
// the Help menu, a group and a page are opened by clicking them, and a link
// in the page opens another page, as the program's watch reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::Rect;

constexpr const char *kConfig =
    "window_maximised=0\nwindow_width=1280\nwindow_height=800\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\nshow_help_window=0\n";
constexpr int kHandCursor = 7;  // the toolkit's hand over a link

class HelpProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // The last "Help: " line printed.
    std::string LastHelpLine() {
        const std::string out = child->Out();
        const size_t at = out.rfind("\nHelp: ");
        if (at == std::string::npos) return "";
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }
    // Waits until the last help line holds `part`.
    bool HelpShows(const std::string &part, int seconds = fyr_editor_test::kInputSeconds) {
        for (int tries = 0; tries < seconds * 50; ++tries) {
            if (LastHelpLine().find(part) != std::string::npos) return true;
            usleep(20000);
        }
        return false;
    }
    bool HelpRect(Rect *rect) {
        const std::string line = LastHelpLine();
        const size_t at = line.find("rect=");
        return at != std::string::npos &&
               sscanf(line.c_str() + at, "rect=%f,%f,%f,%f", &rect->x, &rect->y, &rect->width, &rect->height) == 4;
    }
    // Opens a menu of the main menu bar and clicks its item `label`.
    bool ChooseInMenu(const char *menu, const char *label) {
        const ImGuiID bar_id = ImHashStr("##menubar", 0, ImHashStr("##MainMenuBar", 0, 0));
        const size_t from = child->Out().size();
        if (!PointAt(bar, ImHashStr(menu, 0, bar_id), true)) return false;
        Click();
        Rect popup;
        if (!PopupAfter(from, "##Menu_00", &popup)) return false;
        if (!PointAt(popup, ImHashStr(label, 0, MenuId(0)), false)) return false;
        Click();
        return true;
    }
    // The id seed of group `group`'s items in the tree.
    static ImGuiID GroupSeed(int group) {
        const ImGuiID window = ImHashStr("Help", 0, 0);
        const ImGuiID child_id = ImHashStr("Help Sub Window", 0, window);
        char name[128];
        snprintf(name, sizeof name, "Help/Help Sub Window_%08X", child_id);
        return ImHashData(&group, sizeof(group), ImHashStr(name, 0, 0));
    }
    static ImGuiID PageId(int group, const char *key) {
        const void *pointer = (const void *)(uintptr_t)fyr__storage_map_key(key);
        return ImHashData(&pointer, sizeof(pointer), GroupSeed(group));
    }
    // Moves down the area until the pointer turns into the hand of a link.
    bool PointAtLink(const Rect &area) {
        for (float x : {area.x + 70.0f, area.x + 100.0f, area.x + 130.0f})
            for (float y = area.y; y < area.y + area.height; y += 4.0f) {
                HoveredAt(x, y);
                if (LastHelpLine().find("cursor=" + std::to_string(kHandCursor)) != std::string::npos) {
                    at_x = x;
                    at_y = y;
                    return true;
                }
            }
        return false;
    }
};

TEST_F(HelpProgramTest, OpenFromTheMenuClickAPageAndFollowALink) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    Child running;
    ASSERT_TRUE(StartWatched(&running, kConfig, "help")) << running.Out() << running.Err();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(HelpShows("rect=- pages= history=0@0")) << running.Out();

    ASSERT_TRUE(ChooseInMenu("Help", "Help")) << running.Out();
    ASSERT_TRUE(HelpShows(" pages=")) << running.Out();
    Rect help;
    for (int tries = 0; tries < 250 && !HelpRect(&help); ++tries) usleep(20000);
    ASSERT_TRUE(HelpRect(&help)) << LastHelpLine();

    // The first group's header, then its first page.
    ASSERT_TRUE(PointAt(help, ImHashStr("Getting Started", 0, GroupSeed(0)), false)) << running.Out();
    Click();
    ASSERT_TRUE(PointAt(help, PageId(0, "help_introduction"), false)) << running.Out();
    Click();
    ASSERT_TRUE(HelpShows("pages=Introduction history=2@1")) << LastHelpLine();

    // The page's first line is a link to another page of the group.
    const Rect below = {help.x, at_y + 8.0f, help.width, 120.0f};
    ASSERT_TRUE(PointAtLink(below)) << running.Out();
    Click();
    EXPECT_TRUE(HelpShows("pages=Introduction,The Library Window history=3@2")) << LastHelpLine();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
