// Text fields over streams.
#include "editor/core/text_field.h"

#include <algorithm>
#include <cstring>

namespace fyr_editor {
namespace {

// The field needs a buffer of data->BufSize bytes and is about to copy
// data->BufTextLen bytes and a zero into it. The stream's size then counts
// exactly that text: a size kept at the field's buffer size would leave zero
// bytes inside the text after a deletion, and they would be saved with it.
void OnResize(ImGuiInputTextCallbackData *data, fyr_stream *stream) {
    const u64 requested = (u64)std::max(data->BufSize, 1);
    if (stream->size < requested && stream->capacity < requested) {
        if (!fyr__stream_reserve(stream, std::max(2 * stream->size, requested)))
            fyr__stream_reserve(stream, requested);
    }
    if (stream->capacity < requested) {
        // Out of memory: the field keeps to the storage there is.
        data->BufSize = (int)std::min<u64>(stream->capacity, (u64)data->BufSize);
    }
    data->Buf = stream->data;
    const int length = std::max(0, std::min(data->BufTextLen, data->BufSize - 1));
    data->BufTextLen = length;
    stream->size = data->BufSize > 0 ? (u64)length + 1 : 0;
}

// Called with the field's own buffer before its text is copied to the stream.
void OnEdit(const ImGuiInputTextCallbackData *data, fyr_stream *stream) {
    const u64 length = (u64)std::max(data->BufTextLen, 0);
    if (length >= stream->size) return;
    stream->size = length + 1;
    if (stream->data && length < stream->capacity) memset(stream->data + length, 0, stream->capacity - length);
}

}  // namespace

int StreamTextCallback(ImGuiInputTextCallbackData *data) {
    fyr_stream *stream = data ? (fyr_stream *)data->UserData : nullptr;
    if (!stream) return 0;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        OnResize(data, stream);
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        OnEdit(data, stream);
    }
    return 0;
}

bool PrepareStreamText(fyr_stream *stream) {
    const u64 size = stream->size;
    if (size > 0 && stream->data && stream->data[size - 1] == 0) return true;
    if (!fyr__stream_resize(stream, size + 1)) return false;
    stream->data[size] = 0;
    return true;
}

bool InputStreamTextMultiline(const char *label, fyr_stream *stream, const ImVec2 &size, ImGuiInputTextFlags flags) {
    if (!PrepareStreamText(stream)) return false;
    return ImGui::InputTextMultiline(label, stream->data, (size_t)stream->size, size, flags | kStreamTextFlags,
                                     StreamTextCallback, stream);
}

}  // namespace fyr_editor
