// Finding properties by id and leading the user to them: the registry's id
// index, the reason table, and Editor::OpenProperty with the exact words it
// tells when a property does not apply to the current selection.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <string>

#include "editor/properties/property_availability.h"
#include "editor/shell/notifications.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor;

// A told body is one of these prefixes, naming the level that failed, followed by the text of that
// level's reason.
const char *const kSectionBody = "Cannot open the section containing that property because ";
const char *const kGroupBody = "Cannot open the group containing that property because ";
const char *const kItemBody = "Cannot highlight the property because ";

// Gives the tests a full property registry and reason table, a library with one effect, and two
// windows with "Properties" behind. No effect is selected at the start, so a test that needs one
// sets the selection itself.
class OpenPropertyTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        // Both tables are needed before OpenProperty is called: the registry supplies the ids and
        // their conditions, the reason table the words for a condition that fails.
        editor->BuildPropertyRegistry();
        editor->BuildPropertyReasons();
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        editor->library = library;  // freed with the record
        effect = fyr__add_effect(library, "Effect");
        // Two windows, the other one in front.
        Frame([] { DrawWindows(); });
        // "Other" takes the focus so that a later change to "Properties" can only come from the
        // call under test. The frame above has to run first, since the windows exist only once
        // they have been drawn.
        ImGui::FocusWindow(Window("Other"));
    }

    static void DrawWindows() {
        for (const char *name : {"Properties", "Other"}) {
            ImGui::Begin(name);
            ImGui::End();
        }
    }
    // Takes the focused window as the front one; no focused window at all counts as false.
    static bool PropertiesInFront() {
        const ImGuiWindow *front = ImGui::GetCurrentContext()->NavWindow;
        return front && std::strcmp(front->Name, "Properties") == 0;
    }

    // Selects the effect and a new particle emitter of an emission type.
    fyr_effect_descriptor *SelectEmitter(u32 emission_type, u32 options = 0, u32 properties = 0) {
        // Adds another emitter to the same effect on each call, so earlier ones stay in the effect
        // but are no longer selected.
        fyr_effect_descriptor *emitter = fyr__add_particle_emitter(effect, "Emitter");
        fyr__get_emitter_properties(emitter)->emission_type = emission_type;
        // Flags are added with OR, so the defaults a new emitter comes with are kept.
        emitter->option_flags |= options;
        emitter->property_flags |= properties;
        // Comes after the type and both flag sets are stored, so that it works from the new
        // values.
        fyr__update_emitter_flags(emitter);
        editor->current_effect = effect;
        editor->current_emitter = emitter;
        return emitter;
    }

    u32 NoticeCount() const { return editor->notifications.count; }
    // Null while the list is empty, so count - 1 is never taken from 0.
    const Notification *LastNotice() const {
        return NoticeCount() ? fyr__vector_at<Notification>(&editor->notifications, NoticeCount() - 1) : nullptr;
    }
    // The size includes the terminator, so a size of 0 or 1 means there is no text to read.
    static std::string Body(const Notification *n) { return n->body.size > 1 ? n->body.data : ""; }
    // The index is one of the kReason constants, which are positions in the table.
    std::string Reason(i32 index) const {
        return fyr__vector_at<PropertyReason>(&editor->property_reasons, (u32)index)->text.data;
    }
    // Opens the property and expects one new notification with this body
    // and link (null: none); the request stays as it was.
    void ExpectTold(const char *id, const std::string &body, const char *link) {
        SCOPED_TRACE(id);
        const u32 before = NoticeCount();
        // A copy, not a reference: the comparison at the end needs the request as it was before
        // the call.
        const PropertyIndexEntry request = editor->open_property_request;
        editor->OpenProperty(id);
        // Stops this helper when no notice was added, before LastNotice could return an older one
        // or null.
        ASSERT_EQ(NoticeCount(), before + 1);
        const Notification *n = LastNotice();
        EXPECT_STREQ(n->title.data, "Unable to Open Property");
        EXPECT_EQ(Body(n), body);
        EXPECT_EQ(n->property_link.id_hash, link ? fyr__storage_map_key(link) : 0u);
        if (link) {
            // The link must be a whole copy of the index entry, place included, not just the
            // matching hash.
            EXPECT_EQ(std::memcmp(&n->property_link, editor->FindPropertyEntry(link), sizeof(PropertyIndexEntry)), 0);
        }
        EXPECT_EQ(std::memcmp(&editor->open_property_request, &request, sizeof(request)), 0);
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
};

