// Small shared helpers: safe division, random numbers, bounded text copy, messages.
#pragma once

#include <cstddef>

float safeDivide(float a, float b);           // b = 0 gives 1e9
double safeDivideDouble(double a, double b);  // b = 0 gives 999999999.9

// The process-wide random generator: 0..32767. Any thread; never blocks.
void seedRandom(unsigned seed);
int randomInt();
float randomUnit();      // 0..1
float randomBipolar();   // -1..1

// Copies at most size - 1 characters and always terminates (nothing when size <= 0).
void copyText(char* destination, const char* source, std::size_t size);

// A message box that nobody waits for (UI thread; see platform/MessageBox.h).
void showError(const char* title, const char* text);
void sleepMs(int ms);
