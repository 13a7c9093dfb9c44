/*
 * Forwards each lifecycle call to the child modules in slots 0..childCount-1 and skips empty
 * slots, so one call on a group reaches its whole subtree. noteOn, noteOff and kill also skip
 * children whose isEnabled is false. Rate, suspend, resume, reset and change notices reach
 * disabled children too.
 */
#include "framework/PartGroup.h"

#include "framework/Part.h"
#include "framework/Support.h"

PartGroup_c::PartGroup_c() = default;

PartGroup_c::~PartGroup_c() = default;

void PartGroup_c::setSampleRate(float rate) {
    sampleRate = rate;
    invSampleRate = safeDivide(1.0f, rate);
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr) children[i]->setSampleRate(rate);
    }
}

void PartGroup_c::suspend() {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr) children[i]->suspend();
    }
}

void PartGroup_c::resume() {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr) children[i]->resume();
    }
}

void PartGroup_c::resetAllParameters() {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr) children[i]->resetAllParameters();
    }
}

void PartGroup_c::notifyAllChanged(int set) {
    for (int i = 0; i < childCount; ++i) {
        // Children get parameterChanged rather than notifyAllChanged, so each child also informs
        // its owner. A Part_c child answers index -1 by calling notifyAllChanged on itself, which
        // carries the notice down nested groups.
        if (children[i] != nullptr) children[i]->parameterChanged(set, -1);
    }
}

void PartGroup_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr && children[i]->isEnabled()) children[i]->noteOn(set, note, keepState, legato);
    }
}

void PartGroup_c::noteOff(int set, Note_c note) {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr && children[i]->isEnabled()) children[i]->noteOff(set, note);
    }
}

void PartGroup_c::kill() {
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr && children[i]->isEnabled()) children[i]->kill();
    }
}

void PartGroup_c::setChild(int index, Part_c* module) {
    // An out-of-range index lands on the nearest slot: 70 writes slot 63 and makes childCount 64.
    // Slots skipped over stay null, which is why every loop checks for null.
    index = index < 0 ? 0 : (index >= kMaxChildren ? kMaxChildren - 1 : index);
    children[index] = module;
    if (childCount < index + 1) childCount = index + 1;
}

Part_c* PartGroup_c::getChild(int index) const {
    return index >= 0 && index < childCount ? children[index] : nullptr;
}
