// Typed key=value data files and the line splitter.
#include "sparkweave/files/data_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "sparkweave/files/package.h"

namespace {

// Longest line the reader takes; a longer one is skipped whole.
const u32 max_line_chars = 511;
// Longest piece a line splits into (a fyr_str256).
const u32 max_piece_chars = 255;

// The splitting state machine. `emit(piece, chars, cut)` receives each piece:
// its first `chars` characters (at most max_piece_chars), and whether longer
// text was cut off.
template <class Emit> void split_pieces(const char *text, u32 length, char delimiter, Emit emit) {
    char piece[max_piece_chars + 1];
    u32 chars = 0;     // characters kept
    bool cut = false;  // characters beyond the piece's room were dropped
    for (u32 i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == 0) continue;
        if (c == delimiter && chars > 0) {
            piece[chars] = 0;
            emit(piece, chars, cut);
            chars = 0;
            cut = false;
            continue;
        }
        if (chars < max_piece_chars) {
            piece[chars++] = c;
        } else {
            cut = true;
        }
    }
    if (chars > 0) {
        piece[chars] = 0;
        emit(piece, chars, cut);
    }
}

// Trailing line feeds, carriage returns and zero characters go; the first
// character always stays.
void trim_text(fyr_str512 *text) {
    u32 chars = fyr__str_text_length(text);
    while (chars > 1) {
        const char c = text->data[chars - 1];
        if (c != '\n' && c != '\r' && c != 0) break;
        text->data[--chars] = 0;
    }
    if (text->length > 0) text->length = chars + 1;
}

fyr_data_entry new_entry(i32 type, const char *key) {
    fyr_data_entry entry;
    memset(&entry, 0, sizeof(entry));
    entry.type = type;
    fyr__str_set(&entry.key, key);
    return entry;
}

void store_entry(fyr_storage_map *store, const fyr_data_entry &entry) {
    fyr__storage_map_insert<fyr_data_entry>(store, fyr__storage_map_key(entry.key.data, fyr__str_text_length(&entry.key)),
                                            entry);
}

// The characters of a value without surrounding spaces and tabs and a
// trailing carriage return (a file saved with CR LF line ends).
void trim_number(const char *value, const char **first, const char **last) {
    const char *begin = value;
    const char *end = value + strlen(value);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    *first = begin;
    *last = end;
}

// Numbers are read whole: text that is not entirely one number of the type
// (letters, a fraction for an integer, a value out of range) is no value, so
// that a damaged line cannot turn a setting into 0.
template <class T> bool parse_whole(const char *value, T *out) {
    const char *first, *last;
    trim_number(value, &first, &last);
    if (first == last) return false;
    T parsed{};
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last) return false;
    *out = parsed;
    return true;
}

// A signed 32-bit decimal integer.
bool parse_int(const char *value, i32 *out) { return parse_whole<i32>(value, out); }

// A decimal unsigned 32-bit word: no sign, at most 4294967295.
bool parse_colour(const char *value, u32 *out) { return parse_whole<u32>(value, out); }

// A finite float in decimal or exponent notation (no infinity or NaN).
bool parse_float(const char *value, f32 *out) {
    f32 parsed = 0.0f;
    if (!parse_whole<f32>(value, &parsed) || !std::isfinite(parsed)) return false;
    *out = parsed;
    return true;
}

// Parses the value by its type into the entry; false when it does not parse
// (the line is then skipped and the store keeps what it had).
bool parse_value(u32 type, const char *value, fyr_data_entry *entry) {
    i32 integer = 0;
    switch (type) {
    case fyr_data_type_string:
        fyr__str_set(&entry->text, value);
        trim_text(&entry->text);
        return true;
    case fyr_data_type_int:
        if (!parse_int(value, &integer)) return false;
        entry->integer = integer;
        entry->colour = (u32)integer;
        entry->flag = integer != 0;
        return true;
    case fyr_data_type_float: return parse_float(value, &entry->real);
    case fyr_data_type_bool:
        // Any integer: non-zero is true.
        if (!parse_int(value, &integer)) return false;
        entry->integer = integer != 0 ? 1 : 0;
        entry->colour = (u32)entry->integer;
        entry->flag = (u8)entry->integer;
        return true;
    case fyr_data_type_color:
        if (!parse_colour(value, &entry->colour)) return false;
        entry->integer = (i32)entry->colour;
        entry->flag = entry->colour != 0;
        return true;
    default: return false;  // unknown key, or a type a data file does not hold
    }
}

