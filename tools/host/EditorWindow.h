// A plug-in's editor opened in a window the way a Linux VST 2.4 host does it, with the habits of the
// host that HostBehaviour_c describes: the host's own X connection (xcb), a top-level window and the
// parent handed to effEditOpen, effEditGetRect before and/or after open, effEditIdle on the host's GUI
// thread, audioMasterSizeWindow honoured, and the host's own way of mapping, reparenting, passing keys
// and tearing down.
//
//   LoadedPlugin_c plugin(host);            // loaded and started (effOpen, rate, block size, resume)
//   EditorWindow_c editor(plugin, HostBehaviour_c::forMode(HostMode::Reaper));
//   if (!editor.open()) puts(editor.error().c_str());
//   editor.runUntil([&] { return editor.idleCount() >= 5; }, 2s);
//   editor.close();
//
// Threads. open, close, run and runUntil are called on the host's UI thread (the one that loaded the
// plug-in). Without ownGuiThread the editor's GUI loop runs inside run/runUntil on that thread, so
// time only passes for the editor while one of them runs; with ownGuiThread (Ardour) a GUI thread of
// its own opens, idles and closes the editor, and run/runUntil only wait. The host actions (keys)
// are queued and carried out by the GUI loop. The facts (sizes, counts) can be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/HostBehaviour.h"
#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"
#include "tools/host/XlibDisplay.h"

struct xcb_connection_t;

class EditorWindow_c : private SizeWindowListener_c {
public:
    // The size used for the windows while the plug-in has not given its rectangle yet.
    static constexpr int kFallbackWidth = 400;
    static constexpr int kFallbackHeight = 300;
    static constexpr std::chrono::milliseconds kOpenTimeout{5000};  // for the GUI thread to report open

    EditorWindow_c(LoadedPlugin_c& plugin, const HostBehaviour_c& behaviour, std::string title = "zelka-host");
    ~EditorWindow_c() override;
    EditorWindow_c(const EditorWindow_c&) = delete;
    EditorWindow_c& operator=(const EditorWindow_c&) = delete;

    // UI thread. Creates the windows and opens the editor; false with error() when there is no X
    // server, the plug-in has no editor or effEditOpen refused.
    bool open();
    // UI thread. Closes the editor and destroys the windows (in the host's order); nothing if not open.
    void close();
    bool isOpen() const { return open_.load(); }

    // UI thread. Lets `time` pass for the editor (runs the GUI loop here unless it has its own thread).
    void run(std::chrono::milliseconds time);
    // UI thread. As run, until `condition` holds (checked every few ms) or `timeout` passed; true if it held.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    // Host actions, carried out by the GUI loop at its next turn (any thread).
    void editKeyDown(int character, int virtualKey = 0, int modifiers = 0);  // effEditKeyDown
    void editKeyUp(int character, int virtualKey = 0, int modifiers = 0);    // effEditKeyUp
    // A synthetic KeyPress and KeyRelease (xcb_send_event) to the parent's first child, as REAPER
    // forwards the keys it gets.
    void forwardKey(std::uint8_t keycode, std::uint16_t state = 0);
    // Passes a key on the way the host's behaviour says (none, synthetic, effEditKeyDown);
    // false when this host keeps keys to itself.
    bool passKey(std::uint8_t keycode, int character);

    // Facts, any thread.
    const HostBehaviour_c& behaviour() const { return behaviour_; }
    std::uint32_t parentWindow() const { return parent_.load(); }
    std::uint32_t topLevelWindow() const { return topLevel_.load(); }
    int width() const { return width_.load(); }    // the editor's size as the host last set it
    int height() const { return height_.load(); }
    bool gotRect() const { return gotRect_.load(); }  // the plug-in gave a rectangle
    int idleCount() const { return idles_.load(); }
    int sizeWindowCount() const { return sizeWindowCalls_.load(); }
    int xErrors() const { return xErrors_.load(); }    // X errors on the host's own connection
    // Key presses the host's top-level window got (the host's shortcuts; it selects key events).
    int hostKeyPresses() const { return hostKeyPresses_.load(); }
    bool userClosed() const { return userClosed_.load(); }  // the top-level window was closed or destroyed
    std::thread::id guiThread() const;
    const std::string& error() const { return error_; }

private:
    struct Action {
        enum Kind { KeyDown, KeyUp, ForwardKey } kind;
        int a = 0;
        int b = 0;
        int c = 0;
    };

    // GUI thread.
    bool openOnGui();
    void closeOnGui();
    bool pass(const std::function<bool()>& condition, std::chrono::milliseconds timeout, int checkMs);  // UI thread
    void wake();               // any thread: ends the GUI loop's current wait
    void turn(int maxWaitMs);  // one pass of the GUI loop: events, actions, maybe an idle; waits at most maxWaitMs
    void handleEvents();
    void runActions();
    void idleIfDue();
    void mapChildFromQuery();
    void resizeWindows(int width, int height);
    void readRect();
    std::uint32_t createWindow(std::uint32_t parent, int width, int height, std::uint32_t eventMask);
    void nameTopLevel(std::uint32_t window);
    void roundTrip();
    std::uint32_t firstChild(std::uint32_t window);
    void scheduleNextIdle();
    void guiThreadMain();
    bool fail(const std::string& message);

    bool sizeWindow(int width, int height) override;  // the plug-in's GUI thread

    LoadedPlugin_c& plugin_;
    HostBehaviour_c behaviour_;
    std::string title_;
    std::string error_;

    // GUI thread only.
    xcb_connection_t* connection_ = nullptr;
    XlibDisplay_c display_;  // Ardour: the host's own Xlib connection, whose Display* the plug-in gets
    std::uint32_t root_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint32_t atomProtocols_ = 0;
    std::uint32_t atomDeleteWindow_ = 0;
    std::uint32_t atomXembedInfo_ = 0;
    bool childShown_ = false;
    bool closing_ = false;
    std::atomic<bool> parentDestroyed_{false};  // Bitwig order; read by sizeWindow on the plug-in's thread
    std::chrono::steady_clock::time_point nextIdle_;
    unsigned random_ = 12345;

    std::atomic<bool> open_{false};
    std::atomic<std::uint32_t> parent_{0};
    std::atomic<std::uint32_t> topLevel_{0};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<bool> gotRect_{false};
    std::atomic<int> idles_{0};
    std::atomic<int> sizeWindowCalls_{0};
    std::atomic<int> xErrors_{0};
    std::atomic<int> hostKeyPresses_{0};
    std::atomic<bool> userClosed_{false};

    int wakeFd_ = -1;  // eventfd: queued actions and stop requests wake the GUI loop
    std::mutex actionsLock_;
    std::vector<Action> actions_;

    // Own GUI thread (ownGuiThread): started by open, stopped by close.
    std::thread gui_;
    std::atomic<bool> stop_{false};
    std::atomic<int> openResult_{0};  // 0 pending, 1 opened, -1 failed
    std::thread::id guiId_;
};
