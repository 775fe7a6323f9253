// Values typed into the drags and sliders outside the property rows (the
// path tools, the camera, animation and post-processing popups, the Import
// Shape dialog and the Settings menu) keep to each control's range: each
// control is opened for typing as CTRL+click opens it, a value is typed and
// Return pressed. Too high gives the maximum, too low the minimum, a value
// that is not finite leaves an unbounded control as it was, and a result
// that is not a number ("*1e39" over 0) the value before.
#include <stb_image_write.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/commands/menu_items.h"
#include "editor/preview/animation_view.h"
#include "editor/preview/preview_camera.h"
#include "editor/shapes/import_shape_logic.h"
#include "editor/shapes/shape_library.h"
#include "render/preview/gpu_uploads.h"
#include "editor/shell/main_loop_steps.h"
#include "render/preview/post_process.h"
#include "support/menu_driver.h"
#include "support/path_ui_test.h"

namespace fyr_editor_test {
namespace {

// Slot in io.KeysDown that stands for Return. SetUp maps ImGuiKey_Enter to it and TypeInto presses
// it, so both must use the same slot.
constexpr int kEnterKey = 257;

// The value a case types into.
struct Value {
    // Exactly one pointer is set, and the position in the braces picks the type: {&x} is a float,
    // {nullptr, &x} an i32, {nullptr, nullptr, &x} a u32. Get and Set test f, then i, and
    // otherwise dereference u unchecked, so a Value with no pointer would crash.
    f32 *f = nullptr;
    i32 *i = nullptr;
    u32 *u = nullptr;
    // An f64 holds each f32, i32 and u32 exactly, so one comparison serves the three types without
    // adding rounding of its own.
    f64 Get() const { return f ? (f64)*f : i ? (f64)*i : (f64)*u; }
    // Const because it writes through the pointer and leaves the struct alone, which lets the
    // const case tables set their start values.
    void Set(f64 v) const {
        if (f) *f = (f32)v;
        else if (i) *i = (i32)v;
        else *u = (u32)v;
    }
};

// Holds the settings the controls edit and the means to type into them. A Surface says how to draw
// one frame of a control and where its window is; TypeInto drives any Surface the same way, so a
// test only lists labels, texts and expected values.
class TypedValuesTest : public PathUiTest {
protected:
    void SetUp() override {
        PathUiTest::SetUp();
        // Dear ImGui finds Return through this map, so without the entry the key press in TypeInto
        // would not end the edit.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
        editor->preview_render.shape_collection = fyr_editor::MakeShapeCollectionInfo(64);
        editor->SetUpNewLibraryShapes();
        // Two copies of the settings in different view modes let one test draw the camera popup
        // both ways without switching a shared mode between cases.
        camera_settings.view_mode = fyr_editor::kViewModePerspective;
        iso_settings.view_mode = fyr_editor::kViewModeIsometric;
        post = fyr_editor::DefaultPostProcessSettings();
        animation = fyr_editor::AnimationSettingsOf(editor->current_effect);
        // The animation surfaces and the case table take addresses through this pointer, so a null
        // must stop the test here.
        ASSERT_NE(animation, nullptr);
    }
    // What SetUp added is freed before the base tear-down, while the editor is still there to
    // reach it. The library pointer is cleared so that nothing later can follow it to freed
    // memory.
    void TearDown() override {
        vorn_FreeImageCollection(&editor->preview_render.shape_collection);
        vorn_FreeImageCollection(&editor->animation_render.shape_collection);
        fyr_FreeLibrary(editor->library);
        editor->library = nullptr;
        PathUiTest::TearDown();
    }

    // A window, popup or menu the controls are drawn in: its frame, and the
    // toolkit window that holds the controls once it is open.
    struct Surface {
        // Runs one whole frame, so TypeInto can step time by calling it. The window is a function
        // too, since it exists only after a frame has drawn it.
        std::function<void()> frame;
        std::function<ImGuiWindow *()> window;
    };

