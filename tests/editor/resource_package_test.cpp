// The resources package as the build makes it and the editor reads it: the
// process-wide package opened on first use (retried after a failed open,
// found from any working folder through an absolute name), entries read by
// exact name, the shaders made from its SPIR-V on lavapipe (compute objects
// and graphics pipelines with the editor's vertex layouts, checked by the
// validation layer), the window layouts and the preset library it carries,
// and the start-up check of expected entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/ui/dock/dock.h"
#include "editor/ui/dock/dock_tree.h"
#include "render/pipelines/vertex_layouts.h"
#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"
#include "render/resources/shader_loading.h"
#include "support/editor_test.h"
#include "support/headless_toolkit.h"
#include "../vorn/support/test_device.h"

#include <vorn_vulkan/graph/records.h>

namespace {

using fyr_editor::CloseResourcePackage;
using fyr_editor::GetResourcePackage;
using fyr_editor::ReadResourceFile;
using fyr_editor::SetResourcePackageName;
using fyr_editor_test::TempFolder;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Gives an empty string when the file can't be opened, so a caller has to check the size before
// using the result as the expected value.
std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream's destructor closes it on return, so the bytes are
// in the file before the next call tries to read it.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// A stream with null data gives an empty string, so one that a failed read left untouched compares
// equal to "". The length comes from size, which keeps zero bytes inside binary entries.
std::string StreamBytes(const fyr_stream &stream) {
    return stream.data ? std::string(stream.data, stream.size) : std::string();
}

// A zeroed stream that frees its bytes when the test ends.
struct Stream {
    fyr_stream s;
    // The zeroing matters: StreamBytes tests data for null, and the tests take a null data pointer
    // as the sign that nothing was read.
    Stream() { memset(&s, 0, sizeof(s)); }
    // Runs at the end of the enclosing scope, so a Stream declared in a loop is freed on each
    // pass, before a later FreeBytes reading.
    ~Stream() { fyr__stream_free(&s); }
};

// The pool's free bytes, with this thread's cached blocks given back first
// (a cached block counts as free but keeps its own header until it merges).
u64 FreeBytes() {
    // Must come before the counter is read. Otherwise two readings could differ by the headers of
    // cached blocks although nothing leaked.
    fyr__flush_thread_cache();
    return fyr__get_allocator()->total_free_size;
}

// Every test starts with the package closed and named by the absolute path of
// the package this build made.
class ResourcePackageTest : public testing::Test {
protected:
    // The library is initialised first. The package is then closed before it is named, because
    // GetResourcePackage hands back a package that is already open and would not look at the new
    // name.
    void SetUp() override {
        fyr_InitialiseLibrary(1, 64ull << 20);
        CloseResourcePackage();
        SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    // The test body's locals, including any TempFolder, are already destroyed when this runs.
    // Closing and renaming here keeps a package or name from a temporary folder out of the next
    // test.
    void TearDown() override {
        CloseResourcePackage();
        SetResourcePackageName(FYR_RESOURCES_PKG);
    }
};

// A package of our own in a temporary folder, with an empty entry.
std::string SmallPackage(const TempFolder &folder) {
    // The package is written to disk, freed, and handed on only as a path, so the test reads it
    // back through the same calls as the real one.
    const std::string path = folder.File("small.pkg");
    fyr_package *package = fyr__create_package(path.c_str());
    for (const char *name : {"empty", "one"}) {
        fyr_package_entry entry;
        // Without this the "empty" entry would carry stray pointers and sizes. It relies on data
        // staying null, since only "one" is given a byte.
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name);
        if (strcmp(name, "one") == 0) fyr__stream_copy_data(&entry.data, "x", 1);
        fyr__add_package_entry(package, &entry);
    }
    // EXPECT and not ASSERT, because a fatal googletest assertion needs a function that returns
    // void.
    EXPECT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);
    return path;
}

