// How a command-line action ends: its exit status.
#pragma once

namespace trovian {

inline constexpr int kToolDone = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

}  // namespace trovian
