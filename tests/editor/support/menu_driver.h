// Driving the editor's main menu bar in a headless toolkit the way a user's
// mouse does: an item is found by moving the pointer over its window until
// the toolkit reports the item under it, then clicked (pressed in one pass,
// let go in the next). Each pass is the caller's whole interface pass.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "headless_toolkit.h"

namespace fyr_editor_test {

class MenuDriver {
public:
    explicit MenuDriver(std::function<void()> pass) : pass_(std::move(pass)) {}

    // What the pointer found of an item.
    struct Found {
        bool found = false;
        bool disabled = false;
        ImVec2 at;
    };

    // An item of the main menu bar ("File", "Edit", ...).
    Found FindInBar(const char *label) {
        ImGuiWindow *bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return {};
        const ImGuiID id = ImHashStr(label, 0, ImHashStr("##menubar", 0, bar->ID));
        const f32 y = bar->Pos.y + bar->Size.y * 0.5f;
        for (f32 x = bar->Pos.x + 2.0f; x < bar->Pos.x + bar->Size.x; x += 4.0f)
            if (Hovers(ImVec2(x, y), id)) return Current(ImVec2(x, y));
        return {};
    }

    // An item of the open menu at `depth` (0: the menu opened from the bar).
    Found FindInMenu(int depth, const char *label) {
        ImGuiWindow *menu = Menu(depth);
        if (!menu) return {};
        const ImGuiID id = ImHashStr(label, 0, menu->ID);
        const f32 x = menu->Pos.x + 24.0f;
        for (f32 y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
            if (Hovers(ImVec2(x, y), id)) return Current(ImVec2(x, y));
        return {};
    }

    // The menu window open at `depth`, or null.
    static ImGuiWindow *Menu(int depth) {
        char name[16];
        snprintf(name, sizeof name, "##Menu_%02d", depth);
        ImGuiWindow *window = ImGui::FindWindowByName(name);
        return window && window->Active ? window : nullptr;
    }

    void Click(ImVec2 at) { ClickAt(at, pass_); }

    // Opens the menus of `path` one after another and clicks its last item.
    // False when an item of the path was not found or is disabled.
    bool Choose(const std::vector<const char *> &path) {
        Close();
        Found top = FindInBar(path[0]);
        if (!top.found || top.disabled) return false;
        Click(top.at);
        for (size_t i = 1; i < path.size(); ++i) {
            const int depth = (int)i - 1;
            Found item = FindInMenu(depth, path[i]);
            if (!item.found || item.disabled) return false;
            if (i + 1 == path.size()) {
                Click(item.at);
                break;
            }
            // A sub-menu opens while the pointer rests on it.
            for (int pass = 0; pass < 4 && !Menu(depth + 1); ++pass) pass_();
            if (!Menu(depth + 1)) Click(item.at);
            if (!Menu(depth + 1)) return false;
        }
        Close();
        return true;
    }

    // Opens the menus of `path` (a bar item and sub-menus) and reports the
    // item `label` of the last one opened.
    Found Inspect(const std::vector<const char *> &path, const char *label) {
        Close();
        Found top = FindInBar(path[0]);
        if (!top.found) return {};
        Click(top.at);
        for (size_t i = 1; i < path.size(); ++i) {
            Found item = FindInMenu((int)i - 1, path[i]);
            if (!item.found) return {};
            for (int pass = 0; pass < 4 && !Menu((int)i); ++pass) pass_();
        }
        Found result = FindInMenu((int)path.size() - 1, label);
        Close();
        return result;
    }

    // Closes every open menu: a click where no window is.
    void Close() {
        ImGuiIO &io = ImGui::GetIO();
        if (!Menu(0)) return;
        Click(ImVec2(io.DisplaySize.x - 4.0f, io.DisplaySize.y - 4.0f));
        io.MousePos = ImVec2(-1.0f, -1.0f);
        pass_();
    }

private:
    bool Hovers(ImVec2 at, ImGuiID id) {
        ImGui::GetIO().MousePos = at;
        pass_();
        return GImGui->HoveredId == id;
    }
    Found Current(ImVec2 at) const {
        Found found;
        found.found = true;
        found.disabled = GImGui->HoveredIdDisabled;
        found.at = at;
        return found;
    }

    std::function<void()> pass_;
};

}  // namespace fyr_editor_test