// The second argument is a folder in the first read and null in the next, and both succeed, so the
// entry name alone decides what is read.
TEST_F(ResourcePackageTest, AnEntryReadsAsExactlyTheFileThatWasPacked) {
    const std::string installed = FileBytes(FYR_LATO_REGULAR_TTF);
    // Guards the comparison below: if the font file could not be read, an empty string would be
    // the expected value.
    ASSERT_GT(installed.size(), 1000u);
    Stream stream;
    ASSERT_TRUE(ReadResourceFile("fonts/Lato-Regular.ttf", "ignored/folder", &stream.s));
    EXPECT_EQ(StreamBytes(stream.s), installed);
    // A second read replaces the stream's contents.
    ASSERT_TRUE(ReadResourceFile("window_layouts.dat", nullptr, &stream.s));
    EXPECT_EQ(StreamBytes(stream.s).substr(0, 4), "FYR!");
    // The second entry is smaller than the font, so this fails if the stream's size were left over
    // from the first read or the new bytes were appended.
    EXPECT_LT(stream.s.size, installed.size());
}

TEST_F(ResourcePackageTest, MissingAndEmptyEntriesReadAsFalseAndLeaveTheStreamAlone) {
    TempFolder folder;
    SetResourcePackageName(SmallPackage(folder).c_str());
    struct Case {
        // Only "one" is found. "ONE" and "one " show that neither case nor a trailing blank is
        // forgiven, and "empty" shows that an entry without bytes is treated like a missing one,
        // by ResourceEntryExists too.
        const char *name;
        bool found;
    } cases[] = {{"one", true}, {"empty", false}, {"missing", false}, {"ONE", false}, {"one ", false}, {"", false}};
    for (const Case &c : cases) {
        Stream fresh;
        EXPECT_EQ(ReadResourceFile(c.name, nullptr, &fresh.s), c.found) << c.name;
        EXPECT_EQ(StreamBytes(fresh.s), c.found ? "x" : "") << c.name;
        EXPECT_EQ(fyr_editor::ResourceEntryExists(c.name), c.found) << c.name;
        // The check below is for failed reads only: a successful read of "one" would rightly
        // replace "keep" with "x".
        if (c.found) continue;
        Stream kept;
        fyr__stream_copy_data(&kept.s, "keep", 4);
        EXPECT_FALSE(ReadResourceFile(c.name, nullptr, &kept.s)) << c.name;
        EXPECT_EQ(StreamBytes(kept.s), "keep") << c.name;
    }
    // A null name and a null stream are both refused. The second call names an entry that exists,
    // so its failure comes from the stream argument.
    Stream stream;
    EXPECT_FALSE(ReadResourceFile(nullptr, nullptr, &stream.s));
    EXPECT_FALSE(ReadResourceFile("one", nullptr, nullptr));
}

TEST_F(ResourcePackageTest, WithoutAPackageEveryCallTriesAgainAndLeaksNothing) {
    TempFolder folder;
    const std::string path = folder.File("resources.pkg");
    SetResourcePackageName(path.c_str());
    // The device is fetched before the baseline below, so that whatever its creation allocates
    // can't fall between the two FreeBytes readings.
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // The first attempt may grow the particle library's own registries (of
    // heap streams); nothing of an attempt may stay behind after that.
    EXPECT_EQ(GetResourcePackage(), nullptr);
    // Taken after one failed open, as explained above. From here to the second reading the free
    // total must come back exactly, byte for byte.
    const u64 free_before = FreeBytes();
    // Each pass fails by three routes: opening the package, reading an entry and loading a shader.
    // A block lost on any of them would lower the final free total.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(GetResourcePackage(), nullptr);
        Stream stream;
        EXPECT_FALSE(ReadResourceFile("fonts/Lato-Regular.ttf", nullptr, &stream.s));
        EXPECT_EQ(stream.s.data, nullptr);
        EXPECT_EQ(fyr_editor::LoadShaderFromResources(device, nullptr, "tonemap.spv", 1).value, 0u);
    }
    // A damaged file fails the same way.
    WriteFile(path, std::string(100, 'x'));
    // Asked twice so that the damaged file is opened again after its first failure. The comparison
    // that follows covers these attempts as well as the ones with no file.
    EXPECT_EQ(GetResourcePackage(), nullptr);
    EXPECT_EQ(GetResourcePackage(), nullptr);
    EXPECT_EQ(FreeBytes(), free_before);

    // Once the file is there, the next call opens it.
    std::filesystem::copy_file(FYR_RESOURCES_PKG, path, std::filesystem::copy_options::overwrite_existing);
    // There is no close or rename before this call, so success here proves that the earlier
    // failures were not remembered. The repeated call must then give the same pointer, since an
    // open package is kept.
    fyr_package *package = GetResourcePackage();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(GetResourcePackage(), package);
    Stream stream;
    EXPECT_TRUE(ReadResourceFile("fonts/Lato-Regular.ttf", nullptr, &stream.s));
}