TEST_F(OpenPropertyTest, IdsAreFoundByTheirHashAtTheirPlace) {
    const PropertyIndexEntry *life = editor->FindPropertyEntry("global_life");
    ASSERT_NE(life, nullptr);
    EXPECT_EQ(life->section_index, 1);
    // The group key is the section number shifted left by 16 plus the group's place: (1 << 16) + 2
    // = 65538. The same 1 and 2 are used below to reach the item through the nested lists.
    EXPECT_EQ(life->group_key, 65538);
    EXPECT_EQ(life->item_index, 0);
    // The hash covers the 11 characters without the terminator, with seed 0.
    const u64 hash = XXH64("global_life", 11, 0);
    EXPECT_EQ(life->id_hash, hash);
    const i32 index = editor->FindPropertyIndex("global_life");
    ASSERT_GE(index, 0);
    EXPECT_EQ(fyr__storage_map_get_index(&editor->property_id_index, hash), (u32)index);
    // Position and pointer lookups must agree: the entry at the found index is the very object
    // FindPropertyEntry returned.
    EXPECT_EQ(fyr__storage_map_at<PropertyIndexEntry>(&editor->property_id_index, (u32)index), life);
    const auto &item = *fyr__vector_at<PropertyItem>(
        &fyr__vector_at<PropertyGroup>(&fyr__vector_at<PropertySection>(&editor->property_sections, 1)->groups, 2)
             ->items,
        0);
    EXPECT_STREQ(item.id.data, "global_life");
    EXPECT_EQ(item.id_hash, hash);
    // The spacer is indexed; panel markers, unknown and empty ids are not.
    EXPECT_GE(editor->FindPropertyIndex("path_separator"), 0);
    for (const char *id : {"close_path_graphs", "r_open_path_graphs", "no_such_property", ""}) {
        EXPECT_EQ(editor->FindPropertyIndex(id), -1) << id;
        EXPECT_EQ(editor->FindPropertyEntry(id), nullptr) << id;
    }
    // A null id is accepted and gives null, like an id that is not indexed.
    EXPECT_EQ(editor->FindPropertyEntry(nullptr), nullptr);
}

TEST_F(OpenPropertyTest, ReasonTableHoldsItsThirtyFiveEntries) {
    ASSERT_EQ(editor->property_reasons.count, kPropertyReasonCount);
    ASSERT_EQ(kPropertyReasonCount, 35u);
    for (u32 i = 0; i < kPropertyReasonCount; ++i) {
        const PropertyReason *r = fyr__vector_at<PropertyReason>(&editor->property_reasons, i);
        SCOPED_TRACE(i);
        const u32 text = (u32)std::strlen(r->text.data), id = (u32)std::strlen(r->property_id.data);
        // Stored lengths count the terminator, except that empty text has length 0 rather than 1.
        EXPECT_EQ(r->text.length, text ? text + 1 : 0u);
        EXPECT_EQ(r->property_id.length, id ? id + 1 : 0u);
        // Every named property exists, except the colour ramp option.
        if (id && i != kReasonSinusoidalRamp) {
            EXPECT_NE(editor->FindPropertyEntry(r->property_id.data), nullptr);
        }
    }
    EXPECT_EQ(Reason(kReasonNone), "N/A, if you're seeing this then something is wrong!");
    EXPECT_EQ(Reason(kReasonFillArea),
              "the emitter must be an emission type that can be filled such as Area, Ellipse, Cylinder or Icosphere.");
    // The space at the end belongs to the stored text, and the comparison is exact.
    EXPECT_EQ(Reason(kReasonFreeAligned),
              "the emitter must have Free Align or Align to Vector set under the Particle Rotation and Alignment "
              "properties. ");
    // These reasons have entries of their own although their words are equal, so the text alone
    // does not tell which entry was used.
    EXPECT_EQ(Reason(kReasonNotPoint), Reason(kReasonNotPointUnused));
    EXPECT_EQ(Reason(kReasonCameraAligned), Reason(kReasonVectorAlignment));
    const PropertyReason *empty = fyr__vector_at<PropertyReason>(&editor->property_reasons, kReasonEmpty);
    EXPECT_EQ(empty->text.length, 0u);
    EXPECT_EQ(empty->property_id.length, 0u);
    EXPECT_STREQ(fyr__vector_at<PropertyReason>(&editor->property_reasons, kReasonSinusoidalRamp)->property_id.data,
                 "sinusoidal_generation");
    // Confirms the exception made in the loop above: this reason names an id that the registry
    // does not have.
    EXPECT_EQ(editor->FindPropertyEntry("sinusoidal_generation"), nullptr);
    EXPECT_STREQ(fyr__vector_at<PropertyReason>(&editor->property_reasons, kReasonRotationCycle)->property_id.data,
                 "spawn_on_grid");
}

