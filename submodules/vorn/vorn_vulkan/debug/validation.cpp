/*
 * Stores text once per 64-bit key in two collections, a set of validation messages and a list of
 * counted reports, each with its own mutex. In both, a sorted key array maps a key to an index in
 * a second array that owns the strings, so a search touches the keys alone and strings need not
 * move to keep the order. Functions that read or change a live collection check its initialised
 * mark, then work under the lock. The two differ in removal: a message can be forgotten and its
 * slot used again, while a report stays until its list is freed.
 */
#include "validation.h"

#include "log.h"

#include <cstdio>
#include <cstring>
#include <xxhash.h>

#define NO_INDEX VORN_NO_INDEX

// `text` must not be null, since strlen reads it. Anyone who wants to find or forget a message by
// its text has to build the key with this same function and seed.
u64 vorn__hash_text(const char *text) { return XXH64(text, strlen(text), VORN_HASH_SEED); }

// ---------------------------------------------------------------------------
// Validation messages

void vorn__init_validation_messages(vorn_validation_messages *set, vorn_allocator *allocator) {
    // Zeroed vectors count as empty. Calling this on a set that already holds messages would lose
    // track of their strings and arrays.
    memset(set, 0, sizeof *set);
    set->allocator = allocator;
    vorn__mutex_init(&set->lock);
    set->initialised = 1;
}

// Other threads must be done with the set by now: the lock is destroyed here, not taken. Zeroing
// the record clears the initialised mark, so a second call returns at once and a later keep gives
// -1.
void vorn__free_validation_messages(vorn_validation_messages *set) {
    if (!set->initialised) return;
    for (u32 i = 0; i < vorn__vector_count(set->messages); ++i) vorn_FreeString(set->allocator, &set->messages[i]);
    vorn__vector_release(set->allocator, &set->messages);
    vorn__vector_release(set->allocator, &set->keys);
    vorn__vector_release(set->allocator, &set->free_indices);
    vorn__mutex_destroy(&set->lock);
    memset(set, 0, sizeof *set);
}

// Places a message string at a free index or at the end; NO_INDEX on failure.
static u32 place_message(vorn_validation_messages *set, char *copy) {
    // With three slots and index 1 on the free stack, the string goes to slot 1; with an empty
    // stack it is appended as index 3.
    u32 index;
    if (vorn__vector_pop_value(set->free_indices, &index)) {
        set->messages[index] = copy;
        return index;
    }
    if (!vorn__vector_push_value(set->allocator, &set->messages, copy)) return NO_INDEX;
    return vorn__vector_count(set->messages) - 1;
}

// Undoes place_message.
static void unplace_message(vorn_validation_messages *set, u32 index) {
    set->messages[index] = nullptr;
    // A last slot is dropped by shortening the array, even if it came from the free stack, because
    // its index has already left that stack. The string stays with the caller, which still has to
    // free it.
    if (index + 1 == vorn__vector_count(set->messages))
        vorn__vector_header(set->messages)->count -= 1;
    else
        vorn__vector_push_value(set->allocator, &set->free_indices, index);  // room is there: it was popped
}

// The lock must be held, as `position` is good only while nobody else inserts a key. With keys 5
// and 9, key 7 gets position 1; the entry there is 9, so 7 is new and goes in at 1, which keeps
// the order. A forgotten key is still present with NO_INDEX and just receives the new index.
static i32 keep_locked(vorn_validation_messages *set, u64 key, const char *message) {
    u32 position = vorn__key_position(set->keys, key);
    bool present = position < vorn__vector_count(set->keys) && set->keys[position].key == key;
    if (present && set->keys[position].index != NO_INDEX) return 0;

    // The keys change last, and a failure undoes the earlier steps in reverse, so -1 never leaves
    // a key pointing at a freed string.
    char *copy = nullptr;
    if (!vorn_SetString(set->allocator, &copy, message ? message : "")) return -1;
    u32 index = place_message(set, copy);
    if (index == NO_INDEX) {
        vorn_FreeString(set->allocator, &copy);
        return -1;
    }
    if (present) {
        set->keys[position].index = index;
    } else if (!vorn__insert_key_at(set->allocator, &set->keys, position, key, index)) {
        unplace_message(set, index);
        vorn_FreeString(set->allocator, &copy);
        return -1;
    }
    set->last_index = index;
    return 1;
}

i32 vorn__keep_validation_message(vorn_validation_messages *set, u64 key, const char *message) {
    if (!set->initialised) return -1;
    vorn__mutex_lock(&set->lock);
    i32 result = keep_locked(set, key, message);
    vorn__mutex_unlock(&set->lock);
    return result;
}

i32 vorn__forget_validation_message(vorn_validation_messages *set, u64 key) {
    if (!set->initialised) return 0;
    vorn__mutex_lock(&set->lock);
    vorn_map_key *entry = vorn__find_key(set->keys, key);
    i32 found = entry && entry->index != NO_INDEX;
    if (found) {
        u32 index = entry->index;
        // The key entry itself stays, marked empty, so nothing in the sorted array has to shift
        // and a later keep under this key needs no insertion.
        entry->index = NO_INDEX;
        vorn_FreeString(set->allocator, &set->messages[index]);
        // Without room on the free stack the slot is simply not reused.
        vorn__vector_push_value(set->allocator, &set->free_indices, index);
    }
    vorn__mutex_unlock(&set->lock);
    return found;
}

