// Validation messages and reports kept by the renderer device.
//
// The validation-message set keeps each distinct message once: the renderer's
// own validation errors under the XXH64 of their text (seed 0xabcdef99), the
// validation layer's messages under their message id. Messages can arrive
// from several threads (the layer calls back on the thread of the failing
// Vulkan call), so the set has a mutex.
//
// The report list counts repeated reports of the same message from the same
// place and prints them on request.
#pragma once

#include "../core/sorted_keys.h"
#include "../core/strings.h"

// Device flags that steer validation messages.
#define VORN_DEVICE_FLAG_PRINT_VALIDATION 0x20u  // print them on the console
#define VORN_DEVICE_FLAG_KEEP_VALIDATION 0x40u   // keep each distinct one once

// Seed of the renderer's XXH64 keys.
#define VORN_HASH_SEED 0xabcdef99ull


struct vorn_validation_messages {
    vorn_allocator *allocator;
    vorn_vector<vorn_map_key> keys;  // sorted by key
    vorn_vector<char *> messages;    // renderer strings; null where taken away
    vorn_vector<u32> free_indices;
    u32 last_index;
    u32 initialised;
    vorn_mutex lock;
};

// Prepares an empty set whose strings come from `allocator`.
void vorn__init_validation_messages(vorn_validation_messages *set, vorn_allocator *allocator);
// Frees every kept message and the arrays; the set is zeroed (an
// uninitialised, zero-filled set is left alone).
void vorn__free_validation_messages(vorn_validation_messages *set);
// Keeps a copy of `message` under `key` unless the key already holds one.
// 1 when kept, 0 when the key already held a message (it keeps its first
// text), -1 when the set is not initialised or memory cannot be had.
i32 vorn__keep_validation_message(vorn_validation_messages *set, u64 key, const char *message);
// Takes the message under `key` away (its index is reused by the next new
// message). 1 when there was one.
i32 vorn__forget_validation_message(vorn_validation_messages *set, u64 key);
// The renderer's own validation error: with VORN_DEVICE_FLAG_PRINT_VALIDATION
// printed as the console warning "Vorn Validation Error: <message>\n"; with
// VORN_DEVICE_FLAG_KEEP_VALIDATION kept once under the hash of its text.
void vorn__report_validation_error_in(vorn_validation_messages *set, u32 device_flags, const char *message);
// Messages kept now.
u32 vorn__validation_message_count(vorn_validation_messages *set);
// The message kept under `key`, or null. The text stays valid until it is
// taken away or the set is freed.
const char *vorn__find_validation_message(vorn_validation_messages *set, u64 key);
// XXH64 of the text's characters (without terminator), seed 0xabcdef99.
u64 vorn__hash_text(const char *text);

struct vorn_report_entry {
    char *message;  // renderer string
    i32 count;
    const char *file;      // static text (a source file name)
    const char *function;  // static text (a function name)
    i32 line;
};

struct vorn_report_list {
    vorn_allocator *allocator;
    vorn_vector<vorn_map_key> keys;  // sorted; key: hash of file, line and message
    vorn_vector<vorn_report_entry> entries;
    vorn_vector<u32> free_indices;
    u32 initialised;
    vorn_mutex lock;
};

void vorn__init_report_list(vorn_report_list *list, vorn_allocator *allocator);
void vorn__free_report_list(vorn_report_list *list);
// Adds a report, or counts it again when the same message came from the same
// file and line before. 1 on success, 0 when memory cannot be had.
i32 vorn__add_report(vorn_report_list *list, const char *message, const char *file, const char *function, i32 line);
// Prints the list on the console; nothing at all for a null or empty list:
//   "--- Vorn Reports ---\n" "\n"
//   per entry "Count: %i. Message in file [%s] function [%s] on line %i: %s\n"
//             and a line of 49 dashes
//   "\n"
void vorn__print_reports(vorn_report_list *list);
