#include "platform/MessageBox.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::mutex handlerMutex;
MessageHandler currentHandler;  // guarded by handlerMutex

bool findProgram(const char* name, std::string& path) {
    const char* envPath = std::getenv("PATH");
    std::string all = envPath ? envPath : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Runs a program and waits; returns its exit status, or -1 when it could not run.
int runAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A real dialog on a desktop; -1 when there is none.
int desktopDialog(const Message& m) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) return -1;
    std::string program;
    if (findProgram("zenity", program)) {
        const char* kind = m.kind == MessageKind::Question ? "--question"
                           : m.kind == MessageKind::Error  ? "--error"
                                                           : "--info";
        return runAndWait({program, kind, "--no-markup", "--title", m.title, "--text", m.text});
    }
    if (findProgram("kdialog", program)) {
        const char* kind = m.kind == MessageKind::Question ? "--yesno"
                           : m.kind == MessageKind::Error  ? "--error"
                                                           : "--msgbox";
        return runAndWait({program, "--title", m.title, kind, m.text});
    }
    if (findProgram("xmessage", program)) {
        if (m.kind == MessageKind::Question)
            return runAndWait({program, "-center", "-buttons", "Yes:0,No:1", m.title + "\n\n" + m.text});
        return runAndWait({program, "-center", "-buttons", "OK:0", m.title + "\n\n" + m.text});
    }
    return -1;
}

bool defaultHandler(const Message& m) {
    const int status = desktopDialog(m);
    if (status >= 0) return status == 0;
    std::fprintf(stderr, "Zelka: %s: %s%s\n", m.title.c_str(), m.text.c_str(),
                 m.kind == MessageKind::Question ? " (no)" : "");
    return false;
}

bool deliver(const Message& m) {
    MessageHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        handler = currentHandler;
    }
    return handler ? handler(m) : defaultHandler(m);
}

}  // namespace

MessageHandler setMessageHandler(MessageHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    MessageHandler previous = std::move(currentHandler);
    currentHandler = std::move(handler);
    return previous;
}

void showError(const char* title, const char* text) {
    deliver({MessageKind::Error, title ? title : "", text ? text : ""});
}

void showInformation(const char* title, const char* text) {
    deliver({MessageKind::Information, title ? title : "", text ? text : ""});
}

bool askYesNo(const char* text, const char* title) {
    return deliver({MessageKind::Question, title ? title : "", text ? text : ""});
}

}  // namespace platform
