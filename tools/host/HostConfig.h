// What our host answers when a plug-in asks it something. Set it on the UI thread before loading
// the plug-in or between calls; the host callback only reads it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vst/Vst2.h"

struct HostConfig_c {
    // audioMasterVersion. A host that answers 0 is too old for a VST 2 plug-in.
    vst::intptr versionAnswer = 2400;

    // Host identification (audioMasterGetProductString / GetVendorString / GetVendorVersion).
    // Copied into the plug-in's buffer, cut to 63 characters.
    std::string productString = "zelka-host";
    std::string vendorString = "Zelka Project";
    vst::intptr vendorVersion = 1000;

    // audioMasterCanDo: exact-match answers; everything else gets canDoDefault (0 = don't know).
    std::vector<std::pair<std::string, vst::intptr>> canDoAnswers = {
        {"sendVstEvents", 1},      {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1}, {"sizeWindow", 1},
        {"supplyIdle", 0},
    };
    vst::intptr canDoDefault = 0;

    // Sets (or adds) one canDo answer.
    void setCanDo(const std::string& text, vst::intptr answer) {
        for (auto& entry : canDoAnswers) {
            if (entry.first == text) {
                entry.second = answer;
                return;
            }
        }
        canDoAnswers.emplace_back(text, answer);
    }

    // audioMasterGetSampleRate / GetBlockSize, and the rate in the time information.
    double sampleRate = 44100.0;
    int blockSize = 512;

    // audioMasterGetTime. When timeInfoAvailable is false the host answers 0 (no time information).
    bool timeInfoAvailable = true;
    double tempo = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool transportPlaying = false;
    bool transportRecording = false;

    // audioMasterPinConnected answers 0 (connected) for pins below this count and 1 above;
    // a negative count means every pin is connected.
    int connectedPins = -1;
};
