/*
 * Gives each parameter that is accepted a control port numbered after the fixed ports, and answers
 * lookups in both directions from the two vectors that build fills.
 */
#include "formats/lv2/Lv2PortMap.h"

#include "shell/Synth.h"

bool Lv2PortMap_c::build(Synth& synth) {
    controls_.clear();
    portOfParameter_.assign(static_cast<std::size_t>(synth.config().visibleParameterCount), -1);
    for (int index = 0; index < synth.config().visibleParameterCount; ++index) {
        Control_c control;
        if (!synth.describeParameter(index, control.info) || !control.info.automatable) continue;
        // Ports are counted by accepted controls, not by parameter index: if parameter 1 is
        // skipped, parameters 0 and 2 get ports 4 and 5, and parameter 1 keeps -1.
        control.port = kFirstControl + static_cast<std::uint32_t>(controls_.size());
        portOfParameter_[static_cast<std::size_t>(index)] = static_cast<int>(control.port);
        controls_.push_back(std::move(control));
    }
    return !controls_.empty();
}

int Lv2PortMap_c::parameterOfPort(std::uint32_t port) const {
    if (port < kFirstControl || port >= portCount()) return -1;
    return controls_[port - kFirstControl].info.index;
}

int Lv2PortMap_c::portOfParameter(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= portOfParameter_.size()) return -1;
    return portOfParameter_[static_cast<std::size_t>(index)];
}
