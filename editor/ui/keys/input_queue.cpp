// The queue of input events between toolkit frames.
#include "editor/ui/keys/input_queue.h"

#include "editor/ui/keys/keys.h"

namespace fyr_keys {

namespace {

constexpr int kKeyCount = (int)(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
constexpr int kButtonCount = (int)(sizeof(ImGuiIO::MouseDown) / sizeof(bool));

bool Held(const ImGuiIO &io, Key key) { return io.KeysDown[(int)key]; }

// The modifier flags the toolkit reads, from the held keys (either hand).
void FollowModifiers(ImGuiIO &io) {
    // Computed from both keys rather than from the event, so releasing the left one while the
    // right is held keeps the modifier on.
    io.KeyCtrl = Held(io, Key::kLeftCtrl) || Held(io, Key::kRightCtrl);
    io.KeyShift = Held(io, Key::kLeftShift) || Held(io, Key::kRightShift);
    io.KeyAlt = Held(io, Key::kLeftAlt) || Held(io, Key::kRightAlt);
    io.KeySuper = Held(io, Key::kLeftSuper) || Held(io, Key::kRightSuper);
}

}  // namespace

void InputQueue::PushKey(int key, bool down) {
    // The code later indexes KeysDown in Apply and the change table in Feed without another check,
    // so the range is enforced here.
    if (key < 0 || key >= kKeyCount) return;
    Push({Kind::kKey, down, (unsigned int)key, ImVec2(0.0f, 0.0f)});
}

void InputQueue::PushButton(int button, bool down, ImVec2 position) {
    if (button < 0 || button >= kButtonCount) return;
    Push({Kind::kButton, down, (unsigned int)button, position});
}

void InputQueue::PushCharacter(unsigned int character) {
    if (character == 0) return;
    Push({Kind::kCharacter, true, character, ImVec2(0.0f, 0.0f)});
}

void InputQueue::Push(const Event &event) {
    if (count_ == kCapacity) {
        // No frame for a long while: the oldest event goes to the toolkit at
        // once, as it would without the queue, to make room.
        if (ImGui::GetCurrentContext() && Apply(events_[first_], ImGui::GetIO())) FollowModifiers(ImGui::GetIO());
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    // The ring wraps: with first_ at 250 and 10 events queued, the new one goes to slot 260 % 256
    // = 4.
    events_[(first_ + count_) % kCapacity] = event;
    ++count_;
}

bool InputQueue::Apply(const Event &event, ImGuiIO &io) {
    switch (event.kind) {
        case Kind::kKey:
            io.KeysDown[event.code] = event.down;
            return true;
        case Kind::kButton:
            io.MouseDown[event.code] = event.down;
            // When several buttons change in one frame, the position of the last one applied
            // stands.
            io.MousePos = event.position;
            return false;
        case Kind::kCharacter:
            io.AddInputCharacter(event.code);
            return false;
    }
    return false;
}

void InputQueue::Feed() {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO &io = ImGui::GetIO();
    // Fresh for each call, so an event that stopped the last Feed is taken first by the next one.
    bool key_changed[kKeyCount] = {};
    bool button_changed[kButtonCount] = {};
    bool keys = false;
    while (count_ > 0) {
        const Event &event = events_[first_];
        bool *changed = event.kind == Kind::kKey      ? &key_changed[event.code]
                        : event.kind == Kind::kButton ? &button_changed[event.code]
                                                      : nullptr;
        // Stopping, not skipping, keeps the order: for A down, A up and a typed character, the
        // first call applies A down, and the character waits behind A up. Characters themselves
        // never stop the loop.
        if (changed && *changed) break;
        if (changed) *changed = true;
        // Apply stands on the left so that it runs for every event, even once `keys` is true.
        keys = Apply(event, io) || keys;
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    // Done once after the loop, from the final held state.
    if (keys) FollowModifiers(io);
}

}  // namespace fyr_keys
