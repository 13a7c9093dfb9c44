/*
 * Opens a plug-in's editor in X windows made through XCB and drives it as a chosen host does,
 * following the HostBehaviour_c flags. They select the window layout, when the editor rectangle is
 * read, how the child window gets mapped, the idle timing and the close order. Either the calling
 * thread is the GUI thread and turns the loop itself inside run and runUntil, or open starts a GUI
 * thread that opens the editor, turns the loop until stop_ and then closes it. Key actions from
 * the UI thread go through a mutex-guarded queue plus an eventfd that wakes the GUI poll; each
 * turn handles X events, runs queued actions, then idles if due.
 */
#include "tools/host/EditorWindow.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tools/host/XcbCalls.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCheckMs = 5;   // how often runUntil looks at its condition
constexpr int kTurnMs = 100;  // longest sleep of the GUI loop (actions and stop requests wake it at once)
// The host's top-level window takes keys (its shortcuts: the space bar starts the transport).
constexpr std::uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

}  // namespace

EditorWindow_c::EditorWindow_c(LoadedPlugin_c& plugin, const HostBehaviour_c& behaviour, std::string title)
    : plugin_(plugin), behaviour_(behaviour), title_(std::move(title)) {
    // The answer only changes an existing entry, so a plug-in asking from another thread reads a whole int.
    plugin_.host().config().setCanDo("sizeWindow", behaviour_.canDoSizeWindow ? 1 : 0);
    // Nonblocking; if it cannot be made, wakeFd_ stays negative and turn polls the X connection
    // alone, so queued actions wait for the poll to time out.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

EditorWindow_c::~EditorWindow_c() {
    close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Adds 1 to the eventfd counter so a poll in turn returns at once; a failed write is ignored,
// since one pending wake is enough.
void EditorWindow_c::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
}

// Stores the message in error_ and returns false, so callers can return it directly.
bool EditorWindow_c::fail(const std::string& message) {
    error_ = message;
    return false;
}

std::thread::id EditorWindow_c::guiThread() const { return guiId_; }

// ---- UI thread ---------------------------------------------------------------------------------

bool EditorWindow_c::open() {
    if (open_.load() || gui_.joinable()) return fail("the editor is already open");
    if (!plugin_.loaded()) return fail("no plug-in is loaded");
    error_.clear();
    userClosed_ = false;
    idles_ = 0;
    // Without its own GUI thread the caller becomes the GUI thread and opens directly; the loop
    // then turns only inside run and runUntil.
    if (!behaviour_.ownGuiThread) {
        guiId_ = std::this_thread::get_id();
        return openOnGui();
    }
    stop_ = false;
    openResult_ = 0;
    gui_ = std::thread([this] { guiThreadMain(); });
    // Waits for the GUI thread's report: 1 opened, -1 failed, 0 still opening.
    const Clock::time_point deadline = Clock::now() + kOpenTimeout;
    while (openResult_.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int result = openResult_.load();
    if (result == 1) return true;
    stop_ = true;
    // On timeout the GUI thread is still inside effEditOpen and is not joined; with stop_ set it
    // closes the editor and ends as soon as effEditOpen returns, and close joins it.
    if (result == 0) return fail("the editor did not open within 5 s (effEditOpen still running)");
    // A failed open has already ended the GUI thread, so this join returns promptly.
    gui_.join();
    return false;
}

void EditorWindow_c::close() {
    if (behaviour_.ownGuiThread) {
        stop_ = true;
        wake();
        if (gui_.joinable()) gui_.join();
        return;
    }
    closeOnGui();
}

void EditorWindow_c::run(std::chrono::milliseconds time) {
    pass([] { return false; }, time, kTurnMs);
}

bool EditorWindow_c::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return pass(condition, timeout, kCheckMs);
}

// Shared loop of run and runUntil: it tests the condition, then waits for at most checkMs or the
// time left. When this thread is the GUI thread and the editor is open, the wait happens inside
// turn so events, actions and idles keep flowing; otherwise it just sleeps. E.g. 12 ms left with
// checkMs 5: waits of 5, 5, then 2.
bool EditorWindow_c::pass(const std::function<bool()>& condition, std::chrono::milliseconds timeout, int checkMs) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        const int wait = std::clamp(left, 1, checkMs);
        if (behaviour_.ownGuiThread || !open_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else {
            turn(wait);
        }
    }
}

