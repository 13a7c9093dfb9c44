// The LV2 ports of the synth: four fixed ports (the event input, the two audio outputs, the event
// output), then one control input per visible parameter that the synth describes and that is
// automatable (locked ones are not ports: their values travel in the state), in entry order. The
// same map drives the adapter and the TTL generator, so the ports a host reads and the ports run()
// serves cannot drift apart.
//
// Threads: build on the UI side after the synth opened; every query afterwards on any thread (the
// map does not change).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/ParameterInfo.h"

class Synth;

class Lv2PortMap_c {
public:
    static constexpr std::uint32_t kEventsIn = 0;
    static constexpr std::uint32_t kOutLeft = 1;
    static constexpr std::uint32_t kOutRight = 2;
    static constexpr std::uint32_t kEventsOut = 3;
    static constexpr std::uint32_t kFirstControl = 4;

    struct Control_c {
        std::uint32_t port = 0;
        ParameterInfo_c info;  // info.index: the parameter's host index
    };

    // False when the synth is not open or describes nothing.
    bool build(Synth& synth);

    const std::vector<Control_c>& controls() const { return controls_; }
    std::uint32_t portCount() const { return kFirstControl + static_cast<std::uint32_t>(controls_.size()); }
    // The parameter a control port sets, -1 for any other port.
    int parameterOfPort(std::uint32_t port) const;
    // The control port of a parameter, -1 when it has none.
    int portOfParameter(int index) const;

private:
    std::vector<Control_c> controls_;
    std::vector<int> portOfParameter_;  // by host index
};