    // The controls drawn in a host window.
    Surface Hosted(std::function<void()> draw) {
        // The draw function is captured by copy because the Surface outlives this call; a
        // reference to the parameter would dangle.
        return {[this, draw] {
                    Frame([&] {
                        ImGui::SetNextWindowPos(ImVec2(0, 0));
                        ImGui::SetNextWindowSize(ImVec2(700, 700));
                        ImGui::Begin("Host");
                        draw();
                        ImGui::End();
                    });
                },
                [] { return ImGui::FindWindowByName("Host"); }};
    }
    // The controls of the popup `name`, opened from a host window.
    Surface Popup(const char *name, std::function<void()> draw) {
        // Only the pointer to the name is copied, so the name must outlive the Surface; the string
        // literals passed here do.
        return {[this, name, draw] {
                    Frame([&] {
                        ImGui::SetNextWindowPos(ImVec2(0, 0));
                        ImGui::Begin("Host");
                        // Popup ids are hashed from the current window, so the popup has to be
                        // opened and drawn inside the same host window. Opening it only while
                        // closed keeps one popup alive through the frames of an edit.
                        if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
                        draw();
                        ImGui::End();
                    });
                },
                [] {
                    // Dear ImGui gives popup windows generated names, so the window is taken from
                    // the top of the open stack rather than looked up by name. It is null until
                    // the popup has been drawn once, which is why TypeInto runs frames first.
                    const ImVector<ImGuiPopupData> &stack = GImGui->OpenPopupStack;
                    return stack.empty() ? nullptr : stack.back().Window;
                }};
    }

    // Opens control `label` (box `component` of a row of boxes, or -1) for
    // typing, types `text` and presses Return. False when the control did
    // not open.
    bool TypeInto(const Surface &surface, const char *label, int component, const char *text) {
        // The window must have been drawn before it can be found, and a popup needs to be opened
        // and then laid out.
        for (int i = 0; i < 3; ++i) surface.frame();
        ImGuiWindow *window = surface.window();
        if (!window) return false;
        // Repeats the hash the control makes of its own label, seeded with the window's id. The
        // label must therefore be complete, with its "##" part, and the control must not sit under
        // a further pushed id or in a child window.
        ImGuiID id = ImHashStr(label, 0, window->ID);
        // A row of boxes pushes its label and then the box index as ids. The index is hashed by
        // its bytes, so component has to stay an int.
        if (component >= 0) id = ImHashData(&component, sizeof component, id);
        ImGuiContext &g = *GImGui;
        ImGuiIO &io = ImGui::GetIO();
        // The request is picked up when the next frame starts. PreferInput makes a drag or slider
        // open as a text box instead of being activated for dragging.
        g.NavNextActivateId = id;
        g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        surface.frame();
        // TempInputId names the control currently replaced by a text box. A mismatch means the
        // label hashed to something that was not drawn, or that does not take typed input.
        if (g.TempInputId != id || g.ActiveId != id) return false;
        // The characters are queued for the next frame and replace the old text, which starts out
        // selected. The cast suits plain ASCII only: a negative char would turn into a huge code.
        for (const char *c = text; *c; ++c) io.AddInputCharacter((unsigned)*c);
        surface.frame();
        // A press counts when the key goes down, so it is held for one frame and released again;
        // left down, it would give the next call no new press.
        io.KeysDown[kEnterKey] = true;
        surface.frame();
        io.KeysDown[kEnterKey] = false;
        for (int i = 0; i < 3; ++i) surface.frame();
        // Also false when the box is still active after Return, so a true result means the edit
        // has ended and the value can be read.
        return g.ActiveId != id;
    }

