// Named keys over the window back end's key codes. The toolkit's GLFW back
// end stores GLFW's key codes in `ImGuiIO::KeysDown[]`, and this version of
// the toolkit has no names for the modifier keys, so the editor names the
// keys it reads here and asks for them by name. Knows nothing of the editor.
#pragma once

namespace fyr_keys {

// GLFW's key codes of the keys the editor's commands read.
enum class Key : int {
    kA = 65,  // 'A' to 'Z' follow in order
    kZ = 90,
    kF1 = 290,  // F1 to F25 follow in order
    kF10 = 299,
    kRight = 262,
    kLeft = 263,
    kDown = 264,
    kUp = 265,
    kLeftShift = 340,
    kLeftCtrl = 341,
    kLeftAlt = 342,
    kLeftSuper = 343,
    kRightShift = 344,
    kRightCtrl = 345,
    kRightAlt = 346,
    kRightSuper = 347,
};

// The key of a letter 'A' to 'Z' (either case); the letter must be one.
constexpr Key Letter(char letter) {
    return (Key)((letter >= 'a' ? letter - 'a' + 'A' : letter));
}
// The key of F1 to F25.
constexpr Key Function(int number) { return (Key)((int)Key::kF1 + number - 1); }

// Held down in the current frame of the current toolkit context; false
// without a context.
bool Down(Key key);
// Let go in the current frame (down in the last one).
bool Released(Key key);

// A key with the modifiers that must be held with it. Only the left-hand
// Ctrl and Shift keys count: a chord with `ctrl` set needs the left Ctrl key
// down; `no_ctrl` asks for the left Ctrl key up. A modifier that is not
// named may be held or not (Ctrl+Shift+X also holds Ctrl+X).
struct Chord {
    Key key;
    bool ctrl = false;
    bool shift = false;
    bool no_ctrl = false;
};

// Whether the chord's key and modifiers are held down in the current frame.
bool ChordDown(const Chord &chord);

}  // namespace fyr_keys