// Runs the body with `folder` as the working folder, then goes back.
template <class Body> void InFolder(const std::string &folder, Body body) {
    // The working folder belongs to the whole process, so it has to be put back for later tests. A
    // failed ASSERT inside the body only returns from the lambda, and the restoring line still
    // runs.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    body();
    std::filesystem::current_path(before);
}

TEST_F(ResourcePackageTest, TheAbsoluteNameFindsThePackageFromAnotherWorkingFolder) {
    TempFolder elsewhere;
    InFolder(elsewhere.Path(), [] {
        // Opened from here, and entries fetched later still come from the file.
        ASSERT_NE(GetResourcePackage(), nullptr);
        // Neither entry has been read before in this test, so their bytes have to be fetched while
        // the working folder is elsewhere.
        Stream font, presets;
        EXPECT_TRUE(ReadResourceFile("fonts/Lato-Black.ttf", nullptr, &font.s));
        EXPECT_TRUE(ReadResourceFile("preset_emitters.fyr", nullptr, &presets.s));
    });
    // The plain name finds it only beside the working folder.
    CloseResourcePackage();
    // The close above is needed for this name to count; with the package still open, the next call
    // would return it and the expected null would not appear.
    SetResourcePackageName("resources.pkg");
    InFolder(elsewhere.Path(), [] { EXPECT_EQ(GetResourcePackage(), nullptr); });
    // The same relative name now succeeds with only the working folder changed. The failed open
    // just before does not stand in the way, because a failure is retried.
    InFolder(std::filesystem::path(FYR_RESOURCES_PKG).parent_path().string(),
             [] { EXPECT_NE(GetResourcePackage(), nullptr); });
}

TEST_F(ResourcePackageTest, EveryShaderEntryBecomesAShaderOfItsStage) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    u32 count = 0;
    const fyr_editor::ResourceShaderEntry *entries = fyr_editor::ResourceShaderEntries(&count);
    // A fixed count keeps the loop from passing on a shortened or empty table. It has to be
    // updated when a shader entry is added or removed.
    ASSERT_EQ(count, 28u);
    for (u32 i = 0; i < count; ++i) {
        const fyr_editor::ResourceShaderEntry &e = entries[i];
        // The source path is never opened.
        vorn_handle handle = fyr_editor::LoadShaderFromResources(device, "no/such/file.glsl", e.entry, e.stage);
        vorn_shader *shader = vorn__shader_of(handle);
        ASSERT_NE(shader, nullptr) << e.entry;
        EXPECT_EQ(shader->kind, e.stage) << e.entry;
        // Only the end of the name is compared, so the loader may put something in front of the
        // entry name.
        EXPECT_TRUE(std::string(shader->name).ends_with(e.entry)) << shader->name;
        Stream bytes;
        ASSERT_TRUE(ReadResourceFile(e.entry, nullptr, &bytes.s));
        // Equal sizes show that the whole entry was handed over as SPIR-V, with nothing cut off or
        // padded.
        EXPECT_EQ(shader->spirv_size, bytes.s.size) << e.entry;
        if (e.stage == VORN_SHADER_COMPUTE) {
            // A compute pipeline with the default layout: the validation layer
            // checks the shader against the global set and push constants.
            vorn_handle compute = vorn_CreateCompute(device, e.entry, handle);
            EXPECT_NE(compute.value, 0u) << e.entry;
            // The compute object goes before the shader it was made from, which is freed just
            // below for every stage.
            vorn__cleanup_compute((vorn_compute *)vorn_GetByHandle(&compute));
        }
        vorn_FreeShader(handle);
    }
    // Three ways to get a zero handle: no such entry, an entry that is a font and not SPIR-V, and
    // no device. The final check also covers these, so the font must be turned down without a
    // validation message.
    EXPECT_EQ(fyr_editor::LoadShaderFromResources(device, nullptr, "missing.spv", 1).value, 0u);
    EXPECT_EQ(fyr_editor::LoadShaderFromResources(device, nullptr, "fonts/Lato-Regular.ttf", 1).value, 0u);
    EXPECT_EQ(fyr_editor::LoadShaderFromResources(nullptr, nullptr, "tonemap.spv", 1).value, 0u);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// --- Graphics pipelines with the editor's vertex layouts ---

