// Dialog programs run as child processes that nobody waits for.
//
// A message box, a question or a file dialog is a child process (zenity, kdialog, xmessage). The
// plug-in never waits for one: startChild spawns it and returns at once; the child's standard output
// is collected and its exit seen by pollChildren, which the owner's idle side calls again and again,
// and which then runs the child's completion there, on the owner's side, outside any host call's
// wait. A child started without completion (a message box) is reaped by any later poll.
//
// Threads: any thread but the audio thread starts children; an owner's completions run on the thread
// that polls for that owner (the owner's idle side).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

using ChildOwner = const void*;
// exitedWithZero: the program ran and exited with status 0; output: what it wrote to standard output.
using ChildDone = std::function<void(bool exitedWithZero, const std::string& output)>;

// Spawns args[0] (a full path) with args; false (done is not run) when it could not be started.
bool startChild(ChildOwner owner, const std::vector<std::string>& args, ChildDone done);
// Runs the completions of owner's finished children and reaps finished children without a
// completion. Returns how many children of owner are still running.
int pollChildren(ChildOwner owner);
// Forgets owner's children: their completions never run; the children themselves are ended.
void cancelChildren(ChildOwner owner);
// Running children of owner (for tests).
int runningChildren(ChildOwner owner);

// The full path of a program found through PATH, or "" when there is none.
std::string findProgram(const char* name);

}  // namespace platform
