// Feeds arbitrary bytes to setChunk of a complete instrument: the first byte chooses a bank (even) or
// a sound (odd), the rest is the chunk, copied to a buffer of exactly its size so that any read past
// its end is reported. The instrument is built once; each input is a load plus one short block.
#include <cstdint>
#include <vector>

#include "../engine/ProgramRig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ProgramRig* rig = new ProgramRig();
    if (size < 1 || size > (1u << 20)) return 0;
    const bool preset = (data[0] & 1) != 0;
    const std::vector<unsigned char> chunk(data + 1, data + size);
    rig->load(chunk, preset);
    rig->core.idle.clear();
    rig->host.messages.clear();
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    rig->zelka->bindOutputs(left.data(), right.data());
    rig->zelka->getInstrument().processBlock(64);
    return 0;
}
