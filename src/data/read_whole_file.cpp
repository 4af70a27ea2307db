/*
 * Reads files whole into a byte vector and words the failures for the command line. Both file
 * readers open the file, then share ReadFrom, which loops until the end of input, an error or the
 * size limit. ReadInventoryFile adds checks on kind and size; the two functions that report to err
 * call it on the data file and differ in how they treat a missing one. The vector is cleared
 * before ReadFrom runs, since its length serves as the file offset.
 */
#include "data/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>

#include "data/data_file.h"
#include "data/file_system.h"
#include "platform/cp437.h"
#include "platform/unique_fd.h"

namespace trovian {
namespace {

const std::string kDataName(kDataFileName);

// The folder by its full name, which says more than "." does; a control
// byte in it escaped, as the import's messages show one.
std::string CurrentFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    std::string shown;
    // Where the current folder cannot be found out, "." is shown after all.
    for (char ch : error ? std::string(".") : folder.string()) {
        auto code = static_cast<std::uint8_t>(ch);
        if (IsControlByte(code)) {
            AppendEscapedByte(code, shown);
        } else {
            shown += ch;
        }
    }
    return shown;
}

// Everything fd holds from its start, up to most bytes; more is refused.
std::error_code ReadFrom(int fd, std::vector<std::uint8_t>& bytes, std::size_t most) {
    std::uint8_t chunk[64 * 1024];
    bool seekable = true;
    for (;;) {
        // The bytes held so far give the next offset, so a short read continues where it stopped.
        ssize_t got = Files().Read(fd, chunk, sizeof chunk,
                                   seekable ? static_cast<off_t>(bytes.size()) : kStreamPlace);
        if (got < 0) {
            if (errno == EINTR) continue;
            // A pipe has no offsets: read it as it comes.
            if (errno == ESPIPE && seekable) {
                // The refused read took nothing, so the retry starts at the pipe's first waiting
                // byte.
                seekable = false;
                continue;
            }
            return LastFileError();
        }
        if (got == 0) return {};
        // Subtracting cannot wrap, as bytes never outgrows most, while adding could overflow with
        // kWholeFile. With most at 10 and 8 bytes held, a read of 2 is taken and one of 3 refused.
        if (static_cast<std::size_t>(got) > most - bytes.size())
            return std::make_error_code(std::errc::file_too_large);
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                              std::size_t most) {
    bytes.clear();
    UniqueFd fd(Files().Open(file.c_str(), O_RDONLY | O_CLOEXEC, 0), CloseFile);
    if (!fd) return LastFileError();
    return ReadFrom(fd.Get(), bytes, most);
}

std::error_code ReadInventoryFile(const std::string& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // O_NONBLOCK lets the open of a pipe with no writer return at once, so that the check for a
    // regular file can refuse it.
    UniqueFd fd(Files().Open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0), CloseFile);
    struct stat status {};
    if (!fd || Files().Stat(fd.Get(), status) != 0) return LastFileError();
    if (!S_ISREG(status.st_mode)) return DataError::NotRegularFile;
    if (status.st_size > kLargestFileRead) return DataError::TooLargeToRead;
    // Read a block at a time, and never past the largest: a file that grows
    // meanwhile is cut there.
    if (std::error_code error =
            ReadFrom(fd.Get(), bytes, static_cast<std::size_t>(kLargestFileRead)))
        return error == std::errc::file_too_large ? make_error_code(DataError::TooLargeToRead)
                                                  : error;
    return {};
}

bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes) {
    std::error_code error = ReadInventoryFile(kDataName, bytes);
    // bytes was cleared before the open, so the caller gets an inventory without records.
    if (error == std::errc::no_such_file_or_directory) return true;
    if (error) err << "trovian: " << ReadFailure(kDataFileName, kDataName, error) << '\n';
    return !error;
}

InventoryRead ReadInventoryFor(std::ostream& err, std::vector<std::uint8_t>& bytes) {
    std::error_code error = ReadInventoryFile(kDataName, bytes);
    if (error == std::errc::no_such_file_or_directory) {
        err << "trovian: no inventory in " << CurrentFolder() << " (no " << kDataFileName << ")\n";
        return InventoryRead::Missing;
    }
    if (error) {
        err << "trovian: " << ReadFailure(kDataFileName, kDataName, error) << '\n';
        return InventoryRead::Failed;
    }
    return InventoryRead::Read;
}

}  // namespace trovian
