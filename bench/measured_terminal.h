// A terminal backend whose output goes to a file, so a benchmark can count
// the bytes that drawing sends.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal_machine.h"

namespace trovian {

struct MeasuredTerminal {
    MeasuredTerminal() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        input = std::fopen("/dev/null", "r");
        output = std::tmpfile();
        machine = new TerminalMachine(input, output, "xterm-256color");
    }
    ~MeasuredTerminal() {
        delete machine;
        std::fclose(input);
        std::fclose(output);
    }
    long Sent() {
        std::fflush(output);
        return std::ftell(output);
    }
    std::FILE* input;
    std::FILE* output;
    TerminalMachine* machine;
};

}  // namespace trovian
