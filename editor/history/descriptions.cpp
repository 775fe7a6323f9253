// The descriptions of history entries: item prefixes, property and graph
// setting texts by value kind, and the texts of queued graph changes.
#include "editor/history/descriptions.h"

#include <cstdlib>
#include <cstring>

#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// What a queued change's text takes after the graph name.
enum class ChangeArgs { kName, kFrameValue, kLeftHandle, kRightHandle, kCurveWord };

// The args value must match the conversions in the format: each format takes the graph name as its
// first %s, and args selects what is passed for those after it. A mismatch would make the variadic
// append read arguments that were not passed.
struct GraphChangeText {
    i32 code;
    const char *format;
    ChangeArgs args;
};

// Rows are found by code, not by position, so the codes may have gaps and a new row can go
// anywhere. A code without a row gets no change text.
constexpr GraphChangeText kGraphChangeTexts[] = {
    {74, "%s graph node changed to %f, %f.", ChangeArgs::kFrameValue},
    {75, "%s node frames were scaled to loop length.", ChangeArgs::kName},
    {76, "Added node to %s graph at %f, %f.", ChangeArgs::kFrameValue},
    {77, "%s graph node was matched to start node.", ChangeArgs::kName},
    {78, "%s graph left curve changed to %f, %f.", ChangeArgs::kLeftHandle},
    {79, "%s graph right curve changed to %f, %f.", ChangeArgs::kRightHandle},
    {99, "node on %s graph was deleted.", ChangeArgs::kName},
    {100, "nodes on %s graph were deleted.", ChangeArgs::kName},
    {101, "%s graph node curve was toggled %s.", ChangeArgs::kCurveWord},
    {103, "%s graph was reset", ChangeArgs::kName},
    {108, "%s preset graph linear ascending was applied.", ChangeArgs::kName},
    {109, "%s preset graph linear descending was applied.", ChangeArgs::kName},
    {110, "%s preset graph circle ascending was applied.", ChangeArgs::kName},
    {111, "%s preset graph circle descending was applied.", ChangeArgs::kName},
    {112, "%s preset graph exponential ascending was applied.", ChangeArgs::kName},
    {113, "%s preset graph exponential descending was applied.", ChangeArgs::kName},
    {114, "%s preset graph bell curve was applied.", ChangeArgs::kName},
    {115, "%s preset graph bell curve inverse was applied.", ChangeArgs::kName},
    {116, "%s preset graph s curve ascending was applied.", ChangeArgs::kName},
    {117, "%s preset graph s curve descending was applied.", ChangeArgs::kName},
    {118, "%s preset graph rise and fall was applied.", ChangeArgs::kName},
    {119, "%s preset graph fall and rise was applied.", ChangeArgs::kName},
    {122, "pasted nodes on %s graph.", ChangeArgs::kName},
};

// A linear search where the first match wins, so codes should stay unique. The pointer refers to
// the constant table and stays valid; null tells the caller to write no change words.
const GraphChangeText *FindGraphChangeText(i32 code) {
    for (const GraphChangeText &text : kGraphChangeTexts)
        if (text.code == code) return &text;
    return nullptr;
}

bool IsEmpty(const char *text) { return !text || !text[0]; }

// The text shown for a value: the value label when given, else the value.
const char *ShownValue(const char *value_label, const char *value_text) {
    if (!IsEmpty(value_label)) return value_label;
    // Never null, because the result is passed straight to a %s conversion.
    return value_text ? value_text : "";
}

// The words after the (graph name and) label or key, by the key's value kind.
// `lead` is "" or "<graph name>: ".
void AppendValueWords(fyr_str512 *out, const char *lead, const char *key, const char *label,
                      const char *value_label, const char *value_text) {
    const char *name = IsEmpty(label) ? (key ? key : "") : label;
    // The kind comes from the key even when a label is shown, so changing a label cannot change
    // the wording. An empty or null key yields FYR_INVALID_INDEX and ends in the default case.
    const u32 kind = PropertyValueKind(key);
    switch (kind) {
        case fyr_data_type_string:
        case fyr_data_type_int:
        case fyr_data_type_uint:
        case fyr_data_type_float:
        case 4:
        case fyr_data_type_uint64:
            // With lead "Scale: ", label "Speed", no value label and value text "3", this gives
            // "Scale: Speed changed to 3."
            fyr__str_appendf(out, "%s%s changed to %s.", lead, name, ShownValue(value_label, value_text));
            break;
        case fyr_data_type_bool: {
            // The text is read as a number: "1" is on, while "0", an empty or null text and any
            // text without leading digits count as off.
            const bool on = atoi(value_text ? value_text : "") != 0;
            if (!IsEmpty(value_label))
                fyr__str_appendf(out, on ? "%s%s %s" : "%s%s %s.", lead, name, value_label);
            else
                fyr__str_appendf(out, on ? "%s%s toggled on." : "%s%s toggled off.", lead, name);
            break;
        }
        // Kinds without wording, including FYR_INVALID_INDEX, add nothing, not even the lead, so
        // the description is just the item prefix and the suffix.
        default:
            break;
    }
    EndDescription(out, "###");
}

}  // namespace

