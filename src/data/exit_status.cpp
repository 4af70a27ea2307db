/*
 * Flushing also catches an earlier failed write, because the stream keeps its failed state until
 * someone clears it.
 */
#include "data/exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace trovian {

int Flushed(int status) {
    if (!std::cout.flush()) {
        std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kToolFailed;
    }
    return status;
}

}  // namespace trovian