void EditorWindow_c::editKeyDown(int character, int virtualKey, int modifiers) {
    std::lock_guard<std::mutex> lock(actionsLock_);
    actions_.push_back({Action::KeyDown, character, virtualKey, modifiers});
    wake();
}

void EditorWindow_c::editKeyUp(int character, int virtualKey, int modifiers) {
    std::lock_guard<std::mutex> lock(actionsLock_);
    actions_.push_back({Action::KeyUp, character, virtualKey, modifiers});
    wake();
}

void EditorWindow_c::forwardKey(std::uint8_t keycode, std::uint16_t state) {
    std::lock_guard<std::mutex> lock(actionsLock_);
    actions_.push_back({Action::ForwardKey, keycode, state, 0});
    wake();
}

// Passes a key that reached the host's top-level on to the plug-in as the forwarding mode says,
// and returns whether it did; EditKeyDown queues a down and an up at once.
bool EditorWindow_c::passKey(std::uint8_t keycode, int character) {
    switch (behaviour_.keys) {
        case KeyForwarding::HostKeeps:
            return false;
        case KeyForwarding::Synthetic:
            forwardKey(keycode);
            return true;
        case KeyForwarding::EditKeyDown:
            editKeyDown(character);
            editKeyUp(character);
            return true;
    }
    return false;
}

// ---- GUI thread --------------------------------------------------------------------------------

void EditorWindow_c::guiThreadMain() {
    guiId_ = std::this_thread::get_id();
    VstHost_c::markHostThread();
    // openResult_ is set only after the whole open sequence, and open polls it, so open sees its
    // final outcome.
    const bool opened = openOnGui();
    openResult_ = opened ? 1 : -1;
    if (!opened) return;
    while (!stop_.load()) turn(kTurnMs);
    closeOnGui();
}

std::uint32_t EditorWindow_c::createWindow(std::uint32_t parent, int width, int height, std::uint32_t eventMask) {
    const std::uint32_t window = xcb_generate_id(connection_);
    // As XCreateSimpleWindow: black border and background, the parent's depth and visual.
    const std::uint32_t values[] = {0, 0, eventMask};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    return window;
}

void EditorWindow_c::nameTopLevel(std::uint32_t window) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title_.size()), title_.data());
    // Announces WM_DELETE_WINDOW, so a window-manager close arrives as a client message that
    // handleEvents turns into userClosed_.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atomProtocols_, XCB_ATOM_ATOM, 32, 1,
                        &atomDeleteWindow_);
}

void EditorWindow_c::roundTrip() { XcbCalls_c::roundTrip(connection_); }

void EditorWindow_c::readRect() {
    vst::ERect rect{};
    if (!plugin_.editGetRect(rect)) return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;  // some plug-ins answer a zero rectangle before open
    // Only a usable rectangle replaces the current size; otherwise the fallback or an earlier
    // reading stays.
    width_ = width;
    height_ = height;
    gotRect_ = true;
}