struct PipelineCase {
    const char *name;
    const char *vertex;
    const char *fragment;
    void (*layout)(vorn_pipeline_template *);  // null: no vertex input
    // The format of the single colour attachment, passed to the render target as it stands.
    u32 color_format;
    // Sets both the template's depth test and the target's depth format, which have to agree.
    // "Tonemap" has false, so it gets no depth test and depth format 0; "Ground Plane" has true
    // and gets the device's depth format.
    bool depth;
};

// A shader pair can appear more than once because a pipeline depends on the target's formats too:
// fyr_vertex.spv with fyr_frag.spv is built with depth in one row and with another colour format
// and no depth in the next.
const PipelineCase kPipelines[] = {
    {"fyr pipeline", "fyr_anim_billboard_vert.spv", "fyr_static_sprite_frag.spv", fyr_editor::AddSpriteInstanceLayout, 97, true},
    {"solid billboard template", "fyr_anim_billboard_vert.spv", "fyr_solid_sprite.spv", fyr_editor::AddSpriteInstanceLayout, 97, true},
    {"alpha billboard template", "fyr_anim_billboard_vert.spv", "fyr_alpha_sprite.spv", fyr_editor::AddSpriteInstanceLayout, 97, true},
    {"Sparkweave pipeline", "fyr_vertex.spv", "fyr_frag.spv", nullptr, 97, true},
    {"Sparkweave pipeline (preset)", "fyr_vertex.spv", "fyr_frag.spv", nullptr, 37, false},
    {"ribbon render pipeline", "fyr_ribbon_vert.spv", "fyr_ribbon_frag.spv", fyr_editor::AddRibbonVertexLayout, 97, true},
    {"Ground Plane", "ground_grid_vert.spv", "ground_grid.spv", nullptr, 37, true},
    {"Widget Pipeline", "widget_vert.spv", "widget_frag.spv", fyr_editor::AddWidgetVertexLayout, 97, true},
    {"Widget Mesh Pipeline", "widget_mesh_vert.spv", "widget_frag.spv", fyr_editor::AddWidgetMeshLayout, 97, true},
    {"Widget Line Pipeline", "widget_line_vert.spv", "widget_line_frag.spv", fyr_editor::AddWidgetLineLayout, 97, true},
    {"Shape Preview", "fullscreen.spv", "fyr_imgui_frag.spv", nullptr, 97, false},
    {"Tonemap", "fullscreen.spv", "tonemap.spv", nullptr, 97, false},
    {"pipeline_pass_through", "fullscreen.spv", "composite_bloom_frag.spv", nullptr, 97, false},
    {"composite_soft_particles", "fullscreen.spv", "composite_soft_particles_frag.spv", nullptr, 97, false},
};

// Takes no stage, unlike the LoadShaderFromResources calls above. A zero handle means failure, and
// the test checks for it before using the shader.
vorn_handle Shader(vorn_device *device, const char *entry) { return fyr_editor::LoadResourceShader(device, entry); }

