// The reason table: why a property is unavailable, in words that follow
// "because", and which property to change to make it available.
#include <cstring>

#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Holds a fixed table of reason texts and copies it into the editor's `property_reasons` vector,
// where row i of the table becomes record i of the vector. A row's position is therefore its
// reason number: inserting, removing or reordering rows renumbers the ones after it, so an unused
// number keeps a placeholder row. The build step sizes and zeroes the vector before it fills in
// strings, and a separate step frees it together with the property registry.
struct ReasonText {
    // Null leaves the record's text zeroed, as for entry 30.
    const char *text;
    // Id of the property to change, such as "emission_type". Null when the row names none, as in
    // entries 1 to 5, which ask for a selection in the library list.
    const char *property_id;
};

// Entries 5, 16, 17, 30 and 31 are not named by any registered property.
constexpr ReasonText kReasons[kPropertyReasonCount] = {
    {"N/A, if you're seeing this then something is wrong!", nullptr},
    {"you must select an effect in the library list first. If there is no library loaded then you can load one by "
     "going File > Load Library or add a new effect to the library by going to Edit > Add Effect to library.",
     nullptr},
    {"you must select an emitter in the library list first. Emitters are contained within effects which you can "
     "access by clicking the tree view of each effect in the library.",
     nullptr},
    {"you must select an emitter with a path for it's emission type in the library list first.", nullptr},
    {"you must select a ribbon in the library list first. Ribbons are contained within effects which you can access "
     "by clicking the tree view of each effect in the library.",
     nullptr},
    {"you must select a ribbon with a path defined in the library list first.", nullptr},
    {"the emitter must be an emission type of Area, Ellipse, Cylinder or Icosphere.", "emission_type"},
    {"the emitter must be an emission type of Area or Cylinder to have open ends.", "emission_type"},
    {"the emitter must be an emission type that can be filled such as Area, Ellipse, Cylinder or Icosphere.",
     "emission_type"},
    {"the emitter must be an emission type that can spawn particles on a grid such as Area, Ellipse (2d effects), "
     "Line or Cylinder.",
     "emission_type"},
    {"the emitter must have the Spawn on Grid option set.", "spawn_on_grid"},
    {"the emitter must be an Ico Sphere emission type.", "emission_type"},
    {"the emitter must have an Ellipsoid or Cylinder emission type.", "emission_type"},
    {"the emitter must be a Line emission type.", "emission_type"},
    {"the emitter must be a Line or Path emission type.", "emission_type"},
    {"this emitter must not be a Point emission type.", "emission_type"},
    {"this emitter must not be a Point emission type.", "emission_type"},
    {"Not in use.", nullptr},
    {"the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and "
     "Alignment properties.",
     "billboarding"},
    {"the emitter must have Free Align or Align to Vector set under the Particle Rotation and Alignment properties. ",
     "billboarding"},
    {"the emitter must have Align to Camera or Align to Camera and Vector set under the Particle Rotation and "
     "Alignment properties.",
     "billboarding"},
    {"the emitter must have Single checked under Spawn Options", "single"},
    {"The emitter must have the emission type set to path.", nullptr},
    {"the path must have the arc extrusion option set.", "path_extrusion_type"},
    {"the path must have the linear extrusion option set.", "path_extrusion_type"},
    {"the path rotation range must have a value greater than 0.", "path_rotation_range"},
    {"the emitter emission type options must not have the spawn on grid set, or if it is set then it must have the "
     "spawn randomly on grid option set.",
     "spawn_on_grid"},
    {"the emitter emission type must be Other Emitter.", "emission_type"},
    {"the emitter emission type must be Spawn on Ribbon", "emission_type"},
    {"the ribbon generation type must be set to Fixed Angle", "r_ribbon_generation_type"},
    {nullptr, nullptr},
    {"the color ramp must have Use Sinusoidal Color Ramp Generation checked.", "sinusoidal_generation"},
    {"the emitter must be using emission type Path and have the 'Use Path as Trajectory' option checked.",
     "emission_type"},
    {"the emitter must NOT be using emission type Path or Line and have the 'Use Path as Trajectory' option checked.",
     "emission_type"},
    {"the emitter must NOT be using Edge Traversal or Use Path as Trajectory.", "emission_type"},
};

}  // namespace

// Expects `property_reasons` to hold no strings yet, because the memset overwrites the records
// without releasing anything they refer to.
void Editor::BuildPropertyReasons() {
    fyr__vector_reserve<PropertyReason>(&property_reasons, kPropertyReasonCount);
    // The resize has to come before the memset and the loop, since both touch all
    // `kPropertyReasonCount` records.
    fyr__vector_resize<PropertyReason>(&property_reasons, kPropertyReasonCount);
    // Zeroing gives the records a known state before any string is set. The loop skips null
    // fields, so without this they would depend on what the buffer held before.
    memset(property_reasons.data, 0, sizeof(PropertyReason) * kPropertyReasonCount);
    for (u32 i = 0; i < kPropertyReasonCount; ++i) {
        PropertyReason *reason = fyr__vector_at<PropertyReason>(&property_reasons, i);
        // The two null tests are independent. Entry 10 gets both its text and "spawn_on_grid",
        // entry 1 gets only its text, and entry 30 gets neither and stays zero.
        if (kReasons[i].text) fyr__str_set(&reason->text, kReasons[i].text);
        if (kReasons[i].property_id) fyr__str_set(&reason->property_id, kReasons[i].property_id);
    }
}

// The registry has its own teardown, which takes the whole editor; the reason vector is released
// here directly. Reasons can't be looked up by number after this until the table is built again.
void Editor::FreePropertyTables() {
    FreePropertyRegistry(this);
    fyr__vector_free(&property_reasons);
}

}  // namespace fyr_editor
