/*
 * Copies attachments into a folder where each file's name is the SHA-256 of its bytes, works out
 * media types, and deletes files the store no longer refers to. Storing goes through a temporary
 * name: bytes are hashed while they are copied, and only a complete, flushed copy is renamed to
 * its digest. Removal compares the same digest names with the store's references, so the temporary
 * names fall outside it. Media types come from the content first and the extension second.
 */
#include "data/attachment_files.h"

#include <fcntl.h>
#include <magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>

#include "data/data_file.h"
#include "data/file_system.h"
#include "data/sha256.h"
#include "data/shared_library.h"
#include "platform/unique_fd.h"

namespace trovian {

namespace {

constexpr std::size_t kHexDigestLength = 64;

// Lowercase only: a 64-character name with an uppercase A in it is not taken for a stored file and
// so stays in the folder.
bool IsDigestName(std::string_view name) {
    return name.size() == kHexDigestLength && std::ranges::all_of(name, [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) &&
                      !std::isupper(static_cast<unsigned char>(c));
           });
}

struct ExtensionType {
    std::string_view extension;
    std::string_view mediaType;
};
constexpr ExtensionType ExtensionTypes[] = {
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".heic", "image/heic"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".pdf", "application/pdf"},
    {".txt", "text/plain"},
    {".html", "text/html"},
    {".doc", "application/msword"},
    {".odt", "application/vnd.oasis.opendocument.text"},
};

constexpr std::string_view kUnknownType = "application/octet-stream";

std::string TypeByExtension(const std::string& path) {
    // Lowered before the lookup, since the table holds lowercase only: scan.JPG gives .jpg and so
    // image/jpeg, while a name without an extension falls through to the unknown type.
    std::string extension = std::filesystem::path(path).extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ExtensionType& entry : ExtensionTypes) {
        if (entry.extension == extension) return std::string(entry.mediaType);
    }
    return std::string(kUnknownType);
}

// libmagic's functions, found when a file is first attached: the program
// and its other commands start without it and the compression libraries it
// reads through.
struct MagicLibrary {
    SharedLibrary library{"libmagic.so.1"};
    decltype(&magic_open) open = library.Find("magic_open");
    decltype(&magic_load) load = library.Find("magic_load");
    decltype(&magic_file) file = library.Find("magic_file");
    decltype(&magic_close) close = library.Find("magic_close");
};

// The type libmagic reads in the file, or nothing where it cannot.
std::string TypeByContent(const std::string& path) {
    // Static, so the library is looked up on the first call only; a failed load is kept too, and
    // later calls return empty at once.
    static const MagicLibrary magic;
    if (magic.library.Error()) return {};
    magic_t cookie = magic.open(MAGIC_MIME_TYPE | MAGIC_ERROR);
    if (cookie == nullptr) return {};
    std::string type;
    if (magic.load(cookie, nullptr) == 0) {
        // The text belongs to the cookie, so it is copied into type before the cookie is closed.
        if (const char* found = magic.file(cookie, path.c_str())) type = found;
    }
    magic.close(cookie);
    return type;
}

}  // namespace

std::string MediaTypeOf(const std::string& path) {
    const std::string type = TypeByContent(path);
    // Plain bytes tell libmagic nothing; the name may.
    if (!type.empty() && type != kUnknownType && type != "application/x-empty") return type;
    return TypeByExtension(path);
}

std::string DefaultKindFor(const std::string& mediaType) {
    return mediaType.starts_with("image/") ? "photo" : "receipt";
}

std::string AttachmentFilePath(const std::string& folder, const Attachment& attachment) {
    return (std::filesystem::path(folder) / attachment.sha256).string();
}

std::error_code StoreAttachmentFile(const std::string& source, const std::string& folder,
                                    StoredFile& stored) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file test
    // below then turns it away.
    UniqueFd in(Files().Open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0),
                CloseFile);
    struct stat status {};
    if (!in || Files().Stat(in.Get(), status) != 0) return LastFileError();
    if (!S_ISREG(status.st_mode)) return DataError::NotRegularFile;

    std::error_code made;
    std::filesystem::create_directory(folder, made);
    if (made) return made;
    // A name of our own while the copy is made, never a file already there.
    const std::string incoming =
        (std::filesystem::path(folder) / (".incoming-" + std::to_string(getpid()))).string();
    // A copy left by a stopped run with the same process id would make the exclusive create fail.
    Files().Unlink(incoming.c_str());
    UniqueFd out = CreateNewFile(incoming, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (!out) return LastFileError();
    // The error argument is evaluated before this body runs, so the unlink here cannot overwrite
    // the errno it came from.
    auto fail = [&](std::error_code error) {
        out.Reset();
        Files().Unlink(incoming.c_str());
        return error;
    };

    Sha256 hasher;
    std::array<std::uint8_t, 1 << 16> buffer{};
    off_t offset = 0;
    for (;;) {
        ssize_t got = Files().Read(in.Get(), buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(LastFileError());
        }
        if (got == 0) break;
        hasher.Update({buffer.data(), static_cast<std::size_t>(got)});
        if (std::error_code error = WriteAll(out.Get(), buffer.data(), got, offset))
            return fail(error);
        offset += got;
    }
    if (Files().Flush(out.Get()) != 0) return fail(LastFileError());
    stored.sha256 = hasher.FinishHex();
    // After the loop offset is the number of bytes copied, which can differ from the size the
    // source had when it was opened.
    stored.size = offset;
    const std::string target = (std::filesystem::path(folder) / stored.sha256).string();
    // Where the digest is already stored, the rename replaces it with identical bytes, so
    // attaching twice needs no check.
    if (Files().Rename(incoming.c_str(), target.c_str()) != 0) return fail(LastFileError());
    return FlushFolder(folder);
}

std::error_code RemoveUnreferencedFiles(ExtrasStore& store, const std::string& folder) {
    std::set<std::string> referenced;
    // Read before anything is deleted: going on with a partial set would count live attachments as
    // unreferenced.
    if (std::error_code error = store.ReferencedFiles(referenced)) return error;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error == std::errc::no_such_file_or_directory) return {};
    if (error) return error;
    bool removed = false;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!IsDigestName(name) || referenced.contains(name)) continue;
        if (Files().Unlink(entry.path().c_str()) != 0) return LastFileError();
        removed = true;
    }
    return removed ? FlushFolder(folder) : std::error_code{};
}

}  // namespace trovian
