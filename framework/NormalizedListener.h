// Receiver of Part_c::reportNormalized: gets a parameter's normalized value with a caller's tag.
#pragma once

class NormalizedListener_c {
public:
    virtual ~NormalizedListener_c() = default;
    virtual void receiveNormalized(int set, int tag, float normalized) = 0;
};