bool EditorWindow_c::openOnGui() {
    const vst::AEffect* effect = plugin_.effect();
    if (effect == nullptr || (effect->flags & vst::effFlagsHasEditor) == 0) return fail("the plug-in has no editor");
    int screenNumber = 0;
    // A null display name makes xcb use DISPLAY; a connection in error must still be disconnected
    // to free it.
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        const char* display = std::getenv("DISPLAY");
        return fail(std::string("cannot connect to the X server (DISPLAY=") + (display != nullptr ? display : "") + ")");
    }
    XcbCalls_c::rootOf(connection_, screenNumber, root_, rootVisual_);
    atomProtocols_ = XcbCalls_c::internAtom(connection_, "WM_PROTOCOLS");
    atomDeleteWindow_ = XcbCalls_c::internAtom(connection_, "WM_DELETE_WINDOW");
    atomXembedInfo_ = XcbCalls_c::internAtom(connection_, "_XEMBED_INFO");
    // State from a previous open is reset, and the size starts at the fallback until a rectangle
    // is read.
    closing_ = false;
    parentDestroyed_ = false;
    childShown_ = false;
    gotRect_ = false;
    width_ = kFallbackWidth;
    height_ = kFallbackHeight;

    if (behaviour_.rectBeforeOpen) readRect();
    // SUBSTRUCTURE_NOTIFY on the parent delivers the CREATE_NOTIFY that handleEvents maps when
    // mapChildOnCreate is set.
    const std::uint32_t parentMask =
        std::uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY} | (behaviour_.mapChildOnCreate ? std::uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY} : 0u);
    std::uint32_t parent = 0;
    std::uint32_t top = 0;
    if (behaviour_.parentOnRoot) {
        // XCreateSimpleWindow(root, 0, 0, 1, 1): sized once the rectangle is known.
        parent = createWindow(root_, 1, 1, parentMask | (behaviour_.reparentAfterOpen ? 0u : kKeyEvents));
        // Without reparenting, this root-level window is itself the top-level, so it takes the
        // keys and the title.
        if (!behaviour_.reparentAfterOpen) {
            top = parent;
            nameTopLevel(top);
        }
    } else {
        // Otherwise a named top-level holds a mapped parent of the same size.
        top = createWindow(root_, width_, height_, XCB_EVENT_MASK_STRUCTURE_NOTIFY | kKeyEvents);
        nameTopLevel(top);
        parent = createWindow(top, width_, height_, parentMask);
        xcb_map_window(connection_, parent);
        xcb_map_window(connection_, top);
    }
    parent_ = parent;
    topLevel_ = top;
    // The parent must exist in the server before the plug-in builds its window in it.
    xcb_flush(connection_);
    roundTrip();

    // An Xlib display is opened only when the behaviour passes one to effEditOpen, where its value
    // is the opt argument.
    if (behaviour_.passDisplay && !display_.open()) {
        closeOnGui();
        return fail("cannot open an Xlib connection to the X server");
    }
    // Registered before effEditOpen, so a sizeWindow call made during open already resizes these
    // windows.
    plugin_.host().setSizeWindowListener(this);
    if (behaviour_.idleBeforeOpen) {
        plugin_.editIdle();
        ++idles_;
    }
    // Set before effEditOpen, so the failure path below still sends effEditClose through
    // closeOnGui.
    open_ = true;
    const vst::intptr opened =
        plugin_.editOpen(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), behaviour_.passDisplay ? display_.value() : 0);
    // Fails only when the call returned 0 and no child window appeared; a 0 together with a window
    // is accepted.
    if (opened == 0 && firstChild(parent) == 0) {
        closeOnGui();
        return fail("the plug-in declined to open its editor (effEditOpen returned 0 and made no window)");
    }

    if (behaviour_.rectAfterOpen) {
        // Ardour waits before asking: "some plugins need a slight delay after opening the editor".
        if (behaviour_.rectDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.rectDelayMs));
        readRect();
    }
    // With reparentAfterOpen the top-level is made only now, sized from the rectangle, and the
    // parent moves into it.
    if (behaviour_.reparentAfterOpen) {
        top = createWindow(root_, width_, height_, XCB_EVENT_MASK_STRUCTURE_NOTIFY | kKeyEvents);
        nameTopLevel(top);
        topLevel_ = top;
        xcb_reparent_window(connection_, parent, top, 0, 0);
    }
    resizeWindows(width_, height_);
    // A parent on the root is mapped only after sizing, so it first appears at the editor's size.
    if (behaviour_.parentOnRoot) xcb_map_window(connection_, parent);
    if (top != parent) xcb_map_window(connection_, top);
    xcb_flush(connection_);
    if (behaviour_.mapChildFromQuery) mapChildFromQuery();
    // The first idle is scheduled only once the editor is open.
    scheduleNextIdle();
    return true;
}