TEST_F(ResourcePackageTest, GraphicsShadersBuildPipelinesWithTheEditorsVertexLayouts) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    for (const PipelineCase &c : kPipelines) {
        vorn_handle vertex = Shader(device, c.vertex), fragment = Shader(device, c.fragment);
        ASSERT_NE(vertex.value, 0u) << c.name;
        ASSERT_NE(fragment.value, 0u) << c.name;
        vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, c.name);
        ASSERT_NE(t, nullptr);
        vorn_SetPipelineShaders(t, vertex, fragment);
        if (c.layout)
            c.layout(t);
        else
            vorn_SetPipelineDisableVertexInput(t);
        if (c.depth) vorn_SetPipelineDepthTest(t, 1, 0);
        // Nothing is recorded or drawn. The list is filled in by hand because vorn_GetPipeline is
        // given the target's formats through it; fields not set here stay zero.
        vorn_command_list list = {};
        list.context = context;
        list.device = device;
        list.render_target.color_count = 1;
        list.render_target.color_formats[0] = c.color_format;
        list.render_target.depth_format = c.depth ? device->depth_format : 0;
        list.render_target.samples = 1;
        EXPECT_NE(vorn_GetPipeline(t, &list), nullptr) << c.name;
        // The template refers to both shaders, so it is released first.
        vorn_FreePipelineTemplate(t);
        vorn_FreeShader(vertex);
        vorn_FreeShader(fragment);
        // Checked inside the loop and after the frees, so that a message from building or
        // releasing a pipeline is reported with the name of its case.
        EXPECT_EQ(vorn_test::validation_messages(device), "") << c.name;
    }
}

// --- The generated entries ---

// The arrangements of "window_layouts.dat" by name, in inventory order.
std::vector<std::pair<std::string, std::string>> WindowLayouts() {
    Stream image;
    EXPECT_TRUE(ReadResourceFile("window_layouts.dat", nullptr, &image.s));
    fyr_package *layouts = fyr__create_package("");
    EXPECT_EQ(fyr__load_package_from_memory(&image.s, layouts), 0u);
    std::vector<std::pair<std::string, std::string>> texts;
    // Walking by index gives the stored order, which the callers depend on for "Modern" coming
    // first. The lookup by name then supplies the entry whose bytes are copied.
    for (u32 i = 0; i < fyr__storage_map_size(&layouts->entries); ++i) {
        const std::string name = fyr__storage_map_at<fyr_package_entry>(&layouts->entries, i)->name.data;
        fyr_package_entry *entry = fyr__get_package_entry(layouts, name.c_str());
        EXPECT_NE(entry, nullptr) << name;
        // Copied by pointer and size before the package is freed. A zero byte in the text would
        // therefore survive, and the next test can find it.
        if (entry) texts.emplace_back(name, std::string(entry->data.data, entry->size));
    }
    fyr_FreePackage(layouts);
    return texts;
}

// The two strings must match the host window name and the id string that the placement test gives
// to Begin and GetID; otherwise the loaded tree would belong to a different dock space.
const ImGuiID kEditorDockSpace = fyr_dock::DockSpaceId("Sparkweave Docspace", "FYRDock");

// Each arrangement is a dock tree of the editor's dock space that the dock
// layer reads whole and writes back byte for byte.
TEST_F(ResourcePackageTest, WindowLayoutsAreANestedPackageOfDockTreesWithModernFirst) {
    const auto layouts = WindowLayouts();
    ASSERT_GE(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].first, "Modern");
    for (const auto &[name, text] : layouts) {
        EXPECT_LE(name.size(), 31u);
        EXPECT_EQ(text.find('\0'), std::string::npos) << name;
        // A new context for each arrangement, so windows docked by one can't make the checks of
        // the next one pass.
        ImGuiContext *context = fyr_editor_test::CreateHeadlessToolkit();
        // Has to come before the text is loaded: Dear ImGui passes ini sections only to handlers
        // registered by then and skips the others.
        fyr_dock::Initialize();
        ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
        EXPECT_TRUE(fyr_dock::HasLayout(kEditorDockSpace)) << name;
        size_t size = 0;
        EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory(&size)), text) << name;
        // In Dear ImGui the part of a name from "###" on makes the id, so the visible title in
        // front of it can change without losing the window's place.
        for (const char *window : {"Properties", "Preview", "Graphs###graphs1", "Shapes", "History", "Help",
                                   "Insights", "Author Notes", "Export###Animation", "Import Library",
                                   "Unsaved Effect Library###effect_library_tab"})
            EXPECT_TRUE(fyr_dock::FindWindowDock(window).docked) << name << " lacks " << window;
        ImGui::DestroyContext(context);
    }
}

