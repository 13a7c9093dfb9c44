/*
 * Implements normalizePeak by passing the table and count unchanged to normalizeTablePeak.
 */
#include "modules/WaveBase.h"

#include "modules/WaveStore.h"

void WaveBase_c::normalizePeak(float* table, int count) { normalizeTablePeak(table, count); }
