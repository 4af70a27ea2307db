// A printer for tests: it keeps every byte sent and fails when told to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/printer.h"

namespace trovian {

class RecordingPrinter : public Printer {
  public:
    PrinterStatus Begin() override;
    PrinterStatus Send(std::string_view bytes) override;
    PrinterStatus End() override;
    void Abandon() override;
    void NameJob(std::string_view title) override { jobTitle_ = title; }

    // The name the last request was given.
    const std::string& JobTitle() const { return jobTitle_; }

    // Every byte printed, over all requests.
    const std::string& Bytes() const { return bytes_; }
    int Finished() const { return finished_; }
    int Abandoned() const { return abandoned_; }

    // From the byte at offset in Bytes() on, sends fail with status: the
    // bytes before it are printed.
    void FailFrom(std::size_t offset, PrinterStatus status);
    // The next End fails with status, as a spooler refusing the job.
    void FailAtEnd(PrinterStatus status) { endFailure_ = status; }
    // Ready again.
    void Mend() { sendFailure_.reset(), endFailure_.reset(); }

  private:
    std::string bytes_;
    std::string jobTitle_;
    bool open_ = false;
    int finished_ = 0;
    int abandoned_ = 0;
    std::size_t failOffset_ = 0;
    std::optional<PrinterStatus> sendFailure_;
    std::optional<PrinterStatus> endFailure_;
};

}  // namespace trovian
