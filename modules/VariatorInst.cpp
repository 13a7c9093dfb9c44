/*
 * Sums two values into one output sample at a cursor, either adding to it or replacing it.
 */
#include "modules/VariatorInst.h"

VariatorInst_c::VariatorInst_c() = default;

VariatorInst_c::~VariatorInst_c() = default;

void VariatorInst_c::addOutputSum(float*& cursor, float a, float b) { addSample(cursor, a + b); }

void VariatorInst_c::writeOutputSum(float*& cursor, float a, float b) { writeSample(cursor, a + b); }