void EditorWindow_c::closeOnGui() {
    // Without a connection nothing is open, so a second close does nothing.
    if (connection_ == nullptr) return;
    // closing_ stops handleEvents from mapping new children or taking the top-level's destruction
    // as a user close.
    closing_ = true;
    const std::uint32_t parent = parent_.load();
    const std::uint32_t top = topLevel_.load();
    if (open_.load()) {
        if (behaviour_.destroyParentBeforeClose && parent != 0) {
            // Bitwig: the parent goes first; the plug-in's window goes with it, and only then comes effEditClose.
            xcb_destroy_window(connection_, parent);
            xcb_flush(connection_);
            roundTrip();
            parentDestroyed_ = true;
        }
        plugin_.editClose();
        open_ = false;
    }
    plugin_.host().setSizeWindowListener(nullptr);
    // Events that arrived during effEditClose are taken before the windows are destroyed.
    handleEvents();
    // The top-level takes the parent with it; a parent not yet moved into one goes on its own.
    if (top != 0 && !(parentDestroyed_ && top == parent)) {
        xcb_destroy_window(connection_, top);
    } else if (top == 0 && parent != 0 && !parentDestroyed_) {
        xcb_destroy_window(connection_, parent);
    }
    xcb_flush(connection_);
    // The round trip makes the server finish the destroys before the last events are read and the
    // connection closes.
    roundTrip();
    handleEvents();
    display_.close();
    xcb_disconnect(connection_);
    connection_ = nullptr;
    // A null connection makes later sizeWindow calls return false, and the zero ids mark that no
    // windows exist.
    parent_ = 0;
    topLevel_ = 0;
}

// One pass of the GUI loop: events, queued actions, a due idle, then a poll on the X socket and
// the eventfd. The poll lasts at most maxWaitMs, shortened to the next idle when idling is on;
// e.g. an idle due in 30 ms with maxWaitMs 100 waits 30. A wake only empties the eventfd counter,
// and the next turn does the work.
void EditorWindow_c::turn(int maxWaitMs) {
    handleEvents();
    runActions();
    idleIfDue();
    if (connection_ == nullptr) return;
    int wait = maxWaitMs;
    if (behaviour_.idles() && open_.load()) {
        const auto untilIdle = std::chrono::duration_cast<std::chrono::milliseconds>(nextIdle_ - Clock::now()).count();
        wait = static_cast<int>(std::clamp<long long>(untilIdle, 0, maxWaitMs));
    }
    // An idle already due skips the wait, so the next turn runs it at once.
    if (wait <= 0) return;
    pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(descriptors, wakeFd_ >= 0 ? 2 : 1, wait) > 0 && (descriptors[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof(count));
    }
}

void EditorWindow_c::handleEvents() {
    if (connection_ == nullptr) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit of response_type marks events sent by another client; masking it keeps their
        // type. Type 0 is an X error.
        switch (event->response_type & 0x7f) {
            case 0:
                ++xErrors_;
                break;
            case XCB_CREATE_NOTIFY: {
                // REAPER maps whatever window appears in its bridge window.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                // Not while closing: the window may be gone by now, and mapping it would be a BadWindow.
                if (behaviour_.mapChildOnCreate && !closing_ && created->parent == parent_.load()) {
                    xcb_map_window(connection_, created->window);
                    xcb_flush(connection_);
                    childShown_ = true;
                }
                break;
            }
            case XCB_KEY_PRESS:
                // Counts only presses delivered to the host's top-level, not those sent to the
                // editor's windows.
                if (reinterpret_cast<xcb_key_press_event_t*>(event)->event == topLevel_.load()) ++hostKeyPresses_;
                break;
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == atomProtocols_ && message->data.data32[0] == atomDeleteWindow_) userClosed_ = true;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                // A top-level destroyed by anything but closeOnGui counts as a user close.
                if (!closing_ && destroyed->window == topLevel_.load()) userClosed_ = true;
                break;
            }
            default:
                break;
        }
        // Each event from xcb_poll_for_event is heap-allocated and must be freed here.
        std::free(event);
    }
    display_.drain();
    // A broken connection is treated as the window being closed.
    if (xcb_connection_has_error(connection_) != 0) userClosed_ = true;
}

