// Driving the real editor under an X server as a user does, with xdotool:
// an item is found by moving the pointer over an area until the program
// reports the item's id under it (FYR_TEST_WATCH), then clicked; menus of
// the main menu bar are opened and followed the same way. Screenshots are
// read back as RGB images.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "program_test.h"

namespace fyr_editor_test {

// How long one input may take to show in the program's report.
constexpr int kInputSeconds = 20;

// A 1024 x 640 window at the screen's corner, unpaced, with no start-up
// dialog and no file loaded: room for the windows the driven tests click in.
constexpr const char *kDriverWindowConfig =
    "window_maximised=0\nwindow_width=1024\nwindow_height=640\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\nload_last_file=0\n";

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

// An RGB image as the screenshot gives it.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

inline bool LoadPng(const std::string &path, Image *image) {
    int channels = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &image->width, &image->height, &channels, 3);
    if (!pixels) return false;
    image->rgb.assign(pixels, pixels + (size_t)image->width * image->height * 3);
    stbi_image_free(pixels);
    return true;
}

class ProgramDriverTest : public EditorProgramTest {
protected:
    // Starts the program with the watch on, paused after frame 10 to read
    // the windows' rectangles; the menu bar's rectangle is kept.
    bool StartWatched(Child *running, const std::string &config, const char *name) {
        fyr_test::write_file(user + "config.cfg", config);
        auto changes = environment;
        changes["FYR_TEST_FRAMES"] = "1000000";
        changes["FYR_TEST_PAUSE_FRAME"] = "10";
        changes["FYR_TEST_WATCH"] = "1";
        child = running;
        if (!running->Start({kProgram}, changes, temp.Path(), name)) return false;
        std::string line;
        if (!running->WaitForLine("Paused after frame 10", &line, kRunSeconds)) return false;
        window = PausedWindow(line);
        const ReportedRect reported = ReportedWindow(running->Out(), "##MainMenuBar");
        bar = {reported.x, reported.y, reported.width, reported.height};
        return reported.found;
    }
    // A window's rectangle as reported at the pause.
    Rect WindowRect(const char *name) {
        const ReportedRect reported = ReportedWindow(child->Out(), name);
        return {reported.x, reported.y, reported.width, reported.height};
    }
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
    // The last whole line after `from` that `report` parses (its Parse
    // returns true), waiting until `done` holds for it.
    template <class Report, class Done>
    bool WaitForReport(size_t from, Report *report, Done done, int seconds = kInputSeconds) {
        for (int tries = 0; tries < seconds * 50; ++tries) {
            const std::string out = child->Out();
            std::istringstream lines(out.size() > from ? out.substr(from) : std::string());
            Report last;
            bool found = false;
            for (std::string text; std::getline(lines, text);)
                if (!lines.eof() && last.Parse(text)) found = true;
            if (found && done(last)) {
                *report = last;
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
        pointer_x = (int)x;
        pointer_y = (int)y;
        std::string line;
        if (!WaitAfter(from, prefix, &line, 5)) return 0;
        return (ImGuiID)strtoul(line.c_str() + strlen(prefix), nullptr, 16);
    }
    // The rectangle of the popup window `name` reported after `from`.
    bool PopupAfter(size_t from, const char *name, Rect *rect, std::string *window_name = nullptr) {
        std::string line;
        if (!WaitAfter(from, "Popup ", &line)) return false;
        const std::string out = child->Out().substr(from);
        std::istringstream lines(out);
        bool found = false;
        for (std::string text; std::getline(lines, text);) {
            char popup_name[64] = {};
            Rect r;
            if (sscanf(text.c_str(), "Popup %f %f %f %f %63s", &r.x, &r.y, &r.width, &r.height, popup_name) == 5 &&
                (!name || std::string(popup_name) == name)) {
                *rect = r;
                if (window_name) *window_name = popup_name;
                found = true;
            }
        }
        return found;
    }
    // Scans down (or along) `area` until the item with `id` is under the
    // pointer; leaves the pointer there.
    bool PointAt(const Rect &area, ImGuiID id, bool along, float inset = 24.0f) {
        for (float t = 4.0f; t < (along ? area.width : area.height); t += 6.0f) {
            const float x = along ? area.x + t : area.x + inset;
            const float y = along ? area.y + area.height * 0.5f : area.y + t;
            if (HoveredAt(x, y) == id) {
                at_x = x;
                at_y = y;
                return true;
            }
        }
        return false;
    }
    // Scans the area row by row until the item with `id` is under the
    // pointer.
    bool PointAtIn(const Rect &area, ImGuiID id, float step = 6.0f) {
        for (float y = area.y + 4.0f; y < area.y + area.height; y += step)
            for (float x = area.x + 4.0f; x < area.x + area.width; x += step)
                if (HoveredAt(x, y) == id) {
                    at_x = x;
                    at_y = y;
                    return true;
                }
        return false;
    }
    // A press held until the program has run a frame with it (its pointer
    // report after a nudge), then the release: a press and a release that
    // fall into one frame would be lost. The pointer goes to the point first:
    // a press left where the last check moved it would drag onto the point.
    void Click() {
        if (pointer_x != (int)at_x || pointer_y != (int)at_y) HoveredAt(at_x, at_y);
        Xdotool({"mousedown", "1"});
        HoveredAt(at_x + 1.0f, at_y);
        HoveredAt(at_x, at_y);
        Xdotool({"mouseup", "1"});
        HoveredAt(at_x + 1.0f, at_y);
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
        Click();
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
            if (i + 1 == path.size()) Click();
        }
        return true;
    }
    bool LibraryBecomes(size_t from, const std::string &expected) {
        std::string line;
        return WaitAfter(from, "Library: " + expected, &line);
    }
    // Points at the item `id`, found down a few columns of `area` (rows and
    // headers start at its left); leaves the pointer there.
    bool PointInColumns(const Rect &area, ImGuiID id, std::initializer_list<float> insets) {
        for (float inset : insets)
            if (PointAt(area, id, false, inset)) return true;
        return false;
    }
    // The running program, resumed after its pause and focused, given a new
    // effect with a ribbon from the Edit menu.
    bool AddRibbonEffect(Child *running) {
        running->Send();
        if (!Xdotool({"windowfocus", "--sync", window})) ADD_FAILURE() << "the program's window took no focus";
        const size_t from = running->Out().size();
        return ChooseInEdit({"Add Effect With Ribbon"}) && LibraryBecomes(from, "New Ribbon Effect(");
    }
    // Opens the Properties window's "Effect Attributes Overtime" section and
    // its "Effect Global Multipliers" group; the group's id, 0 when either
    // was not found.
    ImGuiID OpenEffectMultipliers(const Rect &properties) {
        const ImGuiID properties_id = ImHashStr("Properties", 0, 0);
        if (!PointInColumns(properties, ImHashStr("Effect Attributes Overtime", 0, properties_id), {24.0f, 58.0f}))
            return 0;
        Click();
        const ImGuiID group = ImHashStr("Effect Global Multipliers##treenode", 0, properties_id);
        if (!PointInColumns(properties, group, {46.0f, 70.0f, 34.0f})) return 0;
        Click();
        return group;
    }

    Child *child = nullptr;
    std::string window;
    Rect bar;
    float at_x = 0, at_y = 0;
    int pointer_x = -1, pointer_y = -1;
};

}  // namespace fyr_editor_test