// One line of a settings file (line feed already removed).
void read_line(fyr_property_dictionary *dictionary, fyr_storage_map *store, const char *line, u32 length) {
    // The key runs to the first "=" that follows a character of it; the value
    // is the rest of the line, so that a string value holding "=" or longer
    // than a key reads back as it was written. Zero characters are ignored.
    char key[max_piece_chars + 1];
    char value[max_line_chars + 1];
    u32 key_chars = 0, value_chars = 0, i = 0;
    for (; i < length; ++i) {
        const char c = line[i];
        if (c == 0) continue;
        if (c == '=' && key_chars > 0) break;
        if (key_chars == max_piece_chars) return;  // a key that long is no key
        key[key_chars++] = c;
    }
    if (i == length) return;  // no "=" after a key
    for (++i; i < length && value_chars < max_line_chars; ++i)
        if (line[i] != 0) value[value_chars++] = line[i];
    // "key=" sets nothing: the entry keeps its value.
    if (value_chars == 0) return;
    key[key_chars] = 0;
    value[value_chars] = 0;
    const u32 type = fyr__get_property_type(dictionary, key, key_chars);
    fyr_data_entry entry = new_entry((i32)type, key);
    // Keys longer than an entry holds are not the key the file names.
    if (fyr__str_text_length(&entry.key) != key_chars) return;
    if (!parse_value(type, value, &entry)) return;
    store_entry(store, entry);
}

// Reads the whole file; false when a read fails.
bool read_file(FILE *file, fyr_stream *contents) {
    char chunk[16384];
    for (;;) {
        const size_t n = fread(chunk, 1, sizeof(chunk), file);
        if (n > 0) {
            if (contents->size + n > contents->capacity) {
                u64 capacity = contents->capacity * 2;
                if (capacity < contents->size + n) capacity = contents->size + n;
                if (!fyr__stream_reserve(contents, capacity)) return false;
            }
            memcpy(contents->data + contents->size, chunk, n);
            contents->size += n;
        }
        if (n < sizeof(chunk)) return !ferror(file);
    }
}

}  // namespace

void fyr__set_data_value_string(fyr_storage_map *store, const char *key, const char *text) {
    fyr_data_entry entry = new_entry(fyr_data_type_string, key);
    fyr__str_set(&entry.text, text);
    trim_text(&entry.text);
    store_entry(store, entry);
}

void fyr__set_data_value_int(fyr_storage_map *store, const char *key, i32 value) {
    fyr_data_entry entry = new_entry(fyr_data_type_int, key);
    entry.integer = value;
    entry.colour = (u32)value;
    entry.flag = value != 0;
    store_entry(store, entry);
}

void fyr__set_data_value_float(fyr_storage_map *store, const char *key, f32 value) {
    fyr_data_entry entry = new_entry(fyr_data_type_float, key);
    entry.real = value;
    store_entry(store, entry);
}

void fyr__set_data_value_bool(fyr_storage_map *store, const char *key, u8 value) {
    fyr_data_entry entry = new_entry(fyr_data_type_bool, key);
    entry.flag = value;
    entry.integer = value;
    entry.colour = value;
    store_entry(store, entry);
}

void fyr__set_data_value_color(fyr_storage_map *store, const char *key, u32 value) {
    fyr_data_entry entry = new_entry(fyr_data_type_color, key);
    entry.integer = (i32)value;
    entry.colour = value;
    entry.flag = value != 0;
    store_entry(store, entry);
}

