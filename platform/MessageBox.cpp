/*
 * Shows errors, information and yes/no questions without blocking. Each message goes to an
 * installed handler if there is one, else to a dialog child process (zenity, then kdialog, then
 * xmessage), else to standard error. A question's answer comes from its child's exit status and
 * reaches answered inside pollChildren for that owner; errors and information are started with no
 * owner and no completion, so any later poll reaps them. A question that cannot be asked, or is
 * refused on the audio thread, is answered no at once.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/AudioThread.h"
#include "platform/FileDialog.h"

namespace platform {
namespace {

std::mutex handlerMutex;
MessageHandler currentHandler;  // guarded by handlerMutex

// The dialog program's arguments for a message, or none without a desktop or a program.
std::vector<std::string> dialogArguments(const Message& m, std::uint32_t parent) {
    const char* display = std::getenv("DISPLAY");
    // Only DISPLAY is checked here.
    if (display == nullptr || *display == 0) return {};
    std::string program = findProgram("zenity");
    if (!program.empty()) {
        const char* kind = m.kind == MessageKind::Question ? "--question"
                           : m.kind == MessageKind::Error  ? "--error"
                                                           : "--info";
        std::vector<std::string> args = {program, kind, "--no-markup", "--title", m.title, "--text", m.text};
        if (parent != 0) args.push_back("--attach=" + std::to_string(parent));
        return args;
    }
    program = findProgram("kdialog");
    if (!program.empty()) {
        const char* kind = m.kind == MessageKind::Question ? "--yesno"
                           : m.kind == MessageKind::Error  ? "--error"
                                                           : "--msgbox";
        std::vector<std::string> args = {program, "--title", m.title, kind, m.text};
        // Inserted right after the program path, so the attach option precedes the title and kind.
        if (parent != 0) args.insert(args.begin() + 1, {"--attach", std::to_string(parent)});
        return args;
    }
    program = findProgram("xmessage");
    if (!program.empty()) {
        // xmessage exits with the chosen button's number, so Yes gives status 0, which
        // pollChildren reports as exitedWithZero.
        if (m.kind == MessageKind::Question)
            return {program, "-center", "-buttons", "Yes:0,No:1", m.title + "\n\n" + m.text};
        return {program, "-center", "-buttons", "OK:0", m.title + "\n\n" + m.text};
    }
    return {};
}

void toStderr(const Message& m) {
    // A question printed here is marked "(no)", matching the answer it then gets.
    std::fprintf(stderr, "Zelka: %s: %s%s\n", m.title.c_str(), m.text.c_str(),
                 m.kind == MessageKind::Question ? " (no)" : "");
}

MessageHandler currentHandlerCopy() {
    std::lock_guard<std::mutex> guard(handlerMutex);
    return currentHandler;
}

// Shows m (a handler, a dialog child or, failing both, standard error); a question's answer goes to
// answered (no when it cannot be asked). A box without an answer leaves its child to any poll.
void deliver(const Message& m, ChildOwner owner, std::function<void(bool)> answered) {
    const bool question = m.kind == MessageKind::Question;
    if (refuseOnAudioThread(question ? "a question box" : "a message box")) {
        if (answered) answered(false);
        return;
    }
    if (MessageHandler handler = currentHandlerCopy()) {
        // A handler answers synchronously; its return value matters only for a question.
        const bool yes = handler(m);
        if (answered) answered(yes);
        return;
    }
    ChildDone done;
    // The exit status is the answer (zero means yes); the child's output is ignored.
    if (answered) done = [answered](bool yes, const std::string&) { answered(yes); };
    const std::vector<std::string> args = dialogArguments(m, owner != nullptr ? dialogParentWindow(owner) : 0);
    // Once the child is started, its completion owns the answer; if it cannot start, done is
    // dropped unrun and the message falls back to standard error.
    if (!args.empty() && startChild(owner, args, std::move(done))) return;
    toStderr(m);
    if (answered) answered(false);
}

}  // namespace

MessageHandler setMessageHandler(MessageHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    MessageHandler previous = std::move(currentHandler);
    currentHandler = std::move(handler);
    return previous;
}

void showError(const char* title, const char* text) {
    // A null title or text becomes an empty string.
    deliver({MessageKind::Error, title ? title : "", text ? text : ""}, nullptr, nullptr);
}

void showInformation(const char* title, const char* text) {
    deliver({MessageKind::Information, title ? title : "", text ? text : ""}, nullptr, nullptr);
}

void askYesNo(ChildOwner owner, const char* text, const char* title, std::function<void(bool)> answered) {
    deliver({MessageKind::Question, title ? title : "", text ? text : ""}, owner, std::move(answered));
}

}  // namespace platform
