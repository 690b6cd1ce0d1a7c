/*
 * Shows text, question, message, login and file dialogs through Zenity children, either queued or
 * modal. A queued request becomes a record in `g_query`, whose front alone owns the shared child.
 * Its per-frame poll notices the end of the child, `Answer` stores the outcome in the record's
 * result buffer and marks it complete, and the result callback turns that into a map, takes the
 * record off the queue and opens the next one. The modal functions first finish a queued dialog
 * that is still on screen, then block on a child of their own and return the answer directly.
 */
#include "system/input/input_query.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/ds/text/async_maps.h"
#include "foundation/text/console.h"
#include "objects/events/event_types.h"
#include "platform/dialogs/message_box.h"
#include "platform/dialogs/zenity_dialog.h"
#include "system/system_hooks.h"
#include "system/window/main_window.h"

namespace {

// The dialog queue (oldest first: only the front is ever on screen) and the child showing it.
struct InputQueryRecord {
    // Nothing here deletes the records. Each one leaves the queue when it is delivered or
    // destroyed, or when the queue is reset.
    std::vector<DIALOG_REQ_CONTEXT*> queue;
    // One child is enough, because a record is opened only while it is at the front and stays
    // there until its result is delivered.
    ZenityChild child;
};

InputQueryRecord g_query;

void PrepareForDialog() {
    if (DialogPreparation prepare = SystemHooks_Get().prepareForDialog) prepare();
}

std::string CutText(const char* text) {
    std::string cut = text != nullptr ? text : "";
    if (cut.size() <= kDialogTextLimit) return cut;
    // The text is longer than the limit here, so `cut[end]` is a real byte. If a two-byte
    // character starts at limit - 1, the byte at the limit is a continuation byte, so `end` steps
    // back once and the whole character is dropped.
    size_t end = kDialogTextLimit;
    // Never half a character: back to the start of the one the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    return cut;
}

void ReportMissing(ZenityOutcome outcome) { OutputConsole->Output("%s", Zenity_MissingText(outcome)); }

DIALOG_REQ_CONTEXT* FindQueued(int32_t id) {
    for (DIALOG_REQ_CONTEXT* record : g_query.queue)
        if (record->id == id) return record;
    return nullptr;
}

// Replaces the record's buffer with a copy of the text, null counting as empty. `bufferSize`
// includes the closing zero, so "OK" gives 3 and the buffer is never empty.
void SetResult(HTTP_REQ_CONTEXT* record, const char* text) {
    const size_t length = std::strlen(text != nullptr ? text : "");
    delete[] record->resultBuffer;
    record->resultBuffer = new uint8_t[length + 1];
    std::memcpy(record->resultBuffer, text != nullptr ? text : "", length + 1);
    record->bufferSize = static_cast<int32_t>(length + 1);
}

// The answer of the child that showed the record, or its Cancel when none could show it.
void Answer(DIALOG_REQ_CONTEXT* record, const ZenityChild& child) {
    // Set first so that neither the poll nor `SettleOnScreen` handles the same child a second
    // time.
    record->answered = true;
    const ZenityOutcome outcome = child.outcome;
    const bool shown = outcome == ZenityOutcome::Confirmed || outcome == ZenityOutcome::Declined;
    if (!shown) ReportMissing(outcome);
    const bool confirmed = outcome == ZenityOutcome::Confirmed;
    switch (record->kind) {
    // The completing call copies the text, so the temporary string only has to last until that
    // call returns.
    case DIALOG_INPUT:
        InputQuery_Complete(record->id, confirmed ? 1 : 0, confirmed ? Zenity_AnswerText(child).c_str() : "");
        break;
    case DIALOG_QUESTION: InputQuery_Complete(record->id, confirmed ? 1 : 0, confirmed ? "1" : ""); break;
    // A message has no Cancel: closing it is its OK.
    case DIALOG_MESSAGE: InputQuery_Complete(record->id, shown ? 1 : 0, shown ? "OK" : ""); break;
    case DIALOG_LOGIN: {
        if (!confirmed) {
            InputQuery_CompleteLogin(record->id, 0, "");
            break;
        }
        std::string userName;
        std::string password;
        Zenity_LoginAnswer(child, &userName, &password);
        // The name's length travels with the joined text, so a '#' inside the name does no harm:
        // "a#b" and "pw" become "a#b#pw" with length 3, and the split falls at index 3.
        const std::string joined = userName + '#' + password;
        InputQuery_CompleteLogin(record->id, static_cast<int32_t>(userName.size()), joined.c_str());
        break;
    }
    }
}

// The request pump's per-frame work of a queued dialog: the child on screen is read without
// waiting, and its end completes the request, which the same pump then delivers.
void PollOnScreen(HTTP_REQ_CONTEXT* base) {
    auto* record = static_cast<DIALOG_REQ_CONTEXT*>(base);
    // The shared child belongs to the front record, so any other record must not read it.
    if (record->answered || g_query.queue.empty() || g_query.queue.front() != record) return;
    // A dialog opened while another's result was being delivered lets one poll go by and reads its
    // child from the next one on.
    if (record->skipPoll) {
        record->skipPoll = false;
        return;
    }
    if (Zenity_Poll(&g_query.child)) Answer(record, g_query.child);
}

std::vector<std::string> ArgumentsOf(const DIALOG_REQ_CONTEXT& record) {
    switch (record.kind) {
    case DIALOG_INPUT:
        return Zenity_EntryArguments(record.first.c_str(), record.second.c_str(), record.defaultText.c_str());
    case DIALOG_QUESTION: return Zenity_QuestionArguments(record.first.c_str(), record.second.c_str());
    case DIALOG_MESSAGE: return Zenity_MessageArguments(record.first.c_str(), record.second.c_str());
    case DIALOG_LOGIN: break;
    }
    return Zenity_LoginArguments("Login");
}

void Open(DIALOG_REQ_CONTEXT* record, bool fromPump) {
    record->opened = true;
    record->skipPoll = fromPump;
    record->perFrame = PollOnScreen;
    // When no child could be started the record is answered at once. It still stays in the queue
    // until its result callback runs, so the script gets its event either way.
    if (!Zenity_Start(ArgumentsOf(*record), &g_query.child)) Answer(record, g_query.child);
}

void ShowNext(bool fromPump) {
    // The front may already be open, or answered and awaiting delivery. Returning then makes
    // repeated calls harmless.
    if (g_query.queue.empty() || g_query.queue.front()->opened) return;
    Open(g_query.queue.front(), fromPump);
}

// A queued dialog on screen is answered before a modal one opens.
void SettleOnScreen() {
    if (g_query.queue.empty()) return;
    DIALOG_REQ_CONTEXT* front = g_query.queue.front();
    if (!front->opened || front->answered) return;
    // Blocks until the user closes the queued dialog. Its answer is only stored here; the event
    // still comes later, through the result callback.
    Zenity_Wait(&g_query.child);
    Answer(front, g_query.child);
}

// Reads up to the first zero within the received bytes. A completed "OK" has 3 bytes received,
// closing zero included, and gives the two letters.
std::string ReceivedText(const HTTP_REQ_CONTEXT* record) {
    const char* bytes = reinterpret_cast<const char*>(record->resultBuffer);
    if (bytes == nullptr || record->bufferSize <= 0) return {};
    const size_t count = static_cast<size_t>(std::clamp(record->bytesReceived, 0, record->bufferSize));
    return std::string(bytes, strnlen(bytes, count));
}

// The text after the user name and its separator.
std::string PasswordText(const HTTP_REQ_CONTEXT* record) {
    const char* bytes = reinterpret_cast<const char*>(record->resultBuffer);
    const int32_t start = std::max(record->bytesReceived, 0) + 1;
    if (bytes == nullptr || start >= record->bufferSize) return {};
    return std::string(bytes + start, strnlen(bytes + start, static_cast<size_t>(record->bufferSize - start)));
}

// Leaves the queue and opens the next dialog, so that it is on screen before this event runs.
int32_t Delivered(DIALOG_REQ_CONTEXT* record) {
    // After this the record's destructor no longer finds itself in the queue, and so leaves the
    // child of the next dialog alone.
    g_query.queue.erase(std::remove(g_query.queue.begin(), g_query.queue.end(), record), g_query.queue.end());
    ShowNext(true);
    return ASYNC_DIALOG;
}

// Fills the text place of a numeric map entry; text entries pass 0.0 as their number instead.
constexpr const char* kNoText = nullptr;

int32_t InputResult(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* mapOut) {
    // "value" is the leading number of the text: "12abc" gives 12, while "abc" or a cancelled
    // dialog gives 0.
    const std::string text = ReceivedText(base);
    *mapOut = CreateDsMap(4, "id", static_cast<double>(base->id), kNoText, "result", 0.0, text.c_str(),  //
                          "value", std::atof(text.c_str()), kNoText, "status", static_cast<double>(base->httpStatus),
                          kNoText);
    return Delivered(static_cast<DIALOG_REQ_CONTEXT*>(base));
}

int32_t QuestionResult(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* mapOut) {
    const std::string text = ReceivedText(base);
    // The answer is taken from the status, not from the text: Yes gives "1", 1 and 1, anything
    // else an empty text and two zeros.
    const double yes = base->httpStatus != 0 ? 1.0 : 0.0;
    *mapOut = CreateDsMap(4, "id", static_cast<double>(base->id), kNoText, "result", 0.0, text.c_str(), "value", yes,
                          kNoText, "status", static_cast<double>(base->httpStatus), kNoText);
    return Delivered(static_cast<DIALOG_REQ_CONTEXT*>(base));
}

int32_t MessageResult(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* mapOut) {
    *mapOut = CreateDsMap(2, "id", static_cast<double>(base->id), kNoText, "status",
                          static_cast<double>(base->httpStatus), kNoText);
    return Delivered(static_cast<DIALOG_REQ_CONTEXT*>(base));
}

int32_t LoginResult(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* mapOut) {
    const std::string userName = ReceivedText(base);
    const std::string password = PasswordText(base);
    *mapOut = CreateDsMap(4, "id", static_cast<double>(base->id), kNoText, "username", 0.0, userName.c_str(),
                          "password", 0.0, password.c_str(), "status", static_cast<double>(base->httpStatus), kNoText);
    return Delivered(static_cast<DIALOG_REQ_CONTEXT*>(base));
}

AsyncProcessCallback ResultOf(DialogKind kind) {
    switch (kind) {
    case DIALOG_INPUT: return InputResult;
    case DIALOG_QUESTION: return QuestionResult;
    case DIALOG_MESSAGE: return MessageResult;
    case DIALOG_LOGIN: break;
    }
    return LoginResult;
}

int32_t Queue(DialogKind kind, const char* first, const char* second, const char* defaultText) {
    PrepareForDialog();
    auto* record = new DIALOG_REQ_CONTEXT(kind, first, second, defaultText);
    // Must come before `ShowNext`: if the dialog cannot start, it is completed at once, and
    // completion looks the record up in the queue by id.
    g_query.queue.push_back(record);
    // With others ahead of it the record just waits; delivering the one before it opens it.
    if (g_query.queue.size() == 1) ShowNext(false);
    return record->id;
}

} // namespace

