// trovian export [FILE]: the inventory as CSV.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "data/data_file.h"
#include "data/file_system.h"
#include "tools/csv.h"
#include "tools/tool_commands.h"
#include "ui/money_format.h"

namespace trovian {
namespace {

// Written under a temporary name and renamed into place, so a failed
// export leaves no half file behind and an older export stays whole.
std::error_code WriteFileInPlace(const std::string& file, std::string_view text) {
    // The temporary file lies in the target's directory, so the rename stays within one file
    // system. The process number keeps two exports running at once apart.
    std::string temporary = file + ".tmp" + std::to_string(getpid());
    int fd =
        Files().Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // With O_EXCL an existing file of that name makes the open fail, and returning here leaves
    // that file alone instead of unlinking it.
    if (fd < 0) return LastFileError();
    std::error_code error = WriteAll(fd, text.data(), text.size(), 0);
    // The bytes are flushed before the rename, so the final name does not come to stand for
    // unwritten data. The descriptor is closed even after a failure, and the first error is the
    // one kept.
    if (!error && Files().Flush(fd) != 0) error = LastFileError();
    if (Files().Close(fd) != 0 && !error) error = LastFileError();
    if (!error && Files().Rename(temporary.c_str(), file.c_str()) != 0) error = LastFileError();
    if (error) Files().Unlink(temporary.c_str());
    return error;
}

// The CSV must not land where the records are, whatever path names them.
bool IsTheDataFile(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    // This finds links to the same file, but needs the files to exist. The resolved paths below
    // also cover a data file that is not there yet.
    if (fs::equivalent(file, kDataFileName, error)) return true;
    fs::path data = fs::weakly_canonical(kDataFileName, error);
    if (error) return false;
    fs::path target = fs::weakly_canonical(file, error);
    return !error && target == data;
}

}  // namespace

// Both the header and the rows follow CsvColumns, so names and values stay aligned when that table
// changes. Without records the result is the header alone.
std::string ExportCsv(const std::vector<InventoryRecord>& records) {
    std::vector<std::string> fields;
    for (const CsvColumn& column : CsvColumns)
        fields.emplace_back(column.Name);
    std::string csv = CsvRow(fields);
    for (const InventoryRecord& record : records) {
        fields.clear();
        for (const CsvColumn& column : CsvColumns) {
            if (column.field == ItemField::Value) {
                fields.push_back(MoneyNumber(record.Value()));
            } else {
                fields.push_back(Cp437ToUtf8(TrimmedText(record, column.field)));
            }
        }
        csv += CsvRow(fields);
    }
    return csv;
}

int ExportCommand(const std::optional<std::string>& file, std::ostream& out, std::ostream& err) {
    if (file && IsTheDataFile(*file)) {
        err << "trovian: will not export over the inventory itself, " << kDataFileName << '\n';
        return kToolFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFileFor(err, bytes)) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    std::string csv = ExportCsv(records);
    // Standard output gets the CSV and nothing else, so it can be piped on; the count is reported
    // only when a file was named.
    if (!file) {
        out << csv;
        return kToolDone;
    }
    if (std::error_code error = WriteFileInPlace(*file, csv)) {
        err << "trovian: cannot write " << *file << ": " << Reason(error) << '\n';
        return kToolFailed;
    }
    out << Counted(records.size(), "item") << " exported to " << *file << '\n';
    return kToolDone;
}

}  // namespace trovian
