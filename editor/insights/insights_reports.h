// The insights reports of particle and ribbon emitters, which
// Editor::WriteInsights writes for emitter items, what the reports and the
// author notes share about an item's children, and what the Insights and
// Author Notes windows share.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

// Children that the library shows (deleted ones stay hidden children until
// the library forgets them).
u32 VisibleChildCount(fyr_effect_descriptor *item);

// "  * [name](path)" for every shown child, each followed by its own
// descendants indented two spaces deeper per level.
void WriteChildLinks(Editor *editor, fyr_stream *out, fyr_effect_descriptor *item);

void WriteParticleEmitterInsights(Editor *editor, fyr_stream *out, fyr_effect_descriptor *emitter);
void WriteRibbonEmitterInsights(Editor *editor, fyr_stream *out, fyr_effect_descriptor *ribbon);

// The item whose insights and notes the windows show: `inspected_item`
// while it is live and not deleted, else null.
fyr_effect_descriptor *ShownInspectedItem(Editor *editor);

// Draws `size` bytes of markdown text with the editor's markdown settings.
void DrawMarkdownText(Editor *editor, const char *text, u64 size);

// The pencil button of the Insights and Author Notes windows: while the
// mouse is over the window, drawn at the right end of the line the window's
// content started on (`top`, a cursor position). Whether it was clicked.
bool DrawCornerEditButton(const char *label_id, ImVec2 top);

}  // namespace fyr_editor
