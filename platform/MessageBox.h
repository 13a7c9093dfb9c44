// Message boxes and questions without an owner window. Never waits for the user.
//
// On a desktop (DISPLAY set and a dialog program found) the box is a child process (see
// ChildProcess.h), so no GUI toolkit is ever linked into the plug-in and no caller waits for it:
// a message is shown and forgotten; a question's answer arrives later, when the asking owner's idle
// side polls (pollChildren). Without a desktop the message is one line on stderr and a question
// answers "no" at once. Tests install a handler, which answers at once.
//
// Threads: any thread but the audio thread (refused there); answers run where the owner polls.
#pragma once

#include <functional>
#include <string>

#include "platform/ChildProcess.h"

namespace platform {

enum class MessageKind { Error, Information, Question };

struct Message {
    MessageKind kind;
    std::string title;
    std::string text;
};

// Returns the answer for a question (true = yes); ignored for the other kinds.
using MessageHandler = std::function<bool(const Message&)>;

// Replaces the handler; an empty handler restores the default one. Returns the previous handler.
MessageHandler setMessageHandler(MessageHandler handler);

void showError(const char* title, const char* text);
void showInformation(const char* title, const char* text);
// Asks; answered(yes) runs once the user answered: inside pollChildren(owner), or at once when no
// dialog can be shown (answer no) or a test handler answers.
void askYesNo(ChildOwner owner, const char* text, const char* title, std::function<void(bool yes)> answered);

}  // namespace platform