const char *ItemKindWord(const fyr_effect_descriptor *item) {
    if (!item) return nullptr;
    switch (item->type) {
        case FYR_DESCRIPTOR_EFFECT: return "effect";
        case FYR_DESCRIPTOR_PARTICLE_EMITTER: return "particle emitter";
        case FYR_DESCRIPTOR_RIBBON_EMITTER: return "ribbon emitter";
        default: return nullptr;
    }
}

void AppendItemPrefix(fyr_str512 *out, const fyr_effect_descriptor *item) {
    // A null kind covers a null item too, so the name below is read only from an existing item.
    const char *kind = ItemKindWord(item);
    if (kind) fyr__str_appendf(out, "%s (%s): ", item->name.data, kind);
}

void EndDescription(fyr_str512 *out, const char *suffix) {
    const u32 room = sizeof(out->data) - 1;
    const u32 needed = (u32)strlen(suffix);
    const u32 length = fyr__str_text_length(out);
    // The suffix has to fit together with the terminating zero. If the buffer holds 512 bytes,
    // room is 511 and "###" needs 3, so text longer than 508 characters is cut to 508. The suffix
    // must itself be shorter than the buffer, or the unsigned subtraction wraps.
    if (length + needed > room) {
        out->data[room - needed] = 0;
        // The stored length counts the terminating zero, hence the + 1. It must agree with the cut
        // text, since the append that follows continues from it.
        out->length = room - needed + 1;
    }
    fyr__str_appendf(out, "%s", suffix);
}

u32 PropertyValueKind(const char *key) {
    if (IsEmpty(key)) return FYR_INVALID_INDEX;
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return FYR_INVALID_INDEX;
    // The dictionary is filled on the first lookup and kept in the global store, so later calls
    // only search it.
    if (!store->property_dictionary.filled) fyr__init_property_dictionary(&store->property_dictionary);
    return fyr__get_property_type(&store->property_dictionary, key);
}

void DescribePropertyChange(fyr_str512 *out, const fyr_effect_descriptor *item, const char *key, const char *label,
                            const char *value_label, const char *value_text) {
    // Everything after this appends, so the text is emptied first and a reused buffer keeps
    // nothing of its earlier description.
    fyr__str_init(out, "");
    AppendItemPrefix(out, item);
    AppendValueWords(out, "", key, label, value_label, value_text);
}

void DescribeGraphSettingChange(fyr_str512 *out, const fyr_effect_descriptor *item, const char *graph_name,
                                const char *key, const char *label, const char *value_label,
                                const char *value_text) {
    fyr__str_init(out, "");
    AppendItemPrefix(out, item);
    fyr_str64 lead;
    // A null graph name still leaves ": " in front of the label.
    fyr__str_setf(&lead, "%s: ", graph_name ? graph_name : "");
    AppendValueWords(out, lead.data, key, label, value_label, value_text);
}

void Editor::DescribeGraphNodeChange(fyr_effect_descriptor *item, const PendingChange *change, fyr_str512 *out) {
    fyr__str_init(out, "");
    AppendItemPrefix(out, item);
    // A null change and an unknown code are treated alike: the description keeps only the item
    // prefix and the suffix.
    const GraphChangeText *text = change ? FindGraphChangeText(change->change_code) : nullptr;
    if (text) {
        const fyr_str64 name = fyr__get_graph_name((u32)change->graph_type);
        // A copy, so that the conversion to degrees below does not alter the queued change.
        fyr_graph_node node = change->node;
        // Angle graphs hold radians but are described in degrees, so a value of 3.14159 is shown
        // as about 180. Only the value axis is converted; the frame and the handles' x stay as
        // they are.
        if (change->angle) {
            node.value = fyr_RadiansToDegrees(node.value);
            node.left_y = fyr_RadiansToDegrees(node.left_y);
            node.right_y = fyr_RadiansToDegrees(node.right_y);
        }
        switch (text->args) {
            case ChangeArgs::kName:
                fyr__str_appendf(out, text->format, name.data);
                break;
            case ChangeArgs::kFrameValue:
                // Frame 30 and value 1.5 on a graph named "Scale" under code 74 read "Scale graph
                // node changed to 30.000000, 1.500000."
                fyr__str_appendf(out, text->format, name.data, node.frame, node.value);
                break;
            case ChangeArgs::kLeftHandle:
                fyr__str_appendf(out, text->format, name.data, node.left_x, node.left_y);
                break;
            case ChangeArgs::kRightHandle:
                fyr__str_appendf(out, text->format, name.data, node.right_x, node.right_y);
                break;
            case ChangeArgs::kCurveWord:
                // The word follows the flag in the queued copy of the node, so it tells the state
                // the node had when that copy was taken.
                fyr__str_appendf(out, text->format, name.data, (node.flags & FYR_GRAPH_NODE_CURVE) ? "on" : "off");
                break;
        }
    }
    EndDescription(out, "###");
}

}  // namespace fyr_editor
