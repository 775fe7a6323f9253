// Typed key=value data files: a small store of named, typed values and the
// text file it is saved in, one "key=value" line per value (the editor's
// settings). Only keys that a key-type dictionary knows are read back, each
// parsed by its type. Also the line splitter of the library's text reader.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/dictionary.h"

// One stored value. Only the fields named for its type are meaningful.
struct fyr_data_entry {
    i32 type;         // fyr_data_type: 0 string, 1 integer, 3 float, 5 bool, 6 colour
    fyr_str64 key;    // at most 63 characters
    fyr_str512 text;  // string value, at most 511 characters
    i32 integer;      // integer value; colour and bool values too
    u32 colour;       // colour value (integer and bool setters keep it equal to the integer)
    u8 flag;          // bool value; 1 when an integer or colour value is non-zero
    f32 real;         // float value
};

// A data store is a fyr_storage_map of fyr_data_entry keyed by XXH64 (seed 0)
// of the key; its order is the order in which each key was first set.
void fyr__set_data_value_string(fyr_storage_map *store, const char *key, const char *text);
void fyr__set_data_value_int(fyr_storage_map *store, const char *key, i32 value);
void fyr__set_data_value_float(fyr_storage_map *store, const char *key, f32 value);
void fyr__set_data_value_bool(fyr_storage_map *store, const char *key, u8 value);
void fyr__set_data_value_color(fyr_storage_map *store, const char *key, u32 value);
bool fyr__has_data_entry(const fyr_storage_map *store, const char *key);
// The getters require the key to be present (test with fyr__has_data_entry).
// fyr__get_data_int gives the entry's colour field.
i32 fyr__get_data_int(const fyr_storage_map *store, const char *key);
f32 fyr__get_data_float(const fyr_storage_map *store, const char *key);
// The text in place; valid until the store changes.
const char *fyr__get_data_string(const fyr_storage_map *store, const char *key);
// The entry of a key, or null.
fyr_data_entry *fyr__get_data_entry(const fyr_storage_map *store, const char *key);

// Reads the file over the store: lines whose key the dictionary knows with a
// type of 0, 1, 3, 5 or 6 and whose value parses by that type set their
// entry; every other line is skipped, so its entry keeps what it had (the
// default). Numbers are read whole, with surrounding spaces and a trailing
// carriage return allowed: an integer is a signed 32-bit decimal number, a
// bool any such integer (non-zero is true), a float a finite decimal number,
// a colour a decimal unsigned 32-bit number without a sign. The key ends at the
// first "="; a string is the rest of the line ("=" included) without
// trailing line breaks. False only when the file
// does not open (the store is then unchanged).
bool fyr__load_data_file(fyr_property_dictionary *dictionary, fyr_storage_map *store, const char *path);
// Writes every entry in store order. The file is replaced only when the whole
// store was written; false (and the previous file untouched) otherwise.
bool fyr__save_data_file(fyr_storage_map *store, const char *path);
// Frees the store's arrays.
void fyr__free_data_store(fyr_storage_map *store);

// Cuts `length` characters of `text` at `delimiter`, appending the pieces
// (fyr_str256, at most 255 characters each) to `pieces`, which is not cleared.
// Zero characters are ignored; a delimiter that would start a piece is kept as
// an ordinary character of it ("a,,b" gives "a" and ",b"); empty pieces are
// never appended.
void fyr__split_string(const char *text, u32 length, fyr_vector *pieces, char delimiter);
