// Feeds arbitrary bytes to the parameter block reader as one block: the reader must stay inside the
// block whatever its length words say, every value must end up inside its range, and what is read
// must write back to a block that reads and writes again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ParaSet.h"

namespace {

const char* const kAlternatives[] = {"Sin   Tri   Saw   Sqr   ", nullptr};

ParaSet_c* makeSet() {
    auto* set = new ParaSet_c(makeModuleId("FUZ0"), 3, 9);
    Parameter_c* p = set->getParameters(0);
    p[0].define("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[1].defineEnum("Waveform", "", -2, 3, 6, 1, "Sine  TriangSawtooSquareNoise Sam&Ho", kAlternatives);
    p[2].defineString("TUN-File Path", true, true, nullptr);
    p[3].defineArray("Values", 4);
    p[4].defineDb("Main Vol.", -18, 9, -30, true);
    p[5].defineSwitch("Sync", 0);
    p[6].defineNote("Pitch", 0, 12800, 2, 6000);
    p[7].defineString("Name", false, false, "init");
    p[8].define("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    set->finishDefinition();
    set->setMinimum(1, 1, 0);
    return set;
}

void checkRanges(const ParaSet_c& set, int s) {
    char display[64];
    for (int i = 0; i < set.getCount(); ++i) {
        const Parameter_c* p = set.getParameter(s, i);
        if (p->getValue() < p->getMin() || p->getValue() > p->getMax()) std::abort();
        const_cast<Parameter_c*>(p)->getDisplay(display, sizeof(display));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ParaSet_c* set = makeSet();
    if (size > 1 << 16) return 0;
    const int s = size > 0 ? data[0] % 2 : 0;
    set->resetAll();

    // An exact-size copy: one byte read beyond is an overrun the sanitizer reports.
    std::vector<std::uint8_t> block(data, data + size);
    if (set->readData(block.data(), static_cast<int>(size), s) != static_cast<int>(size)) std::abort();
    checkRanges(*set, s);

    // Write, read into set 2, write again: the two blocks must be equal.
    const int n = set->getDataSize(s);
    std::vector<std::uint8_t> first(static_cast<std::size_t>(n));
    if (set->writeData(first.data(), s) != n) std::abort();
    set->readData(first.data(), n, 2);
    checkRanges(*set, 2);
    std::vector<std::uint8_t> second(static_cast<std::size_t>(set->getDataSize(2)));
    set->writeData(second.data(), 2);
    if (first.size() != second.size()) std::abort();
    if (std::memcmp(first.data(), second.data(), first.size()) != 0) std::abort();
    return 0;
}
