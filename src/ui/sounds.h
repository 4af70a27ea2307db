// The program's sounds. Each routine queues its tones and returns at once.
#pragma once

#include <initializer_list>

namespace trovian {

// Refusing a key: nothing further to move to, field full.
void ShortBeep();
// A refused operation or a problem reported on the status line.
void ErrorSound();
// The click of every key ReadKey returns; silent on a terminal.
void KeyClick();

struct ToneSpec {
    int hz;
    double ticks;  // clock ticks of 1/18.2 second
};
// Plays tones as one sound, which rings the terminal bell once.
void PlaySound(std::initializer_list<ToneSpec> tones);

}  // namespace trovian
