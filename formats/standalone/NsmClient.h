// The New Session Manager's client side (NSM: nsmd, RaySession, Agordejo), over OSC with liblo.
//
// When NSM_URL is set the program announces itself (/nsm/server/announce) and waits for the session
// to open it (/nsm/client/open with the folder for its files and the client id, which is its JACK
// name). It then keeps its state in that folder, saves there on /nsm/client/save, and quits on
// SIGTERM without saving (what the user did not save is discarded, as the protocol asks). With a
// window, the panel is an optional GUI: the session manager shows and hides it.
//
// Threads: main thread only (the OSC server is polled by the main loop; the handlers run inside poll).
#pragma once

#include <lo/lo.h>

#include <string>

class NsmClient_c {
public:
    static constexpr int kApiMajor = 1;
    static constexpr int kApiMinor = 2;
    // Error codes of replies.
    static constexpr int kErrGeneral = -1;
    static constexpr int kErrBadProject = -9;
    static constexpr int kErrCreateFailed = -10;

    NsmClient_c() = default;
    ~NsmClient_c();
    NsmClient_c(const NsmClient_c&) = delete;
    NsmClient_c& operator=(const NsmClient_c&) = delete;

    // The session manager's address from NSM_URL ("" when the program runs on its own).
    static std::string url();

    // Opens our OSC server and sends the announcement. False with error set (an address that is not
    // one, no socket).
    bool announce(const std::string& url, const std::string& appName, const std::string& capabilities,
                  const std::string& executable, std::string& error);
    // The OSC server's socket: readable when a message came.
    int fd() const;
    // Handles every message that came (never waits).
    void poll();

    // What the session manager said.
    bool announceAnswered() const { return announceAnswered_; }
    const std::string& announceError() const { return announceError_; }  // "" unless it refused us
    const std::string& managerName() const { return managerName_; }
    const std::string& managerCapabilities() const { return managerCapabilities_; }
    struct Open_c {
        std::string path;         // where our files go (a folder of ours, made on open)
        std::string displayName;  // the session's name
        std::string clientId;     // our JACK client name
    };
    // Each request once: true (and open filled) when one came since the last call.
    bool takeOpen(Open_c& open);
    bool takeSave();
    bool takeShowGui();
    bool takeHideGui();

    // The answers.
    void replyOpen(bool ok, int errorCode, const std::string& message);
    void replySave(bool ok, int errorCode, const std::string& message);
    void guiShown(bool shown);

private:
    static int onReply(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    static int onError(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    static int onOpen(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    static int onSave(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    static int onShowGui(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    static int onHideGui(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* self);
    void reply(const char* request, bool ok, int errorCode, const std::string& message);

    lo_server server_ = nullptr;
    lo_address manager_ = nullptr;
    bool announceAnswered_ = false;
    std::string announceError_;
    std::string managerName_;
    std::string managerCapabilities_;
    bool openWaiting_ = false;
    Open_c open_;
    bool saveWaiting_ = false;
    bool showWaiting_ = false;
    bool hideWaiting_ = false;
};
