// The rows the Preview tab shows while "Resimulate on edit" is on: the
// playback buttons, the time slider with its bookmarks, and the seed.
#pragma once

namespace fyr_editor {

class Editor;

void DrawPlaybackRow(Editor *editor);
void DrawTimeSlider(Editor *editor);
void DrawSeedInput(Editor *editor);

}  // namespace fyr_editor
