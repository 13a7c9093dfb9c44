// Common bases of the small tool classes.
#pragma once

// Operating-system services object; it carries no state of its own.
class OsLib_c {
public:
    virtual ~OsLib_c() = default;
};

// Base of the tool classes (locks, timers, note table, patch bay, buffers).
class Tool_c {
public:
    virtual ~Tool_c() = default;

protected:
    OsLib_c osLib;
};

// Classes with no behaviour of their own.
class NormString_c {
public:
    virtual ~NormString_c() = default;
};

class EPAS_c {
public:
    virtual ~EPAS_c() = default;
};
