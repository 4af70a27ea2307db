// trovian-workbook [--thumbnails DIR] [FILE]: the workbook's own program, which `trovian
// export` starts for a .xlsx, so that only this one loads libxlsxwriter.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "data/exit_status.h"
#include "exchange/export_command.h"

int main(int argc, char** argv) {
    using namespace trovian;
    // --thumbnails DIR: the folder of thumbnails the report's program made.
    std::optional<std::string> thumbnails;
    if (argc >= 3 && std::string_view(argv[1]) == "--thumbnails") {
        thumbnails = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc > 2) {
        std::fputs("Usage: trovian-workbook [--thumbnails DIR] [FILE]\n", stderr);
        return kToolUsage;
    }
    // Past the file-size limit a write fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        std::optional<std::string> file;
        if (argc == 2) file = argv[1];
        int status = ExportCommand(file, ExportFormat::Xlsx, isatty(STDOUT_FILENO) == 1, std::cout,
                                   std::cerr, thumbnails);
        if (!std::cout.flush()) {
            std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return kToolFailed;
        }
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trovian: %s\n", error.what());
        return kToolFailed;
    }
}
