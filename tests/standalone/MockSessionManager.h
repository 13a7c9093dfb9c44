// Test helper: a minimal stand-in for a New Session Manager server (nsmd), over OSC with liblo, driven
// by the test's thread: it takes a client's announcement and answers it, tells the client to open a
// folder, to save and to show or hide its window, and collects the client's replies.
#pragma once

#include <lo/lo.h>

#include <deque>
#include <string>

class MockSessionManager {
public:
    MockSessionManager();
    ~MockSessionManager();
    MockSessionManager(const MockSessionManager&) = delete;
    MockSessionManager& operator=(const MockSessionManager&) = delete;

    bool valid() const { return server_ != nullptr; }
    std::string url() const;  // what NSM_URL carries

    struct Announce {
        std::string name, capabilities, executable;
        int major = 0, minor = 0, pid = 0;
    };
    // Waits (at most 20 s) for a client's announcement and answers it.
    bool acceptAnnounce(Announce& announce);

    struct Reply {
        std::string request;
        bool ok = false;
        int code = 0;
        std::string message;
    };
    void open(const std::string& path, const std::string& displayName, const std::string& clientId);
    void save();
    void showGui();
    void hideGui();
    // Waits (at most 20 s) for the reply to request ("/nsm/client/open", ...).
    bool waitReply(const std::string& request, Reply& reply);
    // Waits for the client's next word on its window ("/nsm/client/gui_is_shown" or "..._hidden").
    bool waitGuiState(std::string& state);

private:
    static int onAnnounce(const char*, const char*, lo_arg**, int, lo_message, void*);
    static int onReply(const char*, const char*, lo_arg**, int, lo_message, void*);
    static int onError(const char*, const char*, lo_arg**, int, lo_message, void*);
    static int onGui(const char*, const char*, lo_arg**, int, lo_message, void*);
    template <typename Condition>
    bool pump(Condition condition);

    lo_server server_ = nullptr;
    lo_address client_ = nullptr;
    bool announced_ = false;
    Announce announce_;
    std::deque<Reply> replies_;
    std::deque<std::string> guiStates_;
};
