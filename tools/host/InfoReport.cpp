/*
 * Prints a plain-text report about a loaded plug-in to the given stream. It opens the plug-in with
 * a fixed sample rate and block size, then queries its name strings, numeric properties, canDo
 * answers and the name, label and display text of each parameter. Every string reply passes
 * through OverrunNotes_c, which records a warning whenever the plug-in wrote past the buffer size
 * it was asked for. Each reply is then made printable. The warnings collect across all queries and
 * are printed after the parameter list, while fourCC, categoryName and flagNames turn raw numbers
 * into readable text.
 */
#include "tools/host/InfoReport.h"

#include <cinttypes>

namespace {

// Remembers the strings a plug-in wrote past the size it was given.
struct OverrunNotes_c {
    // One message per overrunning reply, in query order; write prints them last.
    std::vector<std::string> lines;

    // Returns the reply it was given so a query can be wrapped inline. The reference is to the
    // caller's temporary, valid only until the end of the full expression, so callers read .text
    // at once. Example message: "effGetParamName(3) wrote 80 bytes into a 64-byte buffer".
    const StringReply_c& check(const StringReply_c& reply, const char* what, int index) {
        if (reply.overran()) {
            lines.push_back(std::string(what) + "(" + std::to_string(index) + ") wrote " +
                            std::to_string(reply.written) + " bytes into a " + std::to_string(reply.asked) +
                            "-byte buffer");
        }
        return reply;
    }
};

}  // namespace

// A function-local static, built once on first use; its order is the order of the report's canDo
// section.
const std::vector<const char*>& InfoReport_c::canDoStrings() {
    static const std::vector<const char*> strings = {
        "sendVstEvents",     "sendVstMidiEvent",   "sendVstTimeInfo",     "receiveVstEvents",
        "receiveVstMidiEvent", "receiveVstTimeInfo", "midiProgramNames",  "offline",
        "bypass",            "noRealTime",         "plugAsChannelInsert", "plugAsSend",
        "mixDryWet",         "2in2out",            "0in2out",             "hasCockosExtensions",
    };
    return strings;
}

std::string InfoReport_c::fourCC(vst::int32 id) {
    const auto bits = static_cast<std::uint32_t>(id);
    std::string text;
    // Most significant byte first, so 0x41424344 gives "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Where char is signed, bytes of 128 and up turn negative and fail the range test, so they
        // also become '?'.
        const char c = static_cast<char>((bits >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

std::string InfoReport_c::printable(const std::string& text) {
    std::string clean = text;
    for (char& c : clean) {
        // c < 32 catches bytes of 128 and up where char is signed; c >= 127 catches them where it
        // is unsigned.
        if (c < 32 || c >= 127) c = '?';
    }
    return clean;
}

const char* InfoReport_c::categoryName(vst::intptr category) {
    static const char* const names[] = {"unknown",  "effect",      "synth",    "analysis",
                                        "mastering", "spatializer", "room fx",  "surround fx",
                                        "restoration", "offline process", "shell", "generator"};
    // Negative answers and any index past the table (twelve names, 0..11) give "?".
    if (category < 0 || category >= static_cast<vst::intptr>(sizeof(names) / sizeof(names[0]))) return "?";
    return names[category];
}

std::string InfoReport_c::flagNames(vst::int32 flags) {
    struct Name {
        vst::int32 bit;
        const char* name;
    };
    static const Name names[] = {
        {vst::effFlagsHasEditor, "HasEditor"},         {vst::effFlagsCanReplacing, "CanReplacing"},
        {vst::effFlagsProgramChunks, "ProgramChunks"}, {vst::effFlagsIsSynth, "IsSynth"},
        {vst::effFlagsNoSoundInStop, "NoSoundInStop"}, {vst::effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
    };
    std::string text;
    // Collects every bit the table knows, so any set bit outside it adds a single "(other bits)".
    // Zero flags give an empty string; HasEditor plus CanReplacing give "HasEditor CanReplacing".
    vst::int32 known = 0;
    for (const Name& n : names) {
        known |= n.bit;
        if (flags & n.bit) text += (text.empty() ? "" : " ") + std::string(n.name);
    }
    if (flags & ~known) text += (text.empty() ? "" : " ") + std::string("(other bits)");
    return text;
}

void InfoReport_c::write(LoadedPlugin_c& plugin, std::FILE* out) {
    vst::AEffect* effect = plugin.effect();
    // With no record nothing is printed.
    if (effect == nullptr) return;
    // The plug-in is opened and configured before any query and is left open afterwards.
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);

    OverrunNotes_c notes;
    const std::string effectName = printable(notes.check(plugin.effectName(), "effGetEffectName", 0).text);
    const std::string vendor = printable(notes.check(plugin.vendorString(), "effGetVendorString", 0).text);
    const std::string product = printable(notes.check(plugin.productString(), "effGetProductString", 0).text);
    // Queried once so the number and its name come from the same answer.
    const vst::intptr category = plugin.category();

    std::fprintf(out, "plugin:          %s\n", plugin.path().c_str());
    std::fprintf(out, "effect name:     %s\n", effectName.c_str());
    std::fprintf(out, "vendor:          %s\n", vendor.c_str());
    std::fprintf(out, "product:         %s\n", product.c_str());
    std::fprintf(out, "vendor version:  %" PRIdPTR "\n", plugin.vendorVersion());
    std::fprintf(out, "vst version:     %" PRIdPTR "\n", plugin.vstVersion());
    // The ID is shown both as four characters and as eight hex digits.
    std::fprintf(out, "unique id:       %s (0x%08" PRIX32 ")\n", fourCC(effect->uniqueID).c_str(),
                 static_cast<std::uint32_t>(effect->uniqueID));
    std::fprintf(out, "version:         %d\n", effect->version);
    std::fprintf(out, "category:        %" PRIdPTR " (%s)\n", category, categoryName(category));
    std::fprintf(out, "flags:           0x%X (%s)\n", static_cast<unsigned>(effect->flags),
                 flagNames(effect->flags).c_str());
    std::fprintf(out, "programs:        %d\n", effect->numPrograms);
    std::fprintf(out, "parameters:      %d\n", effect->numParams);
    std::fprintf(out, "inputs:          %d\n", effect->numInputs);
    std::fprintf(out, "outputs:         %d\n", effect->numOutputs);
    std::fprintf(out, "initial delay:   %d\n", effect->initialDelay);

    std::fprintf(out, "can do:\n");
    for (const char* text : canDoStrings()) {
        // The canDo answer is printed as the raw number.
        std::fprintf(out, "  %-22s %" PRIdPTR "\n", text, plugin.canDo(text));
    }

    std::fprintf(out, "parameter list:\n");
    std::fprintf(out, "  %5s  %-24s %-24s %s\n", "index", "name", "label", "display");
    // A negative parameter count is treated as zero, so the loop does not run.
    const int count = effect->numParams < 0 ? 0 : effect->numParams;
    for (int i = 0; i < count; ++i) {
        const std::string name = printable(notes.check(plugin.paramName(i), "effGetParamName", i).text);
        const std::string label = printable(notes.check(plugin.paramLabel(i), "effGetParamLabel", i).text);
        const std::string display = printable(notes.check(plugin.paramDisplay(i), "effGetParamDisplay", i).text);
        std::fprintf(out, "  %5d  %-24s %-24s %s\n", i, name.c_str(), label.c_str(), display.c_str());
    }
    // Warnings come after all other output.
    for (const std::string& line : notes.lines) std::fprintf(out, "warning: %s\n", line.c_str());
}
