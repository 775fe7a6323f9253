// The request slot: background threads hand work on what the main thread
// draws and renders (the library, its shapes, the preview stage) to the main
// thread through `request_code`.
//
// A post takes the slot only while it is empty, so a pending request is never
// silently replaced: a worker waits for the slot, while a post from the main
// thread, which alone empties the slot and so cannot wait for it, is dropped.
// Posts and write-backs are numbered under `request_lock`, so that a waiting
// worker is released by the write-back of its own request and by nothing
// else, also when another worker takes the slot again at once. While the main
// thread acts on a request the slot holds the code negated: the request is
// taken, so its poster can no longer withdraw it and must wait for the end.
#include <thread>

#include "editor/shell/editor.h"
#include "editor/shell/requests.h"

namespace fyr_editor {

namespace {

// The calling thread's last post that took the slot: its number and the
// editor it went to.
struct PostedRequest {
    const Editor *editor;
    u32 number;
};
thread_local PostedRequest last_post = {nullptr, 0};

bool OnMainThread(const Editor *editor) {
    return editor->main_thread_id != 0 && editor->main_thread_id == (u32)fyr__platform_thread_id();
}

// Polls yield first, then sleep a millisecond at a time.
void WaitBeforeRetry(u32 attempt) {
    if (attempt < 64) std::this_thread::yield();
    else fyr__platform_sleep_ms(1);
}

// Takes the slot for `code` when it is empty: the frame count first, so the
// main thread never sees the new code with an old count.
bool TryPost(Editor *editor, i32 code) {
    fyr__spin_lock(&editor->request_lock);
    const bool empty = editor->request_code.load() == 0;
    if (empty) {
        editor->request_frames.exchange(0);
        editor->request_code.exchange(code);
        last_post = {editor, editor->requests_posted.fetch_add(1) + 1};
    }
    fyr__spin_unlock(&editor->request_lock);
    return empty;
}

void PostRequest(Editor *editor, i32 code) {
    const bool main_thread = OnMainThread(editor);
    for (u32 attempt = 0; !TryPost(editor, code); ++attempt) {
        if (main_thread) return;
        WaitBeforeRetry(attempt);
    }
}

// Empties the slot when it holds `code` and marks the posts up to now done.
bool WriteBack(Editor *editor, i32 code) {
    fyr__spin_lock(&editor->request_lock);
    i32 expected = code;
    const bool held = editor->request_code.compare_exchange_strong(expected, 0);
    if (held) editor->requests_done.store(editor->requests_posted.load());
    fyr__spin_unlock(&editor->request_lock);
    return held;
}

bool PostDone(const Editor *editor, u32 number) { return (i32)(editor->requests_done.load() - number) >= 0; }

// Lets go of what a library being replaced left behind: the preview and the
// selection, the shapes' stored bytes and the animation manager's lists.
void DiscardLoadingLibrary(Editor *editor) {
    editor->ResetPreviewAndSelection();
    ClearShapeRecords(&editor->shape_records, false);
    if (editor->HasLiveAnimationManager()) fyr_ResetAnimationManager(editor->animation_manager);
}

// A new library the user asked for replaces the open one: the recovery note
// about that one goes too.
void NewUserLibrary(Editor *editor) {
    editor->NewLibrary();
    editor->WithdrawRecoveryNote();
}

bool TwoFramesPassed(const Editor *editor) { return editor->request_frames.load() >= kRequestFramesToWait; }

// Whether the main thread acts on `code` in this tick.
bool DueNow(const Editor *editor, i32 code) {
    switch (code) {
    case kRequestNewLibrary:
    case kRequestDiscardLoading:
    case kRequestTwoFrameWait: return TwoFramesPassed(editor);
    case kRequestUploadSpriteData:
    case kRequestClearPreview: return true;
    default: return false;
    }
}

// Marks the pending `code` taken (see the top of the file); false when a
// worker withdrew it first.
bool Take(Editor *editor, i32 code) {
    i32 expected = code;
    return editor->request_code.compare_exchange_strong(expected, -code);
}

}  // namespace

void Editor::RequestNewLibrary() { PostRequest(this, kRequestNewLibrary); }

void Editor::RequestDiscardLoading() { PostRequest(this, kRequestDiscardLoading); }

void Editor::RequestTwoFrameWait() { PostRequest(this, kRequestTwoFrameWait); }

void Editor::RequestSpriteDataUpload() { PostRequest(this, kRequestUploadSpriteData); }

bool Editor::ClearPreviewStage() {
    if (OnMainThread(this)) {
        fyr_ClearParticles(preview_stage, false);
        return true;
    }
    PostRequest(this, kRequestClearPreview);
    return WaitForRequestUnlessClosing(kRequestClearPreview);
}

bool Editor::OwnRequestDone() const {
    const PostedRequest post = last_post;
    return post.editor == this ? PostDone(this, post.number) : request_code.load() == 0;
}

void Editor::WaitForNoRequest() {
    for (u32 attempt = 0; !OwnRequestDone(); ++attempt) WaitBeforeRetry(attempt);
}

bool Editor::WaitForRequestUnlessClosing(i32 code) {
    for (u32 attempt = 0; !OwnRequestDone(); ++attempt) {
        // A closing editor may never get to the request: withdraw it, unless
        // the main thread has taken it meanwhile (then it finishes it).
        if (close_requested.load() && WithdrawRequest(code)) return false;
        WaitBeforeRetry(attempt);
    }
    return true;
}

bool Editor::WithdrawRequest(i32 code) { return code > 0 && WriteBack(this, code); }

void Editor::CountRequestFrames() {
    if (request_code.load() != 0) request_frames.fetch_add(1);
}

void Editor::ProcessRequests() {
    const i32 code = request_code.load();
    if (!DueNow(this, code) || !Take(this, code)) return;
    if (code == kRequestNewLibrary) NewUserLibrary(this);
    else if (code == kRequestDiscardLoading) DiscardLoadingLibrary(this);
    else if (code == kRequestUploadSpriteData) MeasureExportBounds();
    else if (code == kRequestClearPreview) fyr_ClearParticles(preview_stage, false);
    WriteBack(this, -code);
}

}  // namespace fyr_editor
