// The attachments' files in "Trovian.Files/", each under the SHA-256 of its
// bytes: the same file attached twice is stored once, and a file goes only
// when nothing (no item, no undo step) refers to it any more.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "data/extras_store.h"

namespace trovian {

struct StoredFile {
    std::string sha256;
    std::int64_t size = 0;
};

// Copies the regular file at source into folder (made where missing) under
// its SHA-256, flushed to disk before it takes that name.
std::error_code StoreAttachmentFile(const std::string& source, const std::string& folder,
                                    StoredFile& stored);
// The media type of the file at path by its content (libmagic), else by its
// name's extension; "application/octet-stream" when neither tells.
std::string MediaTypeOf(const std::string& path);
// The kind an attachment gets when none is asked for: a picture is a photo,
// anything else a receipt.
std::string DefaultKindFor(const std::string& mediaType);
// Where an attachment's file is.
std::string AttachmentFilePath(const std::string& folder, const Attachment& attachment);
// Removes the files in folder that the store no longer refers to; only
// names made of 64 hex digits are ours to remove.
std::error_code RemoveUnreferencedFiles(ExtrasStore& store, const std::string& folder);

}  // namespace trovian
