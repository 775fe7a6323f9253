// Where a registered property sits in the property registry: the value of
// the registry's id index, and also the record that names a property to
// open (the open-property request and a notification's property link).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// A group key packs a section index and a group's position in that section.
constexpr i32 kPropertyGroupKeyShift = 16;
inline i32 MakePropertyGroupKey(i32 section_index, i32 group_index) {
    return section_index * (1 << kPropertyGroupKeyShift) + group_index;
}
inline i32 PropertyGroupOfKey(i32 group_key) { return group_key & 0xFFFF; }

struct PropertyIndexEntry {
    i32 section_index;  // position of the section in `property_sections`
    i32 group_key;      // section index x 65536 + position of the group in its section
    i32 item_index;     // position of the item in its group
    u64 id_hash;        // XXH64 (seed 0) of the item's id; 0 names nothing
    // Elapsed outline times of an open-property request (microseconds) and
    // whether the window has scrolled to each target once; zero in the index.
    f64 section_time;
    f64 group_time;
    f64 item_time;
    u8 section_scrolled;
    u8 group_scrolled;
    u8 item_scrolled;
};

}  // namespace fyr_editor