// "Modern" in the editor's host window at the smallest and largest screens
// it is made for: the library left of the preview, the properties right of
// it, the graph editor and the history below it, nothing too small.
TEST_F(ResourcePackageTest, TheModernLayoutPlacesTheEditorsWindows) {
    const std::string text = WindowLayouts().at(0).second;
    // The order is fixed: the rectangles gathered below are picked out by these positions, with
    // the library at 0 and the properties at 5.
    const char *windows[] = {"Unsaved Effect Library###effect_library_tab", "Shapes", "Preview", "Graphs###graphs1",
                             "History", "Properties"};
    for (const ImVec2 screen : {ImVec2(1280, 720), ImVec2(3840, 2160)}) {
        ImGuiContext *context = fyr_editor_test::CreateHeadlessToolkit();
        fyr_dock::Initialize();
        ImGui::GetIO().DisplaySize = screen;
        ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
        // Sizes are read only after several frames, because a window's docked place and size may
        // take more than one frame to settle.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            // The host leaves strips free above and below. At 1280 by 720 it is 624 high and runs
            // from y 58 to 682, leaving 38 at the bottom; at 2160 high it ends at 2122.
            ImGui::SetNextWindowPos(ImVec2(0, 58));
            ImGui::SetNextWindowSize(ImVec2(screen.x, screen.y - 96));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("Sparkweave Docspace", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoBringToFrontOnFocus);
            // Popped right after Begin, which has already taken the zero padding for the host, so
            // the docked windows keep the normal padding.
            ImGui::PopStyleVar();
            // GetID is called inside the host window because Dear ImGui seeds the id with the
            // current window's own.
            fyr_dock::DockSpace(ImGui::GetID("FYRDock"));
            for (const char *window : windows) {
                // Each window is submitted empty in every frame, since one that is not submitted
                // would not be Active when it is looked up below.
                fyr_dock::BeginWindow(window);
                fyr_dock::EndWindow();
            }
            ImGui::End();
            ImGui::Render();
        }
        std::vector<ImRect> r;
        for (const char *window : windows) {
            ImGuiWindow *shown = ImGui::FindWindowByName(window);
            ASSERT_NE(shown, nullptr) << window;
            EXPECT_TRUE(shown->Active) << window;
            r.push_back(shown->Rect());
            EXPECT_GE(shown->Size.x, 200.0f) << window << " at " << screen.x;
            EXPECT_GE(shown->Size.y, 150.0f) << window << " at " << screen.x;
        }
        const ImRect &library = r[0], &shapes = r[1], &preview = r[2], &graphs = r[3], &history = r[4],
                     &properties = r[5];
        EXPECT_LT(library.Max.x, preview.Min.x);
        EXPECT_LT(shapes.Min.y, screen.y);
        // The 1.0f allows a pixel of rounding where two areas meet: with the library ending at
        // 400, shapes starting at 399.5 pass and at 399 fail. The graphs and history checks use
        // the same margin.
        EXPECT_GT(shapes.Min.y, library.Max.y - 1.0f);
        EXPECT_LT(preview.Max.x, properties.Min.x);
        EXPECT_GT(graphs.Min.y, preview.Max.y - 1.0f);
        EXPECT_GT(history.Min.y, preview.Max.y - 1.0f);
        // More than two fifths of the width: over 512 at 1280 and over 1536 at 3840, so it asks
        // for more than the general minimum of 200.
        EXPECT_GT(preview.GetWidth(), screen.x * 0.4f);
        ImGui::DestroyContext(context);
    }
}