// The base is built before the members, so the callback is picked from the parameter and not from
// `kind`, which is not set yet.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind dialogKind, const char* firstText, const char* secondText,
                                       const char* defaultAnswer)
    : HTTP_REQ_CONTEXT(nullptr, 0, ResultOf(dialogKind), nullptr, nullptr, false), first(CutText(firstText)),
      second(CutText(secondText)), defaultText(CutText(defaultAnswer)), kind(dialogKind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    auto& queue = g_query.queue;
    const auto at = std::find(queue.begin(), queue.end(), this);
    if (at == queue.end()) return;
    // Only an open, unanswered front has a running dialog, which would otherwise stay on screen
    // with no record to receive its answer. The next record is not opened here; that takes a call
    // to `ShowNext`.
    if (at == queue.begin() && opened && !answered) Zenity_End(&g_query.child);
    queue.erase(at);
}

int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText) {
    return Queue(DIALOG_INPUT, caption, prompt, defaultText);
}

int32_t InputQuery_QueueQuestion(const char* caption, const char* prompt) {
    return Queue(DIALOG_QUESTION, caption, prompt, nullptr);
}

int32_t InputQuery_QueueMessage(const char* caption, const char* message) {
    return Queue(DIALOG_MESSAGE, caption, message, nullptr);
}

