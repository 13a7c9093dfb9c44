/*
 * Receives MIDI from the ALSA sequencer. open makes a non-blocking duplex client with one writable
 * port. start runs a reader thread that waits on the sequencer and on an eventfd, turns each event
 * into raw bytes and pushes whole messages into the ring. close wakes that thread, joins it, then
 * frees the eventfd, the decoder and the client, and the destructor calls close. sources lists
 * other clients' readable ports, and connect subscribes our port to one of them; both need open
 * first.
 */
#include "formats/standalone/AlsaMidiInput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "formats/standalone/MidiRing.h"

namespace {

// ALSA's own error lines (a missing /dev/snd/seq) are told in our words instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaMidiInput_c::~AlsaMidiInput_c() { close(); }

bool AlsaMidiInput_c::open(const std::string& clientName, std::string& error) {
    if (seq_ != nullptr) return true;
    // The handler is swapped in only around snd_seq_open and reset to ALSA's default right after,
    // so only the open is silenced and its reason goes into error.
    snd_lib_error_set_handler(&quietAlsa);
    const int r = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (r < 0) {
        seq_ = nullptr;
        error = std::string("no ALSA sequencer (") + snd_strerror(r) + ")";
        return false;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    port_ = snd_seq_create_simple_port(seq_, kPortName, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                                           SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0 || snd_midi_event_new(256, &decoder_) < 0) {
        // If the port was made, the failure came from the decoder and is reported as out of
        // memory; close releases whatever open had made.
        error = std::string("the ALSA sequencer refused our port (") + snd_strerror(port_ < 0 ? port_ : -ENOMEM) + ")";
        close();
        return false;
    }
    // Turns off running status, so every decoded message starts with its status byte, which decode
    // needs in order to size it.
    snd_midi_event_no_status(decoder_, 1);
    return true;
}

bool AlsaMidiInput_c::start(MidiRing_c& ring, std::string& error) {
    // A second start keeps the running reader and returns true; start before open returns false
    // without setting error.
    if (seq_ == nullptr || reader_.joinable()) return seq_ != nullptr;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        error = "cannot make an eventfd";
        return false;
    }
    ring_ = &ring;
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

void AlsaMidiInput_c::close() {
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            // The reader wakes at its next event either way.
        }
        reader_.join();
    }
    // The eventfd is closed only after the join, so the reader never polls a closed descriptor.
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    if (decoder_ != nullptr) snd_midi_event_free(decoder_);
    decoder_ = nullptr;
    if (seq_ != nullptr) snd_seq_close(seq_);
    seq_ = nullptr;
    port_ = -1;
    ring_ = nullptr;
}

std::string AlsaMidiInput_c::address() const {
    if (seq_ == nullptr) return {};
    return std::to_string(snd_seq_client_id(seq_)) + ":" + std::to_string(port_);
}

void AlsaMidiInput_c::readLoop() {
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    // Slot 0 holds the stop eventfd and the remaining slots hold the sequencer's descriptors.
    std::vector<pollfd> fds(static_cast<std::size_t>(count > 0 ? count : 0) + 1);
    fds[0] = pollfd{stopFd_, POLLIN, 0};
    if (count > 0) snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
    for (;;) {
        for (pollfd& p : fds) p.revents = 0;
        // Blocks with no timeout. An interrupted poll loops again, and any other error ends the
        // thread.
        const int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno != EINTR) return;
        // A stop request ends the loop before any pending MIDI is read.
        if (fds[0].revents != 0) return;
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) decode(decoder_, *event, *ring_);
    }
}

int AlsaMidiInput_c::decode(snd_midi_event_t* decoder, const snd_seq_event_t& event, MidiRing_c& ring) {
    unsigned char bytes[32];
    snd_midi_event_reset_decode(decoder);
    const long n = snd_midi_event_decode(decoder, bytes, sizeof bytes, &event);
    if (n <= 0) return 0;
    int pushed = 0;
    // Walks the bytes one message at a time, so six bytes holding two three-byte messages give two
    // pushes. A message cut short at the end is dropped, and a push that the ring refuses is not
    // counted.
    for (long at = 0; at < n;) {
        const int size = MidiRing_c::messageSize(bytes[at]);
        if (size == 0) {
            ++at;  // system exclusive and what the synth does not take
            continue;
        }
        if (at + size > n) break;
        if (ring.push(bytes + at, size)) ++pushed;
        at += size;
    }
    return pushed;
}

std::vector<AlsaMidiInput_c::Source_c> AlsaMidiInput_c::sources() {
    std::vector<Source_c> list;
    if (seq_ == nullptr) return list;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    const int self = snd_seq_client_id(seq_);
    // -1 makes the query start at the first client, and the port query below starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        // The system client and our own client are never offered as sources.
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            // A port must be both readable and subscribable, and must not be marked no-export.
            if ((caps & kReadable) != kReadable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) continue;
            Source_c source;
            source.client = id;
            source.port = snd_seq_port_info_get_port(port);
            source.clientName = snd_seq_client_info_get_name(client);
            source.portName = snd_seq_port_info_get_name(port);
            source.hardware = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
            list.push_back(std::move(source));
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    return list;
}

bool AlsaMidiInput_c::connect(const Source_c& source, std::string& error) {
    if (seq_ == nullptr) {
        error = "no ALSA sequencer";
        return false;
    }
    const int r = snd_seq_connect_from(seq_, port_, source.client, source.port);
    // -EBUSY means the subscription already exists, which counts as success.
    if (r == 0 || r == -EBUSY) return true;  // EBUSY: already connected
    error = "cannot connect " + source.label() + " to " + kPortName + " (" + snd_strerror(r) + ")";
    return false;
}
