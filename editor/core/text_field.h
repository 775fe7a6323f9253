// Multi-line text fields that edit a `fyr_stream` in place (author notes,
// insights). The stream holds the text and its terminating zero: its size is
// the text length + 1, and its capacity grows as the text does.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The callback flags a stream's text field is drawn with.
constexpr ImGuiInputTextFlags kStreamTextFlags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;

// The text field's callback, with the stream as user data. Resize: makes the
// stream's storage hold what the field asks for (growing to max(2 x size,
// requested)), hands the field the stream's buffer and sets the size to the
// new text with its terminator; when memory runs out the field is told the
// capacity there is, and the text is cut to fit. Edit: when the text became
// shorter than the stream, sets the size to length + 1 and zeroes the bytes
// from the text's end to the capacity (the capacity stays). Other events:
// nothing. Always 0.
int StreamTextCallback(ImGuiInputTextCallbackData *data);

// Makes the stream fit to be drawn: an empty stream gets one zero byte, and
// text without a terminating zero (as read from a file) gets one, so the
// field never reads past the text. False when memory runs out (then do not
// draw the field this frame).
bool PrepareStreamText(fyr_stream *stream);

// The toolkit's multi-line text field over the stream: PrepareStreamText,
// then the field with the stream's buffer and size, kStreamTextFlags added to
// `flags` and StreamTextCallback. Whether the text changed.
bool InputStreamTextMultiline(const char *label, fyr_stream *stream, const ImVec2 &size = ImVec2(0, 0),
                              ImGuiInputTextFlags flags = 0);

}  // namespace fyr_editor