    CameraSettings camera_settings = {};
    CameraSettings iso_settings = {};
    vorn_camera camera = {};
    fyr_editor::PostProcessSettings post = {};
    // Points at the current effect's own settings, not a copy, and is valid only after SetUp.
    fyr_animation_settings *animation = nullptr;
};

TEST_F(TypedValuesTest, TypedValuesKeepToEachControlsRange) {
    fyr_editor::Editor *e = editor.get();
    // The keys are the names the cases use. The lambdas copy e and the this pointer, so they edit
    // the fixture's own members, whose addresses the cases also hold.
    std::map<std::string, Surface> surfaces = {
        {"path length", Hosted([=] { e->DrawPathLengthTool(path); })},
        {"relax", Hosted([=] { e->DrawRelaxNodesTool(path); })},
        {"free draw", Hosted([=] { e->DrawFreeDrawTool(path); })},
        {"node range", Hosted([=] { e->DrawNodeRangeDrags(path); })},
        {"transform", Hosted([=] { e->DrawTransformValues(path); })},
        {"spiral", Hosted([=] { e->DrawSpiralTool(path); })},
        {"wave", Hosted([=] { e->DrawWaveTool(path); })},
        {"camera", Popup("camera_controls", [=] { e->DrawCameraControls(&camera_settings, &camera); })},
        {"isometric camera", Popup("camera_controls", [=] { e->DrawCameraControls(&iso_settings, &camera); })},
        {"post processing", Popup("post_processing_controls", [=] { e->DrawPostProcessingControls(&post); })},
        {"animation zoom", Popup("animationzoom", [=] { fyr_editor::DrawZoomPopup(e); })},
        {"animation camera", Popup("animation_camera_controls",
                                   [=] {
                                       // Both animation camera surfaces share one settings object,
                                       // so the mode is written on each frame; otherwise the other
                                       // surface's last case would decide which controls appear.
                                       animation->animation_view_mode = fyr_editor::kViewModePerspective;
                                       e->DrawAnimationCameraControls(animation, &e->animation_camera);
                                   })},
        {"isometric animation camera", Popup("animation_camera_controls",
                                             [=] {
                                                 animation->animation_view_mode = fyr_editor::kViewModeIsometric;
                                                 e->DrawAnimationCameraControls(animation, &e->animation_camera);
                                             })},
        {"animation options", Popup("mainoptions", [=] { e->DrawAnimationMainOptions(animation); })},
    };
    e->bloom_enabled = 1;
    e->sprite_sheet_frame_size = {256.0f, 256.0f};
    e->path_gizmo_mode = 0;
    e->path_translation_type = 0;  // weighted: the falloff's node count shows
    struct Case {
        const char *name;
        const char *surface;
        const char *label;
        int component;  // -1: a single control; else that box of a row of boxes
        Value value;
        // Written just before typing, so a case does not depend on what earlier ones left. Where
        // the input is refused, this is also the value expected back.
        f64 start;
        const char *typed;
        f64 kept;
    };
    // The limits 1024 - 8 = 1016 and last index 7 both fit a path of eight nodes, so a different
    // fixture path changes both. As an f32, 1e39 overflows to infinity: translate x has no bounds
    // and keeps 0.25, while "-1e39" in the floor height gives its minimum, -100. "*1e39"
    // multiplies the old value, and 0 times infinity is not a number.
    const Case cases[] = {
        {"nodes to add, too many", "path length", "Nodes to Add##path_node_extend_count", -1,
         {nullptr, &e->path_extend_count}, 8, "5000", 1024 - 8},
        {"nodes to add, too few", "path length", "Nodes to Add##path_node_extend_count", -1,
         {nullptr, &e->path_extend_count}, 8, "-3", 4},
        {"relax iterations, too many", "relax", "Iterations##smoothing_iterations", -1,
         {nullptr, &e->relax_iterations}, 5, "99999999999", 100},
        {"relax strength, too strong", "relax", "Strength##smoothing_strength", -1, {&e->relax_strength}, 0.5,
         "100", 1.0},
        {"free draw distance, too short", "free draw", "Distance##free_draw_distance", -1,
         {&e->free_draw_distance}, 0.5, "0", 0.01},
        {"start node, past the last", "node range", "Start Node", -1, {nullptr, &e->selected_node_first}, 1, "500",
         7},
        {"end node, negative", "node range", "End Node", -1, {nullptr, &e->selected_node_last}, 3, "-9", 0},
        {"falloff node count, too many", "transform", "Node Count##path_node_influence_count", -1,
         {nullptr, &e->path_influence_nodes}, 4, "4096", 1024},
        {"translate x, infinite refused", "transform", "X##path_transform_x", -1, {&e->path_tool_values[0]}, 0.25,
         "1e39", 0.25},
        {"spiral radius offset y, too low", "spiral", "Radius Offset##spiral_radius_offset", 1,
         {&e->spiral.radius_offset[1]}, 0.0, "-7", -1.0},
        {"spiral start radius, infinite refused", "spiral", "Start Radius##spiral_start_radius", -1,
         {&e->spiral.start_radius}, 1.5, "1e39", 1.5},
        {"wave zigzag, too high", "wave", "Zigzag##wave_zigzag", -1, {&e->wave.zigzag}, 0.5, "3", 1.0},
        {"camera speed, too fast", "camera", "Camera Speed", -1, {&camera_settings.camera_speed}, 5.0, "1e6",
         100.0},
        {"effect z offset, too near", "camera", "Effect Z Offset", -1, {&camera_settings.effect_z_offset}, 6.0,
         "-500", -100.0},
        {"camera position z, too far", "camera", "Position", 2, {&camera_settings.position_z}, 7.5, "1e9", 10000.0},
        {"floor height, too low", "camera", "Floor Height", -1, {&camera_settings.floor_height}, -10.0, "-1e39",
         -100.0},
        {"mouse sensitivity, too high", "camera", "Mouse Sensitivity", -1, {&e->camera_mouse_sensitivity}, 0.05,
         "50", 10.0},
        {"isometric zoom, too small", "isometric camera", "Zoom", -1, {&iso_settings.isometric_scale}, 5.0, "0",
         1.0},
        {"exposure, too low", "post processing", "Exposure", -1, {&post.exposure}, 1.5, "0", 0.01},
        {"sharpen, not a number", "post processing", "Sharpen", -1, {&post.sharpen}, 0.0, "*1e39", 0.0},
        {"bloom mip levels, too many", "post processing", "Bloom Mip Levels", -1, {nullptr, &post.bloom_mip_levels},
         7, "99", 8},
        {"gamma blue, too low", "post processing", "Gamma (Midtones)", 2, {&post.gamma[2]}, 1.0, "-5", 0.01},
        {"sharpen, too high", "post processing", "Sharpen", -1, {&post.sharpen}, 0.0, "10", 3.0},
        {"animation view zoom, too far", "animation zoom", "Zoom", -1, {&e->animation_view_zoom}, 1.0, "50", 4.0},
        {"animation camera zoom, zero", "isometric animation camera", "Zoom", -1, {&animation->camera_isometric_scale}, 5.0,
         "0", 1.0},
        {"animation camera floor, too high", "animation camera", "Floor Height", -1,
         {&animation->camera_floor_height}, -10.0, "1000", 100.0},
        {"animation camera effect offset, too far", "animation camera", "Effect Z Offset", -1,
         {&animation->animation_offset_into_camera}, 6.0, "1e30", 100.0},
        {"frame width, too wide", "animation options", "Frame Width", -1, {&e->sprite_sheet_frame_size.x}, 256.0,
         "5000", 1024.0},
        {"animation scale, too small", "animation options", "Scale", -1, {&animation->scale}, 1.0, "0", 0.001},
        {"frame offset, too late", "animation options", "Offset", -1, {nullptr, nullptr, &animation->frame_offset},
         0, "123456", 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.value.Set(c.start);
        // A misspelt surface name makes at() throw instead of adding an empty Surface.
        const Surface &surface = surfaces.at(c.surface);
        // Must be an assertion: where the expected value equals the start, a control that never
        // opened would otherwise pass unnoticed.
        ASSERT_TRUE(TypeInto(surface, c.label, c.component, c.typed)) << c.label;
        // The tolerance grows with the value to allow for f32 rounding: 0.010001 at 10000,
        // 0.000001 at 0. At 1016 it is about 0.001, so whole numbers still have to match exactly.
        EXPECT_NEAR(c.value.Get(), c.kept, std::fabs(c.kept) * 1e-6 + 1e-6) << "typed " << c.typed;
        EXPECT_FALSE(std::isnan(c.value.Get()));
        // A frame with none of the surfaces separates two cases, so the next one does not simply
        // carry on from this one's window.
        Frame([] {});
    }
}

// The Import Shape dialog: a typed frame count keeps to 1 to 256 (a typed
// -1 is below 1, not 4294967295) and a typed scale to 0.1 to 16.
TEST_F(TypedValuesTest, TheImportShapeDialogKeepsTypedCountsAndScales) {
    // Four bytes a pixel, so each row handed to the PNG writer is 64 * 4 = 256 bytes long.
    std::vector<u8> pixels(64 * 64 * 4, 200);
    const std::string file = folder.File("sheet.png");
    ASSERT_TRUE(stbi_write_png(file.c_str(), 64, 64, 4, pixels.data(), 64 * 4));
    editor->ImportShapeFromFile(false, file.c_str());
    ASSERT_EQ(editor->shape_import_dialog_open, 1);
    fyr_editor::PendingShape *p = &editor->pending_shape;
    // The dialog opens its own window, so it needs no host and is found by its title.
    const Surface dialog = {[this] { Frame([&] { editor->DrawImportShapeDialog(); }); },
                            [] { return ImGui::FindWindowByName("Import Shape"); }};
    // No start values here: each text lies outside its range, so the result is a bound whatever
    // the import or the case before left.
    struct Case {
        const char *label;
        const char *typed;
        f64 kept;
        Value value;
    } cases[] = {
        {"Frame Count", "-1", 1, {nullptr, nullptr, &p->frame_count}},
        {"Frame Count", "100000", fyr_editor::kMaxShapeFrames, {nullptr, nullptr, &p->frame_count}},
        {"Scale Image", "1000", fyr_editor::kMaxShapeScale, {&p->scale}},
        {"Frame Width", "-20", 2, {nullptr, &p->frame_width}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " typed " + c.typed);
        ASSERT_TRUE(TypeInto(dialog, c.label, -1, c.typed));
        EXPECT_NEAR(c.value.Get(), c.kept, 1e-4);
    }
}

// The Settings menu's grid and outline drags: a typed outline size keeps to
// its range, a typed grid value that is not finite changes nothing.
TEST_F(TypedValuesTest, TheSettingsMenusDragsKeepTypedValues) {
    // One frame holding just the main menu bar. EndMainMenuBar may be called only after
    // BeginMainMenuBar returned true, hence the early return. The menu driver, the waits and the
    // Surface below all step time with it.
    const auto pass = [this] {
        Frame([&] {
            if (!ImGui::BeginMainMenuBar()) return;
            fyr_editor::DrawSettingsMenu(editor.get());
            ImGui::EndMainMenuBar();
        });
    };
    MenuDriver menus(pass);
    // The bar has to have been drawn before the driver can look for "Settings" in it.
    for (int i = 0; i < 3; ++i) pass();
    // A null subsubmenu means the control sits directly in the submenu.
    struct Case {
        const char *submenu, *subsubmenu, *label, *typed;
        f32 *value;
        f32 start, kept;
    } cases[] = {
        {"Background Color", nullptr, "Grid Scale", "1e39", &editor->grid_scale, 2.0f, 2.0f},
        {"Background Color", nullptr, "Grid Fade End", "-inf", &editor->grid_fade_end, 150.0f, 150.0f},
        {"Outlines", "Path Lines", "Path Line Size", "500", &editor->path_line_size, 3.0f, 20.0f},
        {"Outlines", "Path Nodes", "Path Node Size", "-4", &editor->path_node_scale, 1.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        *c.value = c.start;
        // Each case walks down from the bar again, so menus left open by the one before are closed
        // first.
        menus.Close();
        MenuDriver::Found top = menus.FindInBar("Settings");
        ASSERT_TRUE(top.found);
        menus.Click(top.at);
        // The pointer rests on each sub-menu's item, which keeps it open.
        int depth = 0;
        // Depth 0 is the Settings menu itself. "Outlines" then "Path Lines" ends at depth 2;
        // "Background Color" with no further level ends at 1.
        for (const char *sub : {c.submenu, c.subsubmenu}) {
            if (!sub) break;
            MenuDriver::Found item = menus.FindInMenu(depth, sub);
            ASSERT_TRUE(item.found) << sub;
            // Gives the sub-menu up to four frames to appear and stops as soon as it does; the
            // assertion below catches one that never opens.
            for (int i = 0; i < 4 && !MenuDriver::Menu(depth + 1); ++i) pass();
            ASSERT_NE(MenuDriver::Menu(depth + 1), nullptr) << sub;
            ++depth;
        }
        // Captures the final depth by value, so TypeInto hashes the label against the innermost
        // open menu, where the control is drawn.
        const Surface menu = {pass, [depth] { return MenuDriver::Menu(depth); }};
        ASSERT_TRUE(TypeInto(menu, c.label, -1, c.typed));
        EXPECT_FLOAT_EQ(*c.value, c.kept);
    }
    menus.Close();
}

}  // namespace
}  // namespace fyr_editor_test
