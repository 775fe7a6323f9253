// Random edit sequences against the undo history: values, colour gradients,
// effect-wide hue shifts, renames, moves, added and deleted emitters, mixed
// with undo, redo and jumps to any entry. The saved library text is the
// oracle: every entry, whenever it is restored, gives the text the library
// had when the entry was recorded, and every append stores the hash of the
// state it leaves.
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/history/recording.h"
#include "support/restore_fixture.h"

namespace {

using fyr_editor_test::HistoryRestoreTest;
using fyr_editor_test::PaintEmitter;

constexpr u32 kSteps = 20;

class HistoryPropertyTest : public HistoryRestoreTest {
protected:
    // Runs one random sequence on a fresh library; returns a description of
    // the first mismatch, empty when there is none.
    std::string RunSequence(u32 seed) {
        editor->NewLibrary();
        library = editor->library;
        random.seed(seed);
        effect = MakeEffect("Fx", {"A", "B"});
        StartHistory(effect);
        texts.assign(1, fyr_test::library_text(library));
        log.clear();
        for (u32 step = 0; step < kSteps; ++step) {
            const std::string mismatch = Step(step);
            if (!mismatch.empty()) return "seed " + std::to_string(seed) + ", " + log + ": " + mismatch;
        }
        return {};
    }

private:
    u32 Pick(u32 count) { return std::uniform_int_distribution<u32>(0, count - 1)(random); }
    i32 Position() { return Record(effect)->history_position; }

    // The children of the effect that are not deleted (emitters only when
    // asked).
    std::vector<fyr_effect_descriptor *> Shown(bool emitters_only) {
        std::vector<fyr_effect_descriptor *> shown;
        for (u32 i = 0; i < effect->children.count; ++i) {
            fyr_effect_descriptor *child = Child(effect, i);
            if (!fyr__is_hidden(child) && (!emitters_only || fyr__is_emitter(child))) shown.push_back(child);
        }
        return shown;
    }
    fyr_effect_descriptor *PickShown() {
        std::vector<fyr_effect_descriptor *> shown = Shown(true);
        return shown.empty() ? nullptr : shown[Pick((u32)shown.size())];
    }

    // One random operation, then its check.
    std::string Step(u32 step) {
        const u32 count = EntryCount(effect);
        const u32 op = Pick(100);
        if (op < 12 && Position() > 0) return Restore(Position() - 1, "undo");
        if (op < 20 && (u32)Position() + 1 < count) return Restore(Position() + 1, "redo");
        if (op < 26) return Restore(Pick(count), "jump");
        const i32 position = Position();
        if (!Edit(op, step)) return {};
        return CheckAppend(position, (u32)position + 1 < count);
    }

    // Makes and records one edit; false when there was nothing to edit.
    bool Edit(u32 op, u32 step) {
        fyr_effect_descriptor *item = op < 80 ? PickShown() : nullptr;
        const std::string name = std::to_string(step);
        if (op < 40 && item) {
            log += " value(" + std::string(item->name.data) + ")";
            item->loop_length = 100.0f * (f32)Pick(4);
            RecordValue(item, "loop_length");
        } else if (op < 50 && item) {
            log += " colours(" + std::string(item->name.data) + ")";
            PaintEmitter(item, 0.1f * (f32)Pick(10), 0.1f * (f32)Pick(10), 0.1f * (f32)Pick(10));
            AfterEdit(effect);
            editor->ResetHueBase(item);
            editor->RecordColorGradientChange(item, "Colours changed.", true);
        } else if (op < 58 && item) {
            log += " rename(" + std::string(item->name.data) + ")";
            if (!fyr__rename_child(item, ("R" + name).c_str())) return false;
            RecordValue(item, "name");
        } else if (op < 64 && item) {
            log += " move(" + std::string(item->name.data) + ")";
            if (!fyr__move_child_up(item)) return false;
            editor->RecordItemMoved(item);
        } else if (op < 80 && item) {
            if (Shown(true).size() < 2) return false;
            log += " delete(" + std::string(item->name.data) + ")";
            DeleteItem(item);
        } else if (op < 90) {
            log += " add(N" + name + ")";
            AddEmitterLater(effect, ("N" + name).c_str(), [this](fyr_effect_descriptor *emitter) {
                PaintEmitter(emitter, 0.9f, 0.1f * (f32)Pick(10), 0.2f);
                AfterEdit(effect);
            });
        } else {
            const f32 hue = 10.0f * (f32)Pick(36);
            log += " hue(" + std::to_string((int)hue) + ")";
            ShiftHue(effect, hue);
        }
        return true;
    }

    // Empty when the texts are equal, else their first differing lines.
    static std::string Compare(const std::string &text, const std::string &expected, const std::string &what) {
        if (text == expected) return {};
        size_t at = 0;
        while (at < text.size() && at < expected.size() && text[at] == expected[at]) ++at;
        const size_t line = expected.rfind('\n', at) + 1;  // npos + 1 is 0
        auto LineAt = [line](const std::string &s) { return s.substr(line, s.find('\n', line) - line); };
        return what + ": \"" + LineAt(text) + "\" where it was \"" + LineAt(expected) + "\"";
    }

    std::string Restore(u32 k, const char *what) {
        log += " " + std::string(what) + "(" + std::to_string(k) + ")";
        HistoryRestoreTest::Restore(effect, k);
        return Compare(fyr_test::library_text(library), texts[k], "entry " + std::to_string(k));
    }

    // After an edit: a new entry stores the text; one that dropped later
    // entries (and may have freed items) stores the hash of the state it
    // left. A commit that appended nothing left the state of the current
    // entry.
    std::string CheckAppend(i32 before, bool dropped) {
        const u32 position = (u32)Position();
        std::string text = fyr_test::library_text(library);
        if (position == (u32)before) return Compare(text, texts[position], "an unchanged commit");
        if (position != EntryCount(effect) - 1 || position != (u32)before + 1) return "the entry is not appended last";
        if (dropped && Entry(effect, position)->state_hash != Hash(effect)) return "the stored hash is not the state's";
        texts.resize(position);
        texts.push_back(std::move(text));
        return {};
    }

    std::mt19937 random;
    fyr_effect_descriptor *effect = nullptr;
    std::vector<std::string> texts;  // the library text of each entry when it was recorded
    std::string log;                 // the operations so far, for the failure message
};

// Three tests of 100 seeds each, so that the runner spreads them.
TEST_F(HistoryPropertyTest, EveryEntryRestoresItsRecordedTextSeeds0To99) {
    for (u32 seed = 0; seed < 100; ++seed) ASSERT_EQ(RunSequence(seed), "");
}

TEST_F(HistoryPropertyTest, EveryEntryRestoresItsRecordedTextSeeds100To199) {
    for (u32 seed = 100; seed < 200; ++seed) ASSERT_EQ(RunSequence(seed), "");
}

TEST_F(HistoryPropertyTest, EveryEntryRestoresItsRecordedTextSeeds200To299) {
    for (u32 seed = 200; seed < 300; ++seed) ASSERT_EQ(RunSequence(seed), "");
}

}  // namespace
