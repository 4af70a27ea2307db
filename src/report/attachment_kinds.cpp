// Which attachments the PDF draws: the image library (gdk-pixbuf) reads the
// pictures, and poppler counts a PDF's pages.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <poppler.h>

#include <filesystem>

#include "report/report_extras.h"

namespace trovian {

// The file's content decides first and the declared media type second: a file the image library
// recognises, with a size above zero, is a picture even if it was stored under another type.
void ClassifyAttachment(ReportAttachment& attachment, std::string_view mediaType) {
    int width = 0, height = 0;
    if (gdk_pixbuf_get_file_info(attachment.file.c_str(), &width, &height) != nullptr &&
        width > 0 && height > 0) {
        attachment.kind = AttachmentKind::Picture;
        return;
    }
    attachment.kind = AttachmentKind::Other;
    if (mediaType != "application/pdf") return;
    // Set before the file is opened, so a PDF that poppler cannot open is still listed as one,
    // with the page count the caller gave it.
    attachment.kind = AttachmentKind::Pdf;
    GError* error = nullptr;
    std::error_code ignored;
    // g_filename_to_uri takes absolute paths alone.
    const std::string absolute = std::filesystem::absolute(attachment.file, ignored).string();
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        return;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (document == nullptr) {
        g_clear_error(&error);
        return;
    }
    attachment.pages = poppler_document_get_n_pages(document);
    g_object_unref(document);
}

}  // namespace trovian
