// The property dictionary: every key that the library's text format, the
// sprite data file and the settings file know, with the data type code of the
// value that follows its "=".
#pragma once

#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"

// Data type codes, stored as the dictionary's values and as the type of the
// typed key=value entries (code 4 is given to no key).
enum fyr_data_type : u32 {
    fyr_data_type_string = 0,           // the rest of the line
    fyr_data_type_int = 1,              // signed 32-bit integer (every enumeration key)
    fyr_data_type_uint = 2,             // unsigned 32-bit: counts, indices, flag words, seeds
    fyr_data_type_float = 3,            // 32-bit float
    fyr_data_type_bool = 5,             // "0" or "1", any non-zero value is true
    fyr_data_type_color = 6,            // packed 32-bit colour (settings keys only)
    fyr_data_type_uint64 = 7,           // the XXH64 hashes
    fyr_data_type_float3 = 8,           // three floats separated by ","
    fyr_data_type_float2 = 9,           // two floats separated by ","
    fyr_data_type_graph = 10,           // an attribute graph of the owning descriptor
    fyr_data_type_transform_graph = 11, // a graph of the descriptor's transform graph set
};

// Registrations made by fyr__init_property_dictionary, and the distinct keys
// they name.
#define FYR_PROPERTY_REGISTRATIONS 306u
#define FYR_PROPERTY_KEYS 303u

// Fills the dictionary (initialised flag 1). Call only on a dictionary that
// holds nothing: the map is emptied without freeing anything.
void fyr__init_property_dictionary(fyr_property_dictionary *dictionary);
// Adds (or re-types) one key, as the editor does for its settings keys.
void fyr__add_property_key(fyr_property_dictionary *dictionary, const char *key, u32 type);
// The data type code of a key of `length` bytes (0 = up to the terminator),
// or FYR_INVALID_INDEX when the dictionary does not know it.
u32 fyr__get_property_type(const fyr_property_dictionary *dictionary, const char *key, u32 length = 0);

// One registration of the fixed table: a key and its data type code.
struct fyr_property_key {
    const char *key;
    u32 type;
};
// The fixed table in registration order (FYR_PROPERTY_REGISTRATIONS rows).
const fyr_property_key *fyr__property_key_table(u32 *count);
