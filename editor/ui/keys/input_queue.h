// Key, mouse-button and character events queued between toolkit frames.
//
// This version of the toolkit reads keys and buttons as held state once a
// frame, so a key tapped or a button clicked between two frames would go down
// and up unseen. The window's callbacks push every change here instead, and
// each toolkit frame takes the events in the order they came, at most one
// change of each key and each button per frame: a press and its release that
// came between two frames are seen in two frames, by the widgets (a click, a
// committed text field) and by the key layer (a chord held for one frame).
// Characters typed go in order with the keys. Knows nothing of the editor.
#pragma once

#include <imgui.h>

namespace fyr_keys {

class InputQueue {
public:
    // A key (the window back end's key code, the index into the toolkit's
    // table of held keys) went down or up. Codes outside the table are
    // dropped.
    void PushKey(int key, bool down);
    // A mouse button went down or up with the pointer at `position`.
    void PushButton(int button, bool down, ImVec2 position);
    // A character was typed.
    void PushCharacter(unsigned int character);

    // Before the current context's next frame begins: hands the queued
    // events to its input, in order, stopping at the first event of a key or
    // button that already changed in this call; the rest waits for the next
    // frame. A button event also puts the pointer where the event happened.
    // The held state of the keys and buttons that no event changes is left
    // as it is.
    void Feed();

    int Pending() const { return count_; }

private:
    enum class Kind : unsigned char { kKey, kButton, kCharacter };
    struct Event {
        Kind kind;
        bool down;
        unsigned int code;  // key, button or character
        ImVec2 position;
    };
    static constexpr int kCapacity = 256;

    void Push(const Event &event);
    // Writes one event into the toolkit's input; true when it changed a held
    // key (the modifiers then follow).
    static bool Apply(const Event &event, ImGuiIO &io);

    Event events_[kCapacity] = {};
    int first_ = 0;
    int count_ = 0;
};

}  // namespace fyr_keys