void vorn__report_validation_error_in(vorn_validation_messages *set, u32 device_flags, const char *message) {
    if (!message) message = "";
    // Printing and keeping are independent: with both flags a repeated error is printed each time
    // but kept once.
    if (device_flags & VORN_DEVICE_FLAG_PRINT_VALIDATION) vorn__console_warning("Vorn Validation Error: %s\n", message);
    if (!(device_flags & VORN_DEVICE_FLAG_KEEP_VALIDATION)) return;
    vorn__keep_validation_message(set, vorn__hash_text(message), message);
}

u32 vorn__validation_message_count(vorn_validation_messages *set) {
    if (!set->initialised) return 0;
    vorn__mutex_lock(&set->lock);
    u32 count = 0;
    // Counts keys in use, not array lengths, since forgotten messages leave entries behind in both
    // arrays.
    for (u32 i = 0; i < vorn__vector_count(set->keys); ++i) count += set->keys[i].index != NO_INDEX;
    vorn__mutex_unlock(&set->lock);
    return count;
}

const char *vorn__find_validation_message(vorn_validation_messages *set, u64 key) {
    if (!set->initialised) return nullptr;
    vorn__mutex_lock(&set->lock);
    vorn_map_key *entry = vorn__find_key(set->keys, key);
    const char *message = entry && entry->index != NO_INDEX ? set->messages[entry->index] : nullptr;
    vorn__mutex_unlock(&set->lock);
    return message;
}

// ---------------------------------------------------------------------------
// Reports

void vorn__init_report_list(vorn_report_list *list, vorn_allocator *allocator) {
    memset(list, 0, sizeof *list);
    list->allocator = allocator;
    vorn__mutex_init(&list->lock);
    list->initialised = 1;
}

void vorn__free_report_list(vorn_report_list *list) {
    if (!list->initialised) return;
    for (u32 i = 0; i < vorn__vector_count(list->entries); ++i)
        vorn_FreeString(list->allocator, &list->entries[i].message);
    vorn__vector_release(list->allocator, &list->entries);
    vorn__vector_release(list->allocator, &list->keys);
    vorn__vector_release(list->allocator, &list->free_indices);
    vorn__mutex_destroy(&list->lock);
    memset(list, 0, sizeof *list);
}

// Chained: the file and line seed the hash of the message.
static u64 report_key(const char *message, const char *file, i32 line) {
    // The line is widened through u32, so -1 adds 4294967295 instead of subtracting one. The
    // function name is not hashed: a repeat keeps the name given first.
    u64 place = XXH64(file, strlen(file), VORN_HASH_SEED) + (u64)(u32)line;
    return XXH64(message, strlen(message), place);
}

static i32 add_report_locked(vorn_report_list *list, const char *message, const char *file, const char *function,
                             i32 line) {
    u64 key = report_key(message, file, line);
    u32 position = vorn__key_position(list->keys, key);
    if (position < vorn__vector_count(list->keys) && list->keys[position].key == key) {
        // The index needs no NO_INDEX check here, because report keys are never emptied.
        list->entries[list->keys[position].index].count += 1;
        return 1;
    }
    // `file` and `function` are stored as bare pointers, so they must outlive the list; the
    // message alone is copied.
    vorn_report_entry entry = {nullptr, 1, file, function, line};
    if (!vorn_SetString(list->allocator, &entry.message, message)) return 0;
    if (!vorn__vector_push_value(list->allocator, &list->entries, entry)) {
        vorn_FreeString(list->allocator, &entry.message);
        return 0;
    }
    u32 index = vorn__vector_count(list->entries) - 1;
    if (!vorn__insert_key_at(list->allocator, &list->keys, position, key, index)) {
        // The entry was just appended, so shortening the array by one removes exactly that one;
        // `entry` still holds the string pointer to free.
        vorn__vector_header(list->entries)->count -= 1;
        vorn_FreeString(list->allocator, &entry.message);
        return 0;
    }
    return 1;
}

i32 vorn__add_report(vorn_report_list *list, const char *message, const char *file, const char *function, i32 line) {
    if (!list->initialised) return 0;
    // Nulls become empty strings before the hash and the later %s output, which both need real
    // text.
    if (!message) message = "";
    if (!file) file = "";
    if (!function) function = "";
    vorn__mutex_lock(&list->lock);
    i32 ok = add_report_locked(list, message, file, function, line);
    vorn__mutex_unlock(&list->lock);
    return ok;
}

void vorn__print_reports(vorn_report_list *list) {
    if (!list || !list->initialised) return;
    vorn__mutex_lock(&list->lock);
    u32 count = vorn__vector_count(list->entries);
    if (count > 0) {
        // The stream lock keeps other threads' output from landing inside the block. It is
        // recursive, so the printf and fputs calls below can take it again.
        flockfile(stdout);
        fputs("--- Vorn Reports ---\n", stdout);
        fputs("\n", stdout);
        for (u32 i = 0; i < count; ++i) {
            const vorn_report_entry &e = list->entries[i];
            printf("Count: %i. Message in file [%s] function [%s] on line %i: %s\n", e.count, e.file, e.function,
                   e.line, e.message);
            fputs("-------------------------------------------------\n", stdout);
        }
        fputs("\n", stdout);
        funlockfile(stdout);
        fflush(stdout);
    }
    vorn__mutex_unlock(&list->lock);
}
