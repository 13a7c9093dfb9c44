/*
 * Plays the session manager's side of the NSM protocol over OSC on UDP with liblo, for a program
 * under test. acceptAnnounce() waits for the program's announce, remembers where it came from and
 * answers it. open(), save(), showGui() and hideGui() then send commands to that address, so they
 * need a prior announce. waitReply() and waitGuiState() pump the server until a matching message
 * is queued. The handlers run only inside lo_server_recv_noblock, which only pump calls, so the
 * queues stay on the test's thread.
 */
#include "tests/standalone/MockSessionManager.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Installed as liblo's error handler so server errors print nothing.
void quiet(int, const char*, const char*) {}

// liblo keeps the arguments four-byte aligned, below what its union asks: they are read through their
// addresses, never as members of the union.
const char* text(const lo_arg* argument) { return reinterpret_cast<const char*>(argument); }
// The copy reads four bytes at any alignment, where a direct read of the union member would assume
// more.
int number(const lo_arg* argument) {
    std::int32_t value = 0;
    std::memcpy(&value, argument, sizeof value);
    return value;
}

}  // namespace

MockSessionManager::MockSessionManager() {
    // A null port lets liblo pick a free one; url() reports it.
    server_ = lo_server_new_with_proto(nullptr, LO_UDP, &quiet);
    if (server_ == nullptr) return;
    // The announce handler fires only for exactly "sssiii". The others pass null types and accept
    // any arguments, so their handlers check the types themselves.
    lo_server_add_method(server_, "/nsm/server/announce", "sssiii", &MockSessionManager::onAnnounce, this);
    lo_server_add_method(server_, "/reply", nullptr, &MockSessionManager::onReply, this);
    lo_server_add_method(server_, "/error", nullptr, &MockSessionManager::onError, this);
    lo_server_add_method(server_, "/nsm/client/gui_is_shown", "", &MockSessionManager::onGui, this);
    lo_server_add_method(server_, "/nsm/client/gui_is_hidden", "", &MockSessionManager::onGui, this);
}

MockSessionManager::~MockSessionManager() {
    if (client_ != nullptr) lo_address_free(client_);
    if (server_ != nullptr) lo_server_free(server_);
}

// liblo returns the URL as a malloc'd string, which is freed here after copying.
std::string MockSessionManager::url() const {
    char* text = lo_server_get_url(server_);
    std::string url = text != nullptr ? text : "";
    std::free(text);
    return url;
}

// Each round waits for at most 10 ms, for at most 20 s in all. A condition that already holds
// returns at once without receiving.
template <typename Condition>
bool MockSessionManager::pump(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        lo_server_recv_noblock(server_, 10);
    }
    return true;
}

bool MockSessionManager::acceptAnnounce(Announce& announce) {
    // The flag is cleared first so that an earlier announce does not satisfy this wait.
    announced_ = false;
    if (!pump([&] { return announced_; })) return false;
    announce = announce_;
    lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/reply", "ssss", "/nsm/server/announce", "Welcome",
                 "Mock Session Manager", ":server-control:");
    return true;
}

// Sending from server_ makes the program's replies come back to this server, where pump receives
// them.
void MockSessionManager::open(const std::string& path, const std::string& displayName, const std::string& clientId) {
    lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/nsm/client/open", "sss", path.c_str(), displayName.c_str(),
                 clientId.c_str());
}

void MockSessionManager::save() { lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/nsm/client/save", ""); }

void MockSessionManager::showGui() {
    lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/nsm/client/show_optional_gui", "");
}

void MockSessionManager::hideGui() {
    lo_send_from(client_, server_, LO_TT_IMMEDIATE, "/nsm/client/hide_optional_gui", "");
}

// The first queued reply or error for this request is taken and removed. Entries for other
// requests stay queued for later waits.
bool MockSessionManager::waitReply(const std::string& request, Reply& reply) {
    auto found = [&] {
        for (auto it = replies_.begin(); it != replies_.end(); ++it)
            if (it->request == request) {
                reply = *it;
                replies_.erase(it);
                return true;
            }
        return false;
    };
    return pump(found);
}

// GUI states come out in the order they arrived.
bool MockSessionManager::waitGuiState(std::string& state) {
    if (!pump([&] { return !guiStates_.empty(); })) return false;
    state = guiStates_.front();
    guiStates_.pop_front();
    return true;
}

// A later announce replaces client_, so later commands go to the newest sender.
int MockSessionManager::onAnnounce(const char*, const char*, lo_arg** argv, int, lo_message message, void* self) {
    auto* m = static_cast<MockSessionManager*>(self);
    m->announce_.name = text(argv[0]);
    m->announce_.capabilities = text(argv[1]);
    m->announce_.executable = text(argv[2]);
    m->announce_.major = number(argv[3]);
    m->announce_.minor = number(argv[4]);
    m->announce_.pid = number(argv[5]);
    lo_address source = lo_message_get_source(message);
    if (m->client_ != nullptr) lo_address_free(m->client_);
    m->client_ = lo_address_new_with_proto(lo_address_get_protocol(source), lo_address_get_hostname(source),
                                           lo_address_get_port(source));
    m->announced_ = true;
    return 0;
}

// Only replies set ok. An error also lands in replies_, so waitReply returns it and the caller
// tells the two apart by ok.
int MockSessionManager::onReply(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
    auto* m = static_cast<MockSessionManager*>(self);
    Reply reply;
    reply.ok = true;
    if (argc >= 1 && types[0] == 's') reply.request = text(argv[0]);
    if (argc >= 2 && types[1] == 's') reply.message = text(argv[1]);
    m->replies_.push_back(reply);
    return 0;
}

int MockSessionManager::onError(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
    auto* m = static_cast<MockSessionManager*>(self);
    Reply reply;
    if (argc >= 1 && types[0] == 's') reply.request = text(argv[0]);
    // The code is read only when the second argument is an int.
    if (argc >= 2 && types[1] == 'i') reply.code = number(argv[1]);
    if (argc >= 3 && types[2] == 's') reply.message = text(argv[2]);
    m->replies_.push_back(reply);
    return 0;
}

// Queues the path itself, gui_is_shown or gui_is_hidden, for waitGuiState.
int MockSessionManager::onGui(const char* path, const char*, lo_arg**, int, lo_message, void* self) {
    static_cast<MockSessionManager*>(self)->guiStates_.emplace_back(path);
    return 0;
}