fyr_data_entry *fyr__get_data_entry(const fyr_storage_map *store, const char *key) {
    // The stored key is cut to what an entry holds; look it up the same way.
    fyr_str64 stored;
    fyr__str_init(&stored, key);
    return fyr__storage_map_get<fyr_data_entry>(store, fyr__storage_map_key(stored.data, fyr__str_text_length(&stored)));
}

bool fyr__has_data_entry(const fyr_storage_map *store, const char *key) { return fyr__get_data_entry(store, key); }

i32 fyr__get_data_int(const fyr_storage_map *store, const char *key) {
    return (i32)fyr__get_data_entry(store, key)->colour;
}

f32 fyr__get_data_float(const fyr_storage_map *store, const char *key) {
    return fyr__get_data_entry(store, key)->real;
}

const char *fyr__get_data_string(const fyr_storage_map *store, const char *key) {
    return fyr__get_data_entry(store, key)->text.data;
}

bool fyr__load_data_file(fyr_property_dictionary *dictionary, fyr_storage_map *store, const char *path) {
    FILE *file = fyr__open_file(path, "rb");
    if (!file) return false;
    fyr_stream contents;
    memset(&contents, 0, sizeof(contents));
    const bool read = read_file(file, &contents);
    fclose(file);
    if (!read) {
        fyr__stream_free(&contents);
        return false;
    }
    const char *text = contents.data;
    const u64 size = contents.size;
    u64 position = 0;
    while (position < size) {
        const char *start = text + position;
        const char *line_feed = (const char *)memchr(start, '\n', size - position);
        const u64 chars = line_feed ? (u64)(line_feed - start) : size - position;
        position += chars + (line_feed ? 1 : 0);
        // An over-long line is skipped whole: none of its parts is read as a
        // line of its own.
        if (chars <= max_line_chars) read_line(dictionary, store, start, (u32)chars);
    }
    fyr__stream_free(&contents);
    return true;
}

bool fyr__save_data_file(fyr_storage_map *store, const char *path) {
    fyr_safe_file safe;
    if (!fyr__safe_file_begin(&safe, path)) return false;
    char line[1024];
    const u32 count = fyr__storage_map_size(store);
    for (u32 i = 0; i < count; ++i) {
        const fyr_data_entry *entry = fyr__storage_map_at<fyr_data_entry>(store, i);
        const char *key = entry->key.data;
        // A key that holds a line break could only be written as two lines.
        if (!key[0] || strchr(key, '\n')) continue;
        int length = -1;
        switch (entry->type) {
        case fyr_data_type_string: {
            // The value ends at its first line break, so that text can never
            // add a line of its own to the file.
            const char *value = entry->text.data;
            const char *line_feed = strchr(value, '\n');
            const int chars = line_feed ? (int)(line_feed - value) : (int)strlen(value);
            length = snprintf(line, sizeof(line), "%s=%.*s\n", key, chars, value);
            break;
        }
        case fyr_data_type_int: length = snprintf(line, sizeof(line), "%s=%i\n", key, entry->integer); break;
        case fyr_data_type_float: length = snprintf(line, sizeof(line), "%s=%f\n", key, (double)entry->real); break;
        case fyr_data_type_bool: length = snprintf(line, sizeof(line), "%s=%i\n", key, (int)entry->flag); break;
        case fyr_data_type_color: length = snprintf(line, sizeof(line), "%s=%u\n", key, entry->colour); break;
        default: continue;
        }
        // Lines never come out cut (a cut line would lose its line feed).
        if (length < 0 || (size_t)length >= sizeof(line)) continue;
        if (!fyr__safe_file_write(&safe, line, (u64)length)) break;
    }
    return fyr__safe_file_commit(&safe);
}

void fyr__free_data_store(fyr_storage_map *store) { fyr__storage_map_free(store); }

void fyr__split_string(const char *text, u32 length, fyr_vector *pieces, char delimiter) {
    split_pieces(text, length, delimiter, [&](const char *piece, u32 chars, bool) {
        fyr_str256 stored;
        memset(&stored, 0, sizeof(stored));
        memcpy(stored.data, piece, chars);
        stored.length = chars + 1;
        fyr__vector_push_back<fyr_str256>(pieces, stored);
    });
}
