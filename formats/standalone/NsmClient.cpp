/*
 * Joins a session manager over OSC through liblo. announce builds the manager's address from the
 * given URL, opens a server socket on the same protocol, registers the handlers and sends the
 * announce from that socket, so every answer arrives on fd(). Handlers run only inside poll, on
 * the caller's thread; they set flags and fields that the main loop collects with the take
 * methods. The main loop then answers with replyOpen, replySave and guiShown, which do nothing
 * before announce has made both the address and the server.
 */
#include "formats/standalone/NsmClient.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Given to liblo so its server errors print nothing; a failure shows as a null server.
void quietServerError(int, const char*, const char*) {}

// Both string ('s') and symbol ('S') arguments carry text.
bool isString(char type) { return type == 's' || type == 'S'; }

// liblo keeps the arguments four-byte aligned, below what its union asks: a string argument is read
// through a plain character pointer at its address, never as a member of the union.
const char* text(const lo_arg* argument) { return reinterpret_cast<const char*>(argument); }

}  // namespace

// Also frees what an announce that failed partway left behind.
NsmClient_c::~NsmClient_c() {
    if (manager_ != nullptr) lo_address_free(manager_);
    if (server_ != nullptr) lo_server_free(server_);
}

// Empty when NSM_URL is unset.
std::string NsmClient_c::url() {
    const char* value = std::getenv("NSM_URL");
    return value != nullptr ? value : "";
}

// Only sends; the manager's answer is handled later by onReply or onError, inside poll.
bool NsmClient_c::announce(const std::string& url, const std::string& appName, const std::string& capabilities,
                           const std::string& executable, std::string& error) {
    manager_ = lo_address_new_from_url(url.c_str());
    if (manager_ == nullptr) {
        error = "NSM_URL (\"" + url + "\") is not an OSC address";
        return false;
    }
    server_ = lo_server_new_with_proto(nullptr, lo_address_get_protocol(manager_), &quietServerError);
    if (server_ == nullptr) {
        error = "cannot open a socket for the session manager's messages";
        return false;
    }
    // A null typespec accepts any arguments, which the handler checks itself. "sss" and "" make
    // liblo call onOpen only for exactly three strings and the others only with no arguments,
    // which is why onOpen reads argv[0..2] unchecked.
    lo_server_add_method(server_, "/reply", nullptr, &NsmClient_c::onReply, this);
    lo_server_add_method(server_, "/error", nullptr, &NsmClient_c::onError, this);
    lo_server_add_method(server_, "/nsm/client/open", "sss", &NsmClient_c::onOpen, this);
    lo_server_add_method(server_, "/nsm/client/save", "", &NsmClient_c::onSave, this);
    lo_server_add_method(server_, "/nsm/client/show_optional_gui", "", &NsmClient_c::onShowGui, this);
    lo_server_add_method(server_, "/nsm/client/hide_optional_gui", "", &NsmClient_c::onHideGui, this);
    // Sent from our server's socket: the session manager answers to where the message came from.
    const int sent = lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/nsm/server/announce", "sssiii", appName.c_str(),
                                  capabilities.c_str(), executable.c_str(), kApiMajor, kApiMinor,
                                  static_cast<int>(::getpid()));
    if (sent < 0) {
        error = std::string("cannot reach the session manager at ") + url + " (" + lo_address_errstr(manager_) + ")";
        return false;
    }
    return true;
}

int NsmClient_c::fd() const { return server_ != nullptr ? lo_server_get_socket_fd(server_) : -1; }

void NsmClient_c::poll() {
    if (server_ == nullptr) return;
    // Drains every waiting message with a zero timeout, running the handlers here, and returns
    // once none are left.
    while (lo_server_recv_noblock(server_, 0) > 0) {
    }
}

// A second open arriving before this call overwrites the first, so only the latest is taken.
bool NsmClient_c::takeOpen(Open_c& open) {
    if (!openWaiting_) return false;
    openWaiting_ = false;
    open = open_;
    return true;
}