TEST_F(ResourcePackageTest, ThePresetLibraryLoadsWithItsSixCategories) {
    Stream image;
    ASSERT_TRUE(ReadResourceFile("preset_emitters.fyr", nullptr, &image.s));
    // The image stream is declared first and outlives the library, which is freed explicitly at
    // the end of the test.
    fyr_effect_library *library =
        fyr_LoadEffectLibraryFromMemory(image.s.data, (u32)image.s.size, nullptr, nullptr, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    const char *categories[] = {"Trails", "Flares", "Basic", "Fire", "Paths", "Ribbons"};
    // Fatal, because the loop below fetches the categories by index up to 5 and reads through the
    // pointers it gets.
    ASSERT_EQ(fyr_GetLibraryEffectCount(library), 6u);
    for (u32 i = 0; i < 6; ++i) {
        fyr_effect_descriptor *category = fyr_GetLibraryEffect(library, i);
        EXPECT_STREQ(category->name.data, categories[i]);
        EXPECT_EQ(category->type, FYR_DESCRIPTOR_EFFECT);
        ASSERT_GE(category->children.count, 3u) << categories[i];
        for (u32 c = 0; c < category->children.count; ++c) {
            fyr_effect_descriptor *preset = fyr__descriptor_at(&category->children, c);
            const bool ribbons = strcmp(categories[i], "Ribbons") == 0;
            // The expected type follows from the category: "Ribbons" holds ribbon emitters and the
            // other five hold particle emitters. Effects nested deeper would fail here.
            EXPECT_EQ(preset->type, ribbons ? FYR_DESCRIPTOR_RIBBON_EMITTER : FYR_DESCRIPTOR_PARTICLE_EMITTER)
                << preset->name.data;
            if (strcmp(categories[i], "Paths") == 0) {
                EXPECT_EQ(fyr__get_emitter_properties(preset)->emission_type, (u32)EmissionType_Path);
                fyr_emitter_path *path = fyr__get_emitter_path(preset);
                // Fatal because the node count is read through this pointer on the next line.
                ASSERT_NE(path, nullptr) << preset->name.data;
                EXPECT_GE(path->path_node_count, 4u) << preset->name.data;
            }
        }
    }
    fyr_FreeLibrary(library);
}

// --- The start-up check ---

TEST_F(ResourcePackageTest, TheStartupCheckNamesEveryMissingEntry) {
    u32 count = 0;
    const char *const *required = fyr_editor::RequiredResourceEntries(&count);
    EXPECT_EQ(count, 34u);
    // Googletest allows one stderr capture at a time, so each CaptureStderr is ended by
    // GetCapturedStderr before the next begins. The complete list must pass without printing
    // anything.
    CaptureStderr();
    EXPECT_TRUE(fyr_editor::CheckResourceEntries(required, count));
    EXPECT_EQ(GetCapturedStderr(), "");

    // One entry that exists and two that don't. The check goes on after the first miss and reports
    // in list order, so the font is absent from the expected text and both others are in it.
    const char *some[] = {"fonts/Lato-Regular.ttf", "nope.spv", "docs/none.md"};
    CaptureStderr();
    EXPECT_FALSE(fyr_editor::CheckResourceEntries(some, 3));
    EXPECT_EQ(GetCapturedStderr(), "missing resource: nope.spv\nmissing resource: docs/none.md\n");

    // Closed first so that the new name is used. No package can be opened there, so the same list
    // now reports all three entries, including the font found a moment ago.
    CloseResourcePackage();
    TempFolder folder;
    SetResourcePackageName(folder.File("resources.pkg").c_str());
    CaptureStderr();
    EXPECT_FALSE(fyr_editor::CheckResourceEntries(some, 3));
    EXPECT_EQ(GetCapturedStderr(), "missing resource: fonts/Lato-Regular.ttf\nmissing resource: nope.spv\n"
                                   "missing resource: docs/none.md\n");
    // This program is a test build: a missing entry stops start-up.
    EXPECT_TRUE(fyr_editor::MissingResourcesStopStartup());
}

}  // namespace
