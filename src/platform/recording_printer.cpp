/*
 * Gathers the bytes of all requests in one string, taking them only between Begin and End or
 * Abandon, and returns preset failures in place of Ready.
 */
#include "platform/recording_printer.h"

namespace trovian {

PrinterStatus RecordingPrinter::Begin() {
    open_ = true;
    return PrinterStatus::Ready;
}

PrinterStatus RecordingPrinter::Send(std::string_view bytes) {
    if (!open_) return PrinterStatus::IoError;  // a send outside a request
    // With 10 bytes held and failOffset_ 12, a send of 5 keeps 2 and fails; a send of 2 still
    // succeeds.
    if (sendFailure_ && bytes_.size() + bytes.size() > failOffset_) {
        if (bytes_.size() < failOffset_)
            bytes_.append(bytes.substr(0, failOffset_ - bytes_.size()));
        return *sendFailure_;
    }
    bytes_.append(bytes);
    return PrinterStatus::Ready;
}

PrinterStatus RecordingPrinter::End() {
    if (!open_) return PrinterStatus::IoError;
    open_ = false;
    // A refused job is already closed, but not counted as finished.
    if (endFailure_) return *endFailure_;
    ++finished_;
    return PrinterStatus::Ready;
}

void RecordingPrinter::Abandon() {
    open_ = false;
    ++abandoned_;
}

void RecordingPrinter::FailFrom(std::size_t offset, PrinterStatus status) {
    failOffset_ = offset;
    sendFailure_ = status;
}

}  // namespace trovian
