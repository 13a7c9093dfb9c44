// Message boxes without an owner window. UI thread.
//
// On a desktop (DISPLAY set and a dialog program found) a real dialog is shown by a child
// process, so no GUI toolkit is ever linked into the plug-in; otherwise the message is one
// line on stderr (a question then answers "no"). Tests install a handler to capture them.
#pragma once

#include <functional>
#include <string>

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
bool askYesNo(const char* text, const char* title);

}  // namespace platform
