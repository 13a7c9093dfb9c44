/*
 * Process-wide marking of the plug-in's own threads, kept in one shared thread-mark table.
 */
#include "platform/OwnThread.h"

#include "platform/ThreadMarks.h"

namespace platform {
namespace {
ThreadMarks_c ownThreads;
}  // namespace

void enterOwnThread() { ownThreads.enter(); }
void leaveOwnThread() { ownThreads.leave(); }
bool onOwnThread() { return ownThreads.contains(); }

}  // namespace platform