// Takes the whole queue under the lock and runs it outside, so the UI thread can queue while the
// plug-in handles keys; actions queued while the editor is closed are dropped.
void EditorWindow_c::runActions() {
    std::vector<Action> pending;
    {
        std::lock_guard<std::mutex> lock(actionsLock_);
        pending.swap(actions_);
    }
    if (!open_.load()) return;
    for (const Action& action : pending) {
        switch (action.kind) {
            case Action::KeyDown:
                plugin_.dispatch(vst::effEditKeyDown, action.a, action.b, nullptr, static_cast<float>(action.c));
                break;
            case Action::KeyUp:
                plugin_.dispatch(vst::effEditKeyUp, action.a, action.b, nullptr, static_cast<float>(action.c));
                break;
            // Sends a synthetic press and release to the plug-in's first child window; with no
            // child the key is dropped.
            case Action::ForwardKey: {
                const std::uint32_t child = firstChild(parent_.load());
                if (child == 0) break;
                XcbCalls_c::sendKey(connection_, root_, child, static_cast<std::uint8_t>(action.a), static_cast<std::uint16_t>(action.b), true);
                XcbCalls_c::sendKey(connection_, root_, child, static_cast<std::uint8_t>(action.a), static_cast<std::uint16_t>(action.b), false);
                xcb_flush(connection_);
                break;
            }
        }
    }
}

void EditorWindow_c::scheduleNextIdle() {
    if (!behaviour_.idles()) return;
    // Picks an interval in [idleMinMs, idleMaxMs] from a linear congruential step; e.g. 10 and 30
    // give a span of 20 and an interval of 10 plus the upper bits mod 21. A maximum below the
    // minimum gives span 0, so every interval is the minimum.
    const int span = std::max(0, behaviour_.idleMaxMs - behaviour_.idleMinMs);
    random_ = random_ * 1103515245u + 12345u;
    const int interval = behaviour_.idleMinMs + (span > 0 ? static_cast<int>((random_ >> 16) % (span + 1)) : 0);
    nextIdle_ = Clock::now() + std::chrono::milliseconds(interval);
}

void EditorWindow_c::idleIfDue() {
    if (!behaviour_.idles() || !open_.load() || Clock::now() < nextIdle_) return;
    plugin_.editIdle();
    if (behaviour_.sendEffIdle) plugin_.idle();
    ++idles_;
    if (behaviour_.mapChildFromQuery) mapChildFromQuery();
    scheduleNextIdle();
}

void EditorWindow_c::mapChildFromQuery() {
    if (childShown_ || connection_ == nullptr) return;
    const std::uint32_t child = firstChild(parent_.load());
    if (child == 0) return;
    if (behaviour_.requireXembedMapped) {
        // A JUCE host shows a client whose _XEMBED_INFO lacks the mapped flag only once the flag is set;
        // a client without the property is shown anyway.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, child, atomXembedInfo_, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        bool show = true;
        if (reply != nullptr) {
            // Two 32-bit words are requested, version then flags, and bit 0 of the flags is the
            // mapped flag; a shorter or differently formatted property leaves show true.
            if (reply->format == 32 && xcb_get_property_value_length(reply) >= 8) {
                const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                show = (words[1] & 1u) != 0;
            }
            std::free(reply);
        }
        // childShown_ stays false, so the child is checked again at the next idle.
        if (!show) return;
    }
    xcb_map_window(connection_, child);
    xcb_flush(connection_);
    childShown_ = true;
}

void EditorWindow_c::resizeWindows(int width, int height) {
    if (connection_ == nullptr) return;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    const std::uint32_t parent = parent_.load();
    const std::uint32_t top = topLevel_.load();
    // A parent already destroyed before effEditClose is left alone, since configuring it would be
    // a BadWindow.
    if (parent != 0 && !parentDestroyed_) {
        xcb_configure_window(connection_, parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
    // When parent and top-level are one window, it is configured once.
    if (top != 0 && top != parent) {
        xcb_configure_window(connection_, top, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
    xcb_flush(connection_);
    width_ = width;
    height_ = height;
}

std::uint32_t EditorWindow_c::firstChild(std::uint32_t window) { return XcbCalls_c::firstChild(connection_, window); }


// ---- the plug-in's editor thread -----------------------------------------------------------------

bool EditorWindow_c::sizeWindow(int width, int height) {
    // Every request is counted, rejected ones too; sizes outside 1..16384 or a missing connection
    // leave both windows as they are.
    ++sizeWindowCalls_;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || connection_ == nullptr) return false;
    resizeWindows(width, height);
    return true;
}
