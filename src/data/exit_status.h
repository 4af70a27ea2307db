// How a command-line action ends: its exit status.
#pragma once

namespace trovian {

inline constexpr int kToolDone = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

// A failed write to standard output fails the command, whatever it did:
// standard output flushed, then status or kToolFailed with the reason said.
int Flushed(int status);

}  // namespace trovian