// Availability is checked from the section down to the group and then the item, and the first
// failure supplies the words. The selection is changed step by step so that a chosen level or
// condition fails.
TEST_F(OpenPropertyTest, UnavailablePropertiesTellWhyAtTheFirstFailingLevel) {
    // No effect: the section fails, and section reasons link nowhere.
    ExpectTold("global_life", kSectionBody + Reason(kReasonNoEffect), nullptr);
    // A particle emitter is selected: the ribbon's path section fails.
    SelectEmitter(EmissionType_Point);
    ExpectTold("r_path_offset", kSectionBody + Reason(kReasonNoPathEmitter), nullptr);
    ExpectTold("path_offset", kSectionBody + Reason(kReasonNoPathEmitter), nullptr);
    // Here the section and group hold and only the item fails, so the notice can link to the
    // property the user has to change.
    ExpectTold("fill_area", kItemBody + Reason(kReasonFillArea), "emission_type");
    ExpectTold("r_segment_count", kSectionBody + Reason(kReasonNoRibbon), nullptr);
    // Switching to Area leaves grid spawning off as what stops grid_points, and the link moves
    // from the emission type to spawn_on_grid.
    SelectEmitter(EmissionType_Area);
    ExpectTold("grid_points", kItemBody + Reason(kReasonGridSpawnOff), "spawn_on_grid");
    ExpectTold("property_emitter_line_length", kItemBody + Reason(kReasonLine), "emission_type");
    ExpectTold("edge_traversal", kItemBody + Reason(kReasonLineOrPath), "emission_type");
    // Guards the two checks above: if both texts were equal, a mix-up of the two reasons would go
    // unnoticed.
    EXPECT_NE(Reason(kReasonLine), Reason(kReasonLineOrPath));
    // The property flag matters here: a Line emitter that uses its path as trajectory has no base
    // velocity to open.
    SelectEmitter(EmissionType_Line, 0, FYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    ExpectTold("base_velocity", kItemBody + Reason(kReasonNotPathTrajectory), "emission_type");
    // A Path emitter with a path opens its section's rows.
    fyr_effect_descriptor *path_emitter = SelectEmitter(EmissionType_Path);
    // The path index has to be set before the next line asks for the emitter's path.
    path_emitter->emitter_path_index = fyr__add_emitter_path(library);
    // Arc extrusion keeps the section open but makes the extrusion amount unavailable, since that
    // row needs linear extrusion.
    fyr__get_emitter_path(path_emitter)->path_extrusion_type = FYR_PATH_EXTRUSION_ARC;
    editor->OpenProperty("path_offset");
    // The request now holds path_offset, so the failures that follow also show that a filled
    // request is left alone.
    EXPECT_EQ(editor->open_property_request.id_hash, fyr__storage_map_key("path_offset"));
    ExpectTold("path_extrusion_amount", kItemBody + Reason(kReasonLinearExtrusion), "path_extrusion_type");
    ExpectTold("path_rotation_pitch_yaw", kItemBody + Reason(kReasonRotationRange), "path_rotation_range");
}

// The noise rows' placeholder reason is replaced by the noise algorithm they
// need, with a link to it.
TEST_F(OpenPropertyTest, NoiseRowsNameTheAlgorithmTheyNeed) {
    fyr_effect_descriptor *emitter = SelectEmitter(EmissionType_Area);
    fyr__get_emitter_settings(emitter)->noise_algorithm = FYR_NOISE_WHITE;
    // The two rows need opposite settings: this one fails with White Noise, the next one fails
    // with anything else, here curl noise. Both link to the noise algorithm.
    ExpectTold("base_noise_offset", std::string(kItemBody) + "the emitter's noise algorithm must not be White Noise.",
               "noise_algorithm");
    fyr__get_emitter_settings(emitter)->noise_algorithm = FYR_NOISE_CURL;
    ExpectTold("overtime_motion_randomness",
               std::string(kItemBody) + "the emitter's noise algorithm must be White Noise.", "noise_algorithm");
}

TEST_F(OpenPropertyTest, AnAvailablePropertyBecomesTheRequestAndTheWindowComesToTheFront) {
    editor->current_effect = effect;
    // Values left over from an earlier request, so the zeros expected below prove that opening a
    // property resets them.
    editor->open_property_request.item_time = 5.0;  // an outline under way
    editor->open_property_request.section_scrolled = 1;
    editor->OpenProperty("global_life");
    // A reference on purpose: after the second OpenProperty call the same name shows the new
    // request.
    const PropertyIndexEntry &request = editor->open_property_request;
    EXPECT_EQ(request.section_index, 1);
    EXPECT_EQ(request.group_key, 65538);
    EXPECT_EQ(request.item_index, 0);
    EXPECT_EQ(request.id_hash, fyr__storage_map_key("global_life"));
    EXPECT_EQ(request.item_time, 0.0);
    EXPECT_EQ(request.section_scrolled, 0);
    EXPECT_EQ(NoticeCount(), 0u);
    EXPECT_TRUE(PropertiesInFront());
    // A second request moves the outline to the new property.
    editor->OpenProperty("effect_hue");
    EXPECT_EQ(request.section_index, 0);
    // Key 0 is section 0, group 0, by the same formula that gives 65538 for section 1, group 2.
    EXPECT_EQ(request.group_key, 0);
    EXPECT_EQ(request.item_index, 5);
    EXPECT_EQ(request.id_hash, fyr__storage_map_key("effect_hue"));
    // The selection is left as it was.
    EXPECT_EQ(editor->current_effect, effect);
    EXPECT_EQ(editor->current_emitter, nullptr);
}

// An id missing from the index ends the call before the window is raised, a notice is pushed or
// the request is touched.
TEST_F(OpenPropertyTest, AnIdNoIndexedItemHasDoesNothingAtAll) {
    for (const char *id : {"close_path_graphs", "no_such_property"}) {
        editor->OpenProperty(id);
        EXPECT_EQ(NoticeCount(), 0u) << id;
        EXPECT_FALSE(PropertiesInFront()) << id;
        // A hash of 0 means that nothing has been requested.
        EXPECT_EQ(editor->open_property_request.id_hash, 0u) << id;
    }
    // An unavailable property still brings the window to the front.
    editor->OpenProperty("global_life");
    EXPECT_TRUE(PropertiesInFront());
}

// Only the last failure told is remembered. Opening life, life, amount, life gives 1, 1, 2 and 3
// notices: the repeat is held back, but the final one counts as new because amount came between,
// even though the first notice is still listed.
TEST_F(OpenPropertyTest, TheSameFailureIsToldOnceWhileItsNoticeIsListed) {
    editor->OpenProperty("global_life");
    editor->OpenProperty("global_life");
    EXPECT_EQ(NoticeCount(), 1u);
    editor->OpenProperty("global_amount");  // another property: told
    EXPECT_EQ(NoticeCount(), 2u);
    editor->OpenProperty("global_life");  // no longer the last one told
    EXPECT_EQ(NoticeCount(), 3u);
}

// No catalogue group can fail while its section holds, so a registry of
// one section shows the group's words.
TEST_F(OpenPropertyTest, AnUnavailableGroupTellsTheGroupsReason) {
    // Drops the full catalogue. The reasons are then built again for their texts, while the
    // registry is filled by hand below.
    editor->FreePropertyTables();
    editor->BuildPropertyReasons();
    // The section always holds, so the check goes on to the group. Section, group and item are
    // added in this order because the later calls do not name a parent.
    AddPropertySection(editor.get(), "Test Section", 0xF036, AlwaysAvailable, kReasonNone, kPropertyOwnerEffect);
    // Fails because no effect is selected in this test.
    AddPropertyGroup(editor.get(), "Test Group##treenode", IsEffectSelected, kReasonNoEffect, true);
    // The item itself is always available, so the group is the only level that can supply the
    // reason.
    const PropertyItem item = MakePropertyItem("test_item", kPropertyOwnerEffect, kPropertyNoGraph, "test", nullptr,
                                               AlwaysAvailable, kReasonNone, nullptr, true);
    AddPropertyItem(editor.get(), item);
    // Zeroed, the entry points to section 0, group 0, item 0, which is where the only item stands.
    // It is inserted by hand under the item's hash so that OpenProperty can find it.
    PropertyIndexEntry entry{};
    entry.id_hash = item.id_hash;
    fyr__storage_map_insert<PropertyIndexEntry>(&editor->property_id_index, item.id_hash, entry);
    ExpectTold("test_item", kGroupBody + Reason(kReasonNoEffect), nullptr);
}

}  // namespace
}  // namespace fyr_editor_test
