// Synth: parameters in their own units, for formats whose hosts show them (LV2 ports, CLAP values):
// descriptions built from the parameter table, values and display texts. The normalized road stays
// the one every change takes: a value in own units becomes the position that gives exactly that value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "framework/Parameter.h"
#include "framework/Part.h"
#include "presets/DisplayTextParser.h"
#include "shell/Synth.h"

namespace {

// A C identifier from a name: lower case, every run of other characters one underscore.
std::string symbolOf(const std::string& name) {
    std::string symbol;
    bool gap = false;
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            gap = !symbol.empty();
            continue;
        }
        if (gap) symbol += '_';
        gap = false;
        symbol += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol = "p_" + symbol;
    return symbol;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int scaleOf(const Parameter_c& p) {
    // A level counts fifths of a dB: its own unit, the dB it shows, is a fifth of a step.
    if (p.getKind() == kParamLevel) return 5;
    const ParameterDefinition_c* d = p.getDefinition();
    return d != nullptr && d->scale > 0 ? d->scale : 1;
}

// The module parameter a host index addresses, as getParameter reads it (instrument 0 for entries
// that follow the current instrument); null for anything unbound or out of range.
const Parameter_c* hostParameter(const ParameterTable_c& table, int index, int tableSize) {
    if (index < 0 || index >= tableSize) return nullptr;
    const ParameterEntry_c* entry = table.entry(index);
    if (entry == nullptr || !entry->isBound()) return nullptr;
    const int instrument = entry->instrumentBinding < 0 ? 0 : entry->instrumentBinding;
    const Parameter_c* p = entry->module->getParameter(instrument, entry->parameterNumber);
    return p != nullptr ? p : entry->module->getParameter(0, entry->parameterNumber);
}

}  // namespace

float Synth::plainToNormalized(int index, double plain) {
    const Parameter_c* p = opened_ ? hostParameter(parameterTable_, index, config_.parameterTableSize) : nullptr;
    if (p == nullptr || std::isnan(plain)) return 0.0f;
    const double scaled = std::round(plain * scaleOf(*p));
    const int value = scaled < -2e9 ? -2000000000 : scaled > 2e9 ? 2000000000 : static_cast<int>(scaled);
    return p->normalizedFor(std::clamp(value, p->getMin(), p->getMax()));
}

double Synth::normalizedToPlain(int index, float normalized) {
    const Parameter_c* p = opened_ ? hostParameter(parameterTable_, index, config_.parameterTableSize) : nullptr;
    if (p == nullptr) return 0.0;
    return static_cast<double>(p->valueForNormalized(normalized)) / scaleOf(*p);
}

void Synth::setParameterPlain(int index, double plain) { setParameter(index, plainToNormalized(index, plain)); }

double Synth::getParameterPlain(int index) {
    const Parameter_c* p = opened_ ? hostParameter(parameterTable_, index, config_.parameterTableSize) : nullptr;
    return p != nullptr ? static_cast<double>(p->getValue()) / scaleOf(*p) : 0.0;
}

bool Synth::describeParameter(int index, ParameterInfo_c& info) {
    if (!opened_ || index < 0 || index >= config_.visibleParameterCount || index == kChangeSignalEntry) return false;
    const ParameterEntry_c* entry = parameterTable_.entry(index);
    const Parameter_c* p = hostParameter(parameterTable_, index, config_.parameterTableSize);
    if (entry == nullptr || p == nullptr || p->getDefinition() == nullptr) return false;
    const int scale = scaleOf(*p);
    info = ParameterInfo_c{};
    info.index = index;
    info.name = entry->name;
    info.symbol = symbolOf(info.name);
    parameterGroup(index, info.group, info.groupName);
    info.minimum = static_cast<double>(p->getMin()) / scale;
    info.maximum = static_cast<double>(p->getMax()) / scale;
    info.defaultValue = static_cast<double>(p->getDefault()) / scale;
    info.step = 1.0 / scale;
    char unit[Parameter_c::kTextBufferSize] = {};
    p->getUnit(unit, sizeof unit);
    info.unit = unit;
    info.automatable = !entry->locked;
    switch (p->getKind()) {
        case kParamEnum: {
            info.kind = ParameterInfo_c::kEnumeration;
            const int width = p->getDecimals();
            const char* list = p->getList();
            for (int v = p->getMin(); v <= p->getMax() && list != nullptr && width > 0; ++v) {
                const std::size_t at = static_cast<std::size_t>(v - p->getMin()) * static_cast<std::size_t>(width);
                const std::size_t length = std::strlen(list);
                info.labels.push_back(at < length ? trimmed(std::string(list + at, std::min<std::size_t>(width, length - at)))
                                                  : std::to_string(v));
            }
            break;
        }
        case kParamSwitch:
            info.kind = ParameterInfo_c::kToggle;
            break;
        case kParamChannel:
        case kParamNote:
            info.kind = ParameterInfo_c::kInteger;
            break;
        default: {
            // Whole numbers of a short, even range read as integers (voices, semitones); a frequency in
            // whole hertz or a curved range reads as a continuous control.
            const bool curved = std::fabs(p->getCurve()) > 0.01f;
            info.kind = scale == 1 && !curved && p->getMax() - p->getMin() <= 1000 ? ParameterInfo_c::kInteger
                                                                                     : ParameterInfo_c::kContinuous;
            info.logarithmic = curved && p->getMin() > 0;
            break;
        }
    }
    return true;
}

std::string Synth::formatParameter(int index, double plain) {
    const Parameter_c* p = opened_ ? hostParameter(parameterTable_, index, config_.parameterTableSize) : nullptr;
    if (p == nullptr) return std::string();
    Parameter_c shown;
    shown.assignFrom(*p);
    shown.setValue(shown.valueForNormalized(plainToNormalized(index, plain)));
    char text[Parameter_c::kTextBufferSize] = {};
    shown.getDisplay(text, kParameterTextSize - 1);
    return trimmed(text);
}

bool Synth::parseParameter(int index, const char* text, double& plain) {
    ParameterInfo_c info;
    if (text == nullptr || !describeParameter(index, info)) return false;
    const std::string wanted = trimmed(text);
    // An entry's name (an enumeration, a switch's On and Off), or a text the parameter itself shows.
    for (std::size_t i = 0; i < info.labels.size(); ++i) {
        if (info.labels[i] == wanted) {
            plain = info.minimum + static_cast<double>(i);
            return true;
        }
    }
    if (info.kind == ParameterInfo_c::kToggle) {
        if (wanted == "On" || wanted == "on" || wanted == "1") return (plain = 1.0), true;
        if (wanted == "Off" || wanted == "off" || wanted == "0") return (plain = 0.0), true;
    }
    // A text as the parameter shows it ("10 %" for a depth of 0.1, "-oo dB"): read back exactly.
    if (const Parameter_c* p = hostParameter(parameterTable_, index, config_.parameterTableSize)) {
        int value = 0;
        if (DisplayTextParser_c::parse(*p, wanted.c_str(), value) == DisplayTextParser_c::kOk) {
            plain = static_cast<double>(value) / scaleOf(*p);
            return true;
        }
    }
    // A number, with or without the unit after it; any locale.
    double value = 0.0;
    const char* begin = wanted.c_str();
    const char* end = begin + wanted.size();
    if (*begin == '+') ++begin;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest == begin) return false;
    const std::string after = trimmed(std::string(rest, end));
    if (!after.empty() && after != info.unit) return false;
    plain = std::clamp(value, info.minimum, info.maximum);
    return true;
}
