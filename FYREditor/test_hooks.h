// Test builds only: lets the end-to-end test run the real program for a set
// number of frames. The program itself takes no arguments and reads no such
// variable; these are compiled in only where tests are built.
#pragma once

#include "editor/shell/editor.h"

// Reads these environment variables:
// - FYR_TEST_FRAMES=N: after N frames the window is asked to close, the way
//   the window system asks (the close callback), and the loop runs on until
//   the window really closes.
// - FYR_TEST_PAUSE_FRAME=K (optional): after frame K, prints "Paused after
//   frame K (window W)" on standard output (W: the X window's id in
//   decimal) and waits for one byte (or the end) on standard input, so
//   that the test can take a screenshot. Before that line it prints what
//   the user-interface toolkit drew: "Toolkit frame F" and one line
//   "Window X Y W H NAME" per top-level window drawn in that frame, its
//   rectangle in whole pixels.
// - FYR_TEST_WATCH=1 (optional): after every frame, prints "Open popups:"
//   followed by the names of the toolkit's open popups (its popup stack,
//   outermost first) whenever they change, "Request code N" whenever
//   the request slot changes, and "Library NAME, N items, modified M"
//   whenever the open library's file name ("unsaved" without a file), its
//   top-level item count or its modified flag change, "History: P TEXT"
//   whenever the current effect's current history entry changes (its
//   position and description; "History: -" without one), "Path nodes: N"
//   whenever the node count of the path being edited changes (-1 without
//   one), "Emitter gizmo ..." whenever the emitter offset gizmo (the middle
//   of its X arrow on screen, its axes, the offset and the effect's history
//   entries) changes; and once resumed from the pause, the next
//   byte or the end of standard input asks the window to close, as frame N
//   would, so that a test driving the window decides when it ends.
// - FYR_TEST_UNSAVED=1 (optional): the library counts as changed since it
//   was saved, as after an edit.
// Returns false, having run nothing, when FYR_TEST_FRAMES is not set to a
// number above 0: the program then runs its own main loop.
bool RunTestFrames(fyr_editor::Editor *editor);