int32_t InputQuery_QueueLogin(const char* userName, const char* password) {
    return Queue(DIALOG_LOGIN, userName, password, nullptr);
}

void InputQuery_ShowNext() { ShowNext(false); }

void InputQuery_Complete(int32_t id, int32_t status, const char* text) {
    MutexGuard http(HttpMutex_Get());
    DIALOG_REQ_CONTEXT* record = FindQueued(id);
    // An id that is no longer queued is ignored, for example after a reset.
    if (record == nullptr) return;
    record->answered = true;
    SetResult(record, text);
    record->httpStatus = status;
    record->bytesReceived = record->bufferSize;
    // Set last, once text, size and status are in place, all under the request mutex.
    record->status = ASYNC_STATUS_COMPLETE;
}

void InputQuery_CompleteLogin(int32_t id, int32_t userLength, const char* joined) {
    MutexGuard http(HttpMutex_Get());
    DIALOG_REQ_CONTEXT* record = FindQueued(id);
    if (record == nullptr) return;
    record->answered = true;
    SetResult(record, joined);
    // The highest index allowed is that of the closing zero, which keeps the write below inside
    // the buffer.
    const int32_t length = std::clamp(userLength, 0, record->bufferSize - 1);
    record->bytesReceived = length;
    if (length > 0) {
        // Overwrites the separator so that the name ends there. The status becomes the name's
        // length plus one, 4 for "bob".
        record->resultBuffer[length] = 0;
        record->httpStatus = length + 1;
    } else {
        record->httpStatus = 0;
    }
    record->status = ASYNC_STATUS_COMPLETE;
}

