// Shapes without a window: the default shape, shape names, atlas layer
// sizes, removing a shape from the middle of the collection, the Import
// Shape dialog's arithmetic, a library whose shape bytes are short and
// undecodable, the dialog driven with a scripted file answer, and the Shapes
// tab's context menu.
#include <imgui_internal.h>
#include <stb_image_write.h>
#include <xxhash.h>

#include <string>
#include <vector>

#include "../sparkweave/library_text.h"
#include "editor/files/library_load.h"
#include "editor/platform/file_dialog.h"
#include "editor/shapes/default_shape.h"
#include "editor/shapes/import_shape_logic.h"
#include "editor/shapes/shape_library.h"
#include "editor/shapes/shape_names.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/shape_atlas.h"
#include "support/item_finder.h"
#include "support/ui_frame_test.h"

namespace {

using fyr_editor::ShapeRecord;

// The disc's opaque columns per row.
constexpr u32 kDisc[8][2] = {{3, 4}, {2, 5}, {1, 6}, {0, 7}, {0, 7}, {1, 6}, {2, 5}, {3, 4}};
// XXH64 (seed 0) of the 256 bytes: libraries store it; it must never change.
constexpr u64 kDefaultShapeKey = 12635818527678487157ull;

// The expected picture is built from kDisc, whose two columns per row are both inclusive: row 0 is
// opaque in columns 3 and 4, row 3 in all eight. The four channels of a pixel hold one value, so
// the disc is opaque white on fully transparent black.
TEST(DefaultShape, BytesAreTheDiscAndTheKeyIsPinned) {
    const u8 *bytes = fyr_editor::DefaultShapeBytes();
    for (u32 row = 0; row < 8; ++row)
        for (u32 column = 0; column < 8; ++column) {
            const bool opaque = column >= kDisc[row][0] && column <= kDisc[row][1];
            for (u32 channel = 0; channel < 4; ++channel)
                ASSERT_EQ(bytes[(row * 8 + column) * 4 + channel], opaque ? 0xFF : 0x00) << row << "," << column;
        }
    // Two checks of one key. The first ties it to the bytes as they are now, the second to the
    // pinned number, so a change of the bytes fails here even if the key is computed afresh from
    // them.
    EXPECT_EQ(fyr_editor::DefaultShapeKey(), XXH64(bytes, 256, 0));
    EXPECT_EQ(fyr_editor::DefaultShapeKey(), kDefaultShapeKey);
}

TEST(ShapeNames, FileNameOfAPath) {
    struct Case {
        const char *path;
        const char *name;
        u32 length;
    };
    // Both kinds of slash end the folder part. The length counts the closing zero, so the nine
    // characters of "spark.png" give 10, yet an empty name has length 0 and not 1.
    const Case cases[] = {{"D:\\art\\spark.png", "spark.png", 10}, {"spark.png", "spark.png", 10},
                          {"/tmp/fx/smoke.jpg", "smoke.jpg", 10}, {"/tmp/fx/", "", 0},
                          {"", "", 0}};
    for (const Case &c : cases) {
        fyr_str256 name;
        fyr_editor::MakeShapeName(&name, c.path);
        EXPECT_STREQ(name.data, c.name) << c.path;
        EXPECT_EQ(name.length, c.length) << c.path;
    }
}

TEST(ShapeAtlas, LayerSizes) {
    struct Case {
        u32 width, height, layer_width, layer_height;
    };
    // Each side is worked out by itself: the bitmap's side plus 256, but at least 1024. 768 + 256
    // is exactly 1024, so 769 is the first side that grows the layer, to 1025; 2048 gives 2304
    // while the 100 beside it stays at 1024.
    const Case cases[] = {{512, 300, 1024, 1024}, {2048, 100, 2304, 1024}, {1500, 900, 1756, 1156},
                          {0, 0, 1024, 1024}, {768, 768, 1024, 1024}, {769, 10, 1025, 1024}};
    for (const Case &c : cases) {
        const fyr_editor::ShapeAtlasLayerSize size = fyr_editor::ShapeAtlasLayerSizeFor(c.width, c.height);
        EXPECT_EQ(size.width, c.layer_width) << c.width;
        EXPECT_EQ(size.height, c.layer_height) << c.height;
    }
    // The largest sides may come from different bitmaps, and removing the
    // widest does not shrink the next atlas.
    vorn_image_collection collection = fyr_editor::MakeShapeCollectionInfo(8);
    std::vector<u8> wide(1500 * 10 * 4, 255), tall(10 * 900 * 4, 255);
    ASSERT_NE(vorn_AddImageCollectionPixels(&collection, wide.data(), wide.size(), 1500, 10, 37), nullptr);
    ASSERT_NE(vorn_AddImageCollectionPixels(&collection, tall.data(), tall.size(), 10, 900, 37), nullptr);
    // Index 0 is the bitmap 1500 pixels wide. If the largest sides were worked out again from what
    // is left, the width would be 10 and the layer 1024 wide; the 1756 below is 1500 + 256, and
    // 1156 is 900 + 256.
    vorn_RemoveBitmapFromCollection(&collection, 0);
    const fyr_editor::ShapeAtlasLayerSize size =
        fyr_editor::ShapeAtlasLayerSizeFor(collection.largest_width, collection.largest_height);
    EXPECT_EQ(size.width, 1756u);
    EXPECT_EQ(size.height, 1156u);
    vorn_FreeImageCollection(&collection);
}

TEST(ImportShapeLogic, FramesScaleAndWhiteness) {
    using fyr_editor::ShapeFrames;
    // One row of 256 / 64 = 4 cells. The next line shows that the count is not limited here: 10000
    // is far above the 256 frames LimitShapeFrames allows.
    EXPECT_EQ(fyr_editor::FramesThatFit(256, 64, 64, 64), 4u);
    EXPECT_EQ(fyr_editor::FramesThatFit(100, 100, 0, 0), 10000u);  // sizes of 0 count as 1
    struct Limit {
        ShapeFrames in, out;
    };
    // Sides have a lower limit of 1, frame counts a range of 1 to 256. The integer expressions
    // work out to 3 / 2 = 1, 1u >> 1 = 0 and 200 * 2 = 400, so the inputs hold a side already at
    // its limit, a count of 0 and counts above 256.
    const Limit limits[] = {{{3 / 2, 64, 400}, {1, 64, 256}},
                            {{0, -4, 1u >> 1}, {1, 1, 1}},
                            {{64, 64, 200 * 2}, {64, 64, 256}}};
    for (const Limit &l : limits) {
        const ShapeFrames got = fyr_editor::LimitShapeFrames(l.in);
        EXPECT_EQ(got.frame_width, l.out.frame_width);
        EXPECT_EQ(got.frame_height, l.out.frame_height);
        EXPECT_EQ(got.frame_count, l.out.frame_count);
    }
    // The area test is made in 64 bits: 256 frames of 4096 x 4096 would
    // overflow 32.
    EXPECT_TRUE(fyr_editor::FramesFitImage(256, 64, {64, 64, 4}));
    // The areas may be equal but not larger: four frames of 64 x 64 are 16384 pixels, just what a
    // 256 x 64 image has, and a fifth makes 20480.
    EXPECT_FALSE(fyr_editor::FramesFitImage(256, 64, {64, 64, 5}));
    // 256 * 4096 * 4096 is 2 to the power of 32, which wraps to 0 in 32 bits, and an area of 0
    // would seem to fit.
    EXPECT_FALSE(fyr_editor::FramesFitImage(4096, 4096, {4096, 4096, 256}));
    // Scaled sides are cut, not rounded: 50 * 0.333 is 16.65 and gives 16. The same cut turns 4 *
    // 0.1 into 0 further down, which makes that size invalid, while 4096 * 16 = 65536 passes the
    // limit given as the last argument.
    const fyr_editor::ScaledSize third = fyr_editor::ScaleShapeSize(100, 50, 0.333f, 16128);
    EXPECT_TRUE(third.valid);
    EXPECT_EQ(third.width, 33u);
    EXPECT_EQ(third.height, 16u);
    EXPECT_FALSE(fyr_editor::ScaleShapeSize(4, 4, 0.1f, 16128).valid);        // never 0 pixels
    EXPECT_FALSE(fyr_editor::ScaleShapeSize(4096, 4096, 16.0f, 16128).valid);  // too large for the atlas
    EXPECT_FLOAT_EQ(fyr_editor::ClampShapeScale(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(fyr_editor::ClampShapeScale(64.0f), 16.0f);
    // Two pixels: a white one with alpha 0, then an opaque one whose blue is 254. The bitmap
    // starts one pixel wide, so that at first just the former is looked at.
    u8 pixels[8] = {255, 255, 255, 0, 255, 255, 254, 255};
    vorn_bitmap image = fyr_editor::ShapeBitmap(pixels, 1, 1);
    EXPECT_TRUE(fyr_editor::IsWhiteImage(&image));
    // Widening the bitmap brings the second pixel into view over the same buffer. One channel a
    // single step below 255 is enough to make the image not white, whereas the alpha of 0 did not
    // matter.
    image.width = 2;
    EXPECT_FALSE(fyr_editor::IsWhiteImage(&image));
}

// An editor record with a new library and its shapes (no device: no atlas
// image is made).
class ShapesTest : public fyr_editor_test::UiFrameTest {
protected:
    // The collection has to exist before SetUpNewLibraryShapes, which puts the default shape into
    // it as region 0. Tests therefore count their own shapes from region 1.
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->library = fyr_CreateLibrary();
        ASSERT_NE(editor->library, nullptr);
        editor->preview_render.shape_collection = fyr_editor::MakeShapeCollectionInfo(64);
        editor->SetUpNewLibraryShapes();
    }
    // The hook goes first because the dialog test registers the address of a local string with it,
    // and this also runs when that test stops at a failed assertion. The library pointer is
    // cleared so that the base class's teardown does not meet a freed library.
    void TearDown() override {
        fyr_editor::SetFileDialogHook(nullptr, nullptr);
        vorn_FreeImageCollection(&editor->preview_render.shape_collection);
        vorn_FreeImageCollection(&editor->animation_render.shape_collection);
        fyr_FreeLibrary(editor->library);
        editor->library = nullptr;
        UiFrameTest::TearDown();
    }
    fyr_storage_map *Shapes() { return &editor->shape_records; }
    // A shape of `frames` frames of 4 x 4 pixels added as the loader adds it.
    u64 AddShape(const char *name, u32 frames, u8 shade) {
        std::vector<u8> pixels(4 * 4 * 4 * frames, shade);
        fyr_image_record image = {};
        fyr__str_set(&image.name, name);
        image.width = image.height = 4.0f;
        // The library's image record keeps sizes and frame count as floats, hence the cast; the
        // tests compare them with values such as 4.0f.
        image.frame_count = (f32)frames;
        // The key is the hash of the name, not of the pixels, so shapes with different names get
        // different keys even when they look alike. An imported shape is keyed by its stored bytes
        // instead.
        image.image_hash = XXH64(name, strlen(name), 0);
        // The bitmap gets a malloc block of its own, as the vector's memory goes when this helper
        // returns while a test still reads the collection's pixels later. The block is not freed
        // here.
        u8 *copy = (u8 *)malloc(pixels.size());
        memcpy(copy, pixels.data(), pixels.size());
        // Frames lie side by side in one strip, so three frames make a bitmap of 12 x 4. Each
        // frame takes a region of its own in the collection.
        vorn_bitmap bitmap = fyr_editor::ShapeBitmap(copy, 4 * frames, 4);
        EXPECT_TRUE(fyr_editor::AddLoadedShape(name, Shapes(), &editor->preview_render.shape_collection, &image,
                                               &bitmap, pixels.data(), pixels.size()));
        EXPECT_TRUE(fyr__add_library_image(editor->library, &image));
        return image.image_hash;
    }
    // The index of the shape's first frame, found by pointer distance from the start of the region
    // array. It is looked up anew at each call, since removing shapes changes the records'
    // regions; ~0u stands for a key without a record.
    u32 RegionIndex(u64 key) {
        const ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(Shapes(), key);
        return shape ? (u32)(shape->region - editor->preview_render.shape_collection.regions) : ~0u;
    }
};

TEST_F(ShapesTest, DeletingAThreeFrameShapeFromTheMiddleShiftsLaterRegions) {
    // The regions are then: default 0, first 1 and 2, middle 3 to 5, last 6. The three different
    // shades tell later whose pixels a region holds.
    const u64 first = AddShape("first", 2, 10), middle = AddShape("middle", 3, 20), last = AddShape("last", 1, 30);
    const u64 fallback = editor->default_shape_key;
    EXPECT_EQ(RegionIndex(fallback), 0u);
    EXPECT_EQ(RegionIndex(first), 1u);
    EXPECT_EQ(RegionIndex(middle), 3u);
    EXPECT_EQ(RegionIndex(last), 6u);
    // The default shape is queued too, to show that it is passed over while the queue is still
    // emptied. Taking out the three regions of the middle shape leaves 7 - 3 = 4 and moves the
    // last shape from 6 to 3.
    for (u64 key : {middle, fallback}) fyr__vector_push_back<u64>(&editor->deleted_shapes, key);
    editor->RemoveDeletedShapes();
    EXPECT_EQ(editor->deleted_shapes.count, 0u);
    EXPECT_EQ(fyr__storage_map_get<ShapeRecord>(Shapes(), middle), nullptr);
    EXPECT_EQ(fyr__get_library_image(editor->library, middle), nullptr);
    EXPECT_EQ(RegionIndex(fallback), 0u);  // the default shape stays
    EXPECT_EQ(RegionIndex(first), 1u);
    EXPECT_EQ(RegionIndex(last), 3u);
    // The region moved with its pixels, and the library's image record with it.
    const vorn_image_collection &collection = editor->preview_render.shape_collection;
    EXPECT_EQ(collection.count, 4u);
    // 30 is the shade given to the last shape, so the pixels moved down together with the region.
    EXPECT_EQ(collection.bitmaps[3].pixels[0], 30);
    // The library's image record points straight into the region array. Left as it was, it would
    // still point at index 6, past the four regions now in use.
    EXPECT_EQ(fyr__get_library_image(editor->library, last)->image, collection.regions + 3);
    EXPECT_EQ(editor->library->modified, 1);
}

TEST_F(ShapesTest, ClearingUnusedAndRenamingShapes) {
    const u64 used = AddShape("used", 1, 10), unused = AddShape("unused", 1, 20);
    fyr_effect_descriptor *effect = fyr__add_effect(editor->library, "Effect");
    fyr_effect_descriptor *emitter = fyr__add_particle_emitter(effect, "Emitter");
    // An emitter refers to its shape by key, and that link is what makes a shape count as used;
    // being in the library is not enough.
    fyr__get_emitter_properties(emitter)->image_hash = used;
    const auto is_used = [&](u64 key) {
        return editor->IsShapeUsed(fyr__storage_map_get<ShapeRecord>(Shapes(), key), &editor->library->effects);
    };
    EXPECT_TRUE(is_used(used));
    EXPECT_FALSE(is_used(unused));
    EXPECT_TRUE(editor->HasUnusedShapes());
    // A hidden emitter does not count.
    emitter->option_flags |= 0x40000;
    EXPECT_FALSE(is_used(used));
    emitter->option_flags &= ~0x40000u;
    EXPECT_NE(fyr_editor::FindShapeByName(Shapes(), "unused", 0), nullptr);
    // The last argument is the key of a shape to leave out of the search, 0 leaving out none.
    // Given its own key, a shape does not clash with its own name when it is renamed.
    EXPECT_EQ(fyr_editor::FindShapeByName(Shapes(), "unused", unused), nullptr);
    EXPECT_TRUE(editor->ShapeNameExists("default_shape"));
    // Names are compared whole, so the beginning of "default_shape" does not count as taken.
    EXPECT_FALSE(editor->ShapeNameExists("default"));
}

// The Shapes tab in a window of its own.
void DrawShapesWindow(fyr_editor::Editor *editor) {
    // The fixed place and size put the point (590, 390), which the menu test clicks to close the
    // menu, inside this window and clear of the tiles.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("Shapes");
    editor->DrawShapesTab();
    ImGui::End();
}

// The id of a shape's tile in that window.
ImGuiID TileId(const ShapeRecord *shape) {
    // The window exists only after its first frame, so 0 is returned before that. The id is built
    // from addresses and changes if the record moves in its map, so it should be worked out after
    // the shapes are added.
    ImGuiWindow *window = ImGui::FindWindowByName("Shapes");
    if (!window) return 0;
    char id[32];
    // A shape with several frames is labelled by the address of its name_copy, a still one by the
    // address of the record. This has to match the label the tab gives the tile, or the item is
    // not found.
    const void *named = shape->frame_count > 1 ? (const void *)&shape->name_copy : (const void *)shape;
    snprintf(id, sizeof id, "##shape%p", named);
    // This repeats how ImGui nests ids: each level is hashed with the level above as its seed. A
    // pushed pointer is hashed by its own bytes, hence &shape with the size of a pointer. Then
    // follow the label and, innermost, "#image".
    const ImGuiID seed = ImHashData(&shape, sizeof shape, window->ID);
    return ImHashStr("#image", 0, ImHashStr(id, 0, seed));
}

TEST_F(ShapesTest, TheContextMenuFindsUnusedShapesWhenItOpens) {
    const u64 used = AddShape("used", 1, 10), unused = AddShape("unused", 1, 20);
    fyr_effect_descriptor *effect = fyr__add_effect(editor->library, "Effect");
    fyr__get_emitter_properties(fyr__add_particle_emitter(effect, "A"))->image_hash = used;
    fyr_emitter_properties *other = fyr__get_emitter_properties(fyr__add_particle_emitter(effect, "B"));
    const auto frame = [&] { Frame([&] { DrawShapesWindow(editor.get()); }); };
    const ImVec2 away(590.0f, 390.0f);  // empty space of the window
    ImVec2 tile;
    frame();  // the window exists: its tiles have ids
    ASSERT_TRUE(fyr_editor_test::FindItem(
        "Shapes", TileId(fyr__storage_map_get<ShapeRecord>(Shapes(), used)), frame, &tile));
    // Mouse button 1 is the right one in ImGui.
    const auto right_click = [&] { fyr_editor_test::ClickAt(tile, frame, 1); };
    right_click();
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    EXPECT_EQ(editor->shape_menu_has_unused, 1);
    // While the menu stays open, what it found when it opened stands.
    other->image_hash = unused;
    // Emitter B now uses the shape that was free, so a check made on each frame would turn the
    // flag to 0 here.
    frame();
    EXPECT_EQ(editor->shape_menu_has_unused, 1);
    // Opened again, it finds every shape used.
    ClickWith(away, frame);
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    right_click();
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    // Neither emitter uses the default shape, so this 0 also shows that it is not counted among
    // the unused ones.
    EXPECT_EQ(editor->shape_menu_has_unused, 0);
}

TEST_F(ShapesTest, ShortUndecodableShapeBytesAreRefusedWithTheLoadBit) {
    // The length is given because the bytes begin with zeros: the disc's top left pixel is
    // transparent, and a string made from the pointer alone would be empty.
    const std::string raw((const char *)fyr_editor::DefaultShapeBytes(), fyr_editor::kDefaultShapeByteCount);
    // The text says 8 x 8 for big.png while the header in its bytes says 65536 x 65536, so the
    // sizes in the text cannot be relied on to keep the image small.
    const std::string text = "16776966\ndefault_shape,0,1,8,8,0\nbroken.png,1,1,64,64,0\nbig.png,2,1,8,8,0\n"
                             "16776967\n16776960\nname=Effect\n16776961\n16776972\n";
    // 16 bytes that are neither an image nor 8 x 8 raw pixels; then a PNG
    // header claiming more than the atlas may hold.
    const std::string broken = "\x89PNG\r\n\x1a\n-short-";
    static const char kHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\1\0\0\0\1\0\0\x08\x06\0\0\0";
    // The header contains zero bytes, so its length comes from the array, less the closing zero
    // the compiler adds.
    const std::string big = std::string(kHeader, sizeof(kHeader) - 1) + "trailing";
    const std::string package =
        fyr_test::package_bytes(text, {{"default_shape", raw}, {"broken.png", broken}, {"big.png", big}});
    // The load's worker keeps the bytes; the main thread decodes them.
    fyr_effect_library *loaded = fyr_LoadEffectLibraryFromMemory(
        package.data(), (u32)package.size(), fyr_editor::LibraryShapeLoadCallback, fyr_editor::FillGpuShapeFrame,
        editor.get());
    ASSERT_NE(loaded, nullptr);
    // Loading alone reports no error, as nothing has been decoded yet. The three shapes wait in
    // editor->loaded, and the status changes only when InstallLoadedShapes works through them.
    EXPECT_EQ(fyr_GetLibraryLoadStatus(loaded), 0u);
    EXPECT_EQ(fyr__storage_map_size(&editor->loaded.shapes), 3u);
    // The shapes go into the animation collection, which SetUp leaves unmade; TearDown frees it
    // for every test.
    editor->animation_render.shape_collection = fyr_editor::MakeShapeCollectionInfo(64);
    editor->InstallLoadedShapes(&editor->animation_render, loaded, &editor->loaded.shapes, false);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(loaded), fyr_editor::kLoadStatusShapeRefused);
    // The waiting list is emptied of refused shapes as well as of the one that was installed.
    EXPECT_EQ(fyr__storage_map_size(&editor->loaded.shapes), 0u);
    // The raw default shape came back; the refused ones left no image.
    const fyr_image_record *fallback = fyr__get_library_image(loaded, fyr_editor::DefaultShapeKey());
    ASSERT_NE(fallback, nullptr);
    // The default shape takes the first region, as it is the one that decoded.
    EXPECT_EQ(fallback->image, editor->animation_render.shape_collection.regions);
    EXPECT_EQ(fyr__storage_map_size(&loaded->images), 1u);
    EXPECT_EQ(fyr__storage_map_size(&editor->import_shape_records), 1u);
    EXPECT_GE(editor->notifications.count, 2u);
    fyr_FreeLibrary(loaded);
}

// The scripted answer of the file dialog.
fyr_editor::FileDialogResult Answer(const fyr_editor::FileDialogRequest &request, void *user) {
    // An import has to ask for a file to open, not for a place to save. The answer returned is the
    // path whose address was registered along with the hook.
    EXPECT_FALSE(request.save);
    return {true, *static_cast<std::string *>(user)};
}

TEST_F(ShapesTest, TheDialogImportsASheetChosenInTheFileDialog) {
    // A 256 x 64 sheet of four coloured cells.
    std::vector<u8> pixels(256 * 64 * 4, 0);
    for (u32 i = 0; i < 256 * 64; ++i) {
        // The cell number modulo 3 picks the channel, so the four cells are red, green, blue and
        // red again. None is white, which image_is_white reports below.
        pixels[i * 4 + ((i % 256) / 64) % 3] = 200;
        pixels[i * 4 + 3] = 255;
    }
    std::string path = folder.File("sheet.png");
    ASSERT_TRUE(stbi_write_png(path.c_str(), 256, 64, 4, pixels.data(), 256 * 4));
    fyr_editor::SetFileDialogHook(Answer, &path);
    editor->ImportShapeFromFile();
    ASSERT_EQ(editor->shape_import_dialog_open, 1);
    // A fresh import starts with the whole sheet as one frame, 256 pixels wide.
    EXPECT_EQ(editor->pending_shape.frame_width, 256);
    EXPECT_EQ(editor->pending_shape.image_is_white, 0);
    const auto frame = [&] { Frame([&] { editor->DrawImportShapeDialog(); }); };
    frame();
    ImVec2 point;
    ASSERT_TRUE(fyr_editor_test::FindItem("Import Shape",
                                          fyr_editor_test::ItemIdIn("Import Shape", "-##halfwidthsize"), frame,
                                          &point));
    // Each click halves the frame width, 256 to 128 to 64, and the frame count follows: 256 / 64 =
    // 4 in a single row.
    ClickWith(point, frame);
    ClickWith(point, frame);
    EXPECT_EQ(editor->pending_shape.frame_width, 64);
    EXPECT_EQ(editor->pending_shape.frame_count, 4u);
    ASSERT_TRUE(fyr_editor_test::FindItem("Import Shape",
                                          fyr_editor_test::ItemIdIn("Import Shape", "OK##importshape"), frame,
                                          &point));
    // OK only marks the import as ready. The shape is added by FinishShapeImport, which the test
    // has to call itself because no main loop runs here.
    ClickWith(point, frame);
    ASSERT_EQ(editor->shape_import_ready, 1);
    editor->FinishShapeImport();
    EXPECT_EQ(editor->shape_import_dialog_open, 0);
    const ShapeRecord *shape = fyr_editor::FindShapeByName(Shapes(), "sheet.png", 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->frame_count, 4u);
    EXPECT_EQ(shape->frame_width, 64.0f);
    // Stored as PNG bytes that decode to the sheet, under their own key.
    EXPECT_EQ(shape->key, XXH64(shape->data.data, shape->data.size, 0));
    fyr_image_record *image = fyr__get_library_image(editor->library, shape->key);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frame_count, 4.0f);
    vorn_bitmap decoded;
    // The decoded bitmap belongs to the test and is freed below. PNG loses nothing, so its pixels
    // can be compared byte for byte with the sheet.
    ASSERT_TRUE(fyr_editor::DecodeShapeBytes(shape->data.data, shape->data.size, image, 0, &decoded));
    EXPECT_EQ(decoded.width, 256u);
    EXPECT_EQ(memcmp(decoded.pixels, pixels.data(), pixels.size()), 0);
    vorn_FreeBitmap(&decoded);
    EXPECT_EQ(editor->preview_render.shape_collection.count, 5u);  // the default shape and four frames
    // The same file again: refused by its name, no dialog.
    editor->ImportShapeFromFile();
    EXPECT_EQ(editor->shape_import_dialog_open, 0);
    EXPECT_EQ(editor->error_open, 1);
    EXPECT_STREQ(editor->error_text.CStr(), "A shape by that name already exists in the library.");
}

}  // namespace
