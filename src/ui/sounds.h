// The program's sounds. Each routine queues its tones and returns at once.
#pragma once

namespace trovian {

// Refusing a key: nothing further to move to, field full.
void ShortBeep();
// A refused operation or a problem reported on the status line.
void ErrorSound();
// Falling tones at the top of each printed page.
void PrintingTones();
// The warning before an item is deleted: two beeps of a quarter second.
void WarningBeeps();
// The click of every key ReadKey returns; silent on a terminal.
void KeyClick();

}  // namespace trovian
