// The printer as a file or a device: the exact bytes, appended.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/printer.h"
#include "platform/timed_write.h"
#include "platform/unique_fd.h"

namespace trovian {
namespace {

class FilePrinter : public Printer {
  public:
    FilePrinter(std::string path, std::chrono::milliseconds timeout)
        : path_(std::move(path)), timeout_(timeout) {}

    PrinterStatus Begin() override {
        Abandon();
        onTerminal_ = false;
        // Without O_NONBLOCK a printer that is off line would hang the open
        // and every write; a regular file ignores the flag.
        int fd = open(path_.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return StatusOf(errno);
        fd_.Reset(fd);
        onTerminal_ = isatty(fd) == 1;
        return PrinterStatus::Ready;
    }

    PrinterStatus Send(std::string_view bytes) override {
        if (!fd_) return PrinterStatus::IoError;
        return WriteWithin(fd_.Get(), bytes, timeout_, ::write);
    }

    PrinterStatus End() override {
        if (!fd_) return PrinterStatus::IoError;
        return fd_.Reset() != 0 ? StatusOf(errno) : PrinterStatus::Ready;
    }

    // What was written stays, as the pages of a printer stay printed.
    void Abandon() override { fd_.Reset(); }

    bool Reaches(dev_t device, ino_t inode) const override {
        struct stat target;
        return stat(path_.c_str(), &target) == 0 && target.st_dev == device &&
               target.st_ino == inode;
    }

    bool PrintedOnTerminal() const override { return onTerminal_; }

  private:
    std::string path_;
    std::chrono::milliseconds timeout_;
    UniqueFd fd_;
    bool onTerminal_ = false;
};

}  // namespace

std::unique_ptr<Printer> MakeFilePrinter(std::string path, std::chrono::milliseconds timeout) {
    return std::make_unique<FilePrinter>(std::move(path), timeout);
}

std::unique_ptr<Printer> MakeSystemPrinter() {
    const char* path = std::getenv("TROVIAN_PRINTER");
    if (path != nullptr && *path != '\0') return MakeFilePrinter(path);
    return MakeSpoolPrinter();
}

}  // namespace trovian