bool NsmClient_c::takeSave() {
    // Several saves before the take collapse into one.
    const bool waiting = saveWaiting_;
    saveWaiting_ = false;
    return waiting;
}

bool NsmClient_c::takeShowGui() {
    const bool waiting = showWaiting_;
    showWaiting_ = false;
    return waiting;
}

bool NsmClient_c::takeHideGui() {
    const bool waiting = hideWaiting_;
    hideWaiting_ = false;
    return waiting;
}

// /reply carries the request path and message, and /error puts the code between them.
void NsmClient_c::reply(const char* request, bool ok, int errorCode, const std::string& message) {
    if (manager_ == nullptr || server_ == nullptr) return;
    if (ok)
        lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/reply", "ss", request, message.c_str());
    else
        lo_send_from(manager_, server_, LO_TT_IMMEDIATE, "/error", "sis", request, errorCode, message.c_str());
}

void NsmClient_c::replyOpen(bool ok, int errorCode, const std::string& message) {
    reply("/nsm/client/open", ok, errorCode, message);
}

void NsmClient_c::replySave(bool ok, int errorCode, const std::string& message) {
    reply("/nsm/client/save", ok, errorCode, message);
}

void NsmClient_c::guiShown(bool shown) {
    if (manager_ == nullptr || server_ == nullptr) return;
    lo_send_from(manager_, server_, LO_TT_IMMEDIATE, shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden",
                 "");
}

// ---------------------------------------------------------------------------------------------
// Handlers (inside poll)

int NsmClient_c::onReply(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
    auto* nsm = static_cast<NsmClient_c*>(self);
    // Only answers to our announce are handled; the third and fourth arguments, when strings, give
    // the manager's name and capabilities.
    if (argc < 1 || !isString(types[0]) || std::strcmp(text(argv[0]), "/nsm/server/announce") != 0) return 0;
    nsm->announceAnswered_ = true;
    if (argc >= 3 && isString(types[2])) nsm->managerName_ = text(argv[2]);
    if (argc >= 4 && isString(types[3])) nsm->managerCapabilities_ = text(argv[3]);
    return 0;
}

int NsmClient_c::onError(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
    auto* nsm = static_cast<NsmClient_c*>(self);
    if (argc < 1 || !isString(types[0]) || std::strcmp(text(argv[0]), "/nsm/server/announce") != 0) return 0;
    nsm->announceAnswered_ = true;
    // The third argument if it is a string, otherwise "refused"; an empty text also becomes
    // "refused".
    nsm->announceError_ = argc >= 3 && isString(types[2]) ? text(argv[2]) : "refused";
    if (nsm->announceError_.empty()) nsm->announceError_ = "refused";
    return 0;
}

int NsmClient_c::onOpen(const char*, const char*, lo_arg** argv, int, lo_message, void* self) {
    auto* nsm = static_cast<NsmClient_c*>(self);
    nsm->open_.path = text(argv[0]);
    nsm->open_.displayName = text(argv[1]);
    nsm->open_.clientId = text(argv[2]);
    nsm->openWaiting_ = true;
    return 0;
}

int NsmClient_c::onSave(const char*, const char*, lo_arg**, int, lo_message, void* self) {
    static_cast<NsmClient_c*>(self)->saveWaiting_ = true;
    return 0;
}

int NsmClient_c::onShowGui(const char*, const char*, lo_arg**, int, lo_message, void* self) {
    auto* nsm = static_cast<NsmClient_c*>(self);
    // Each request cancels a pending opposite one, so only the latest of show and hide is taken.
    nsm->showWaiting_ = true;
    nsm->hideWaiting_ = false;
    return 0;
}

int NsmClient_c::onHideGui(const char*, const char*, lo_arg**, int, lo_message, void* self) {
    auto* nsm = static_cast<NsmClient_c*>(self);
    nsm->hideWaiting_ = true;
    nsm->showWaiting_ = false;
    return 0;
}