// Writes `*text` and returns true only when the user confirms; otherwise `*text` keeps its old
// value.
bool InputQuery_RunModal(const char* caption, const char* prompt, const char* defaultText, std::string* text) {
    ModalDialogScope modal;
    PrepareForDialog();
    SettleOnScreen();
    ZenityChild child;
    const std::string cut = CutText(defaultText);
    // A child that failed to start is not waited for; its outcome then says what to report, while
    // a plain Cancel stays silent.
    if (Zenity_Start(Zenity_EntryArguments(caption, prompt, cut.c_str()), &child)) Zenity_Wait(&child);
    if (child.outcome == ZenityOutcome::Confirmed) {
        *text = Zenity_AnswerText(child);
        return true;
    }
    if (child.outcome != ZenityOutcome::Declined) ReportMissing(child.outcome);
    return false;
}

bool InputQuery_RunModalQuestion(const char* caption, const char* prompt) {
    ModalDialogScope modal;
    PrepareForDialog();
    SettleOnScreen();
    if (Window_Exists()) {
        const int answer = Dialogs_TryQuestionBox(caption, prompt);
        // 1 is Yes and any other non-negative answer No. A negative one means the box gave no
        // answer, and Zenity is asked instead.
        if (answer >= 0) return answer == 1;
    }
    ZenityChild child;
    if (Zenity_Start(Zenity_QuestionArguments(caption, prompt), &child)) Zenity_Wait(&child);
    if (child.outcome != ZenityOutcome::Confirmed && child.outcome != ZenityOutcome::Declined)
        ReportMissing(child.outcome);
    return child.outcome == ZenityOutcome::Confirmed;
}

void InputQuery_RunModalMessage(const char* caption, const char* message) {
    ModalDialogScope modal;
    PrepareForDialog();
    SettleOnScreen();
    if (Window_Exists() && Dialogs_TryMessageBox(caption, message)) return;
    ZenityChild child;
    if (Zenity_Start(Zenity_MessageArguments(caption, message), &child)) Zenity_Wait(&child);
    if (child.outcome != ZenityOutcome::Confirmed && child.outcome != ZenityOutcome::Declined)
        ReportMissing(child.outcome);
}

bool InputQuery_RunFileDialog(bool save, const char* filter, const char* fileName, const char* folder,
                              const char* title, std::string* path) {
    ModalDialogScope modal;
    PrepareForDialog();
    SettleOnScreen();
    ZenityChild child;
    if (Zenity_Start(Zenity_FileArguments(save, filter, fileName, folder, title), &child)) Zenity_Wait(&child);
    if (child.outcome != ZenityOutcome::Confirmed) {
        if (child.outcome != ZenityOutcome::Declined) ReportMissing(child.outcome);
        return false;
    }
    std::string chosen = Zenity_AnswerText(child);
    // A confirmed dialog without a file name counts as cancelled, and `*path` is left as it was.
    // Only a save gets the filter's default extension.
    if (chosen.empty()) return false;
    *path = save ? Zenity_WithDefaultExtension(chosen, Zenity_DefaultExtension(filter)) : chosen;
    return true;
}

int32_t InputQuery_QueuedCount() { return static_cast<int32_t>(g_query.queue.size()); }

// Gives -1 when the queue is empty, and also when the front is not open yet or is already answered
// and awaiting delivery.
int32_t InputQuery_OnScreenId() {
    if (g_query.queue.empty()) return -1;
    const DIALOG_REQ_CONTEXT* front = g_query.queue.front();
    return front->opened && !front->answered ? front->id : -1;
}

void InputQuery_Reset() {
    // The child has to be ended before its record is overwritten below. The queued records are not
    // deleted, only forgotten, so their destructors later find nothing to remove.
    Zenity_End(&g_query.child);
    g_query.queue.clear();
    g_query.child = ZenityChild{};
}
