// The fixed configuration a synth is built with.
#pragma once

struct SynthConfig_c {
    int numSoundSlots = 1;          // instrument sound holders
    int numFxSoundSlots = 0;        // effect sound holders
    int numPrograms = 128;          // programs announced to the host
    int parameterTableSize = 110;   // parameter table entries, visible and hidden
    int visibleParameterCount = 68; // entries exposed to the host
    int parameterStride = 256;      // index space of one instrument
    int numInstruments = 1;
    int numVoices = 8;
    int numFxInstruments = 0;
    int stereoOutputs = 1;
    int monoOutputs = 0;
    const char* productName = "Zelka Free";
    const char* acceptedIds = "KRBD,KRBE,KrZf";  // unique IDs accepted in preset files
    const char* versionString = "3.1.2";
    const char* shortName = "Zelka";             // prefix of the names of the stored settings
    bool exposeParameters = true;
};
