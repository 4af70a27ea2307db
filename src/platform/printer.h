// The first parallel printer: the listing sends it bytes of code page 437,
// one print request at a time, and hears back whether it could print.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace trovian {

// What the printer port reports; the three failures of a PC printer.
enum class PrinterStatus { Ready, TimeOut, IoError, OutOfPaper };

// A print request is Begin, any number of Sends, then End, which hands the
// job over, or Abandon after a failure, which drops what has not been
// printed yet.
class Printer {
  public:
    virtual ~Printer() = default;
    virtual PrinterStatus Begin() = 0;
    virtual PrinterStatus Send(std::string_view bytes) = 0;
    virtual PrinterStatus End() = 0;
    virtual void Abandon() = 0;

    // The name the next request's job goes by, where a spooler keeps jobs.
    virtual void NameJob(std::string_view /*title*/) {}
    // True when the bytes would land in the file of that device and inode,
    // by whatever name: the program keeps its own files off the printer.
    virtual bool Reaches(dev_t /*device*/, ino_t /*inode*/) const { return false; }
    // True when the last request went to a terminal, where it was printed
    // over whatever the terminal showed.
    virtual bool PrintedOnTerminal() const { return false; }
};

// How long one write, or the spooler taking a job, may take before the
// printer counts as timed out.
inline constexpr std::chrono::milliseconds kPrinterTimeout{5000};

// The file or device at path gets the bytes as they are: a regular file is
// created when missing and appended to; a device is opened without blocking.
std::unique_ptr<Printer> MakeFilePrinter(std::string path,
                                         std::chrono::milliseconds timeout = kPrinterTimeout);

// Each request is one job of the system spooler: lp, fed the text as UTF-8
// and submitted at End.
std::unique_ptr<Printer> MakeSpoolPrinter(std::chrono::milliseconds timeout = kPrinterTimeout);

// The printer the environment chooses: the file or device that
// TROVIAN_PRINTER names, or else the spooler.
std::unique_ptr<Printer> MakeSystemPrinter();

}  // namespace trovian
