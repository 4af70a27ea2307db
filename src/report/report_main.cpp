// trovian-report: the report's own program, which `trovian report` starts
// with its arguments, and `trovian export --photos` with --thumbnails DIR
// for the workbook's pictures.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/exit_status.h"
#include "report/report_command.h"
#include "report/report_thumbnails.h"

int main(int argc, char** argv) {
    using namespace trovian;
    // Past the file-size limit a write fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        int status = argc == 3 && std::string_view(argv[1]) == "--thumbnails"
                         ? ThumbnailsCommand(argv[2], std::cerr)
                         : ReportCommand({argv + 1, argv + argc}, isatty(STDOUT_FILENO) == 1,
                                         std::cout, std::cerr);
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
