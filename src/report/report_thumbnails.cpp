/*
 * Reads the data file and its extras, then writes one PNG for each item that has a readable
 * picture, with a list of their numbers and sizes. Thumbnail does the loading, turning and
 * flattening, and ThumbnailsCommand decides which picture stands for an item and stops at the
 * first write that fails.
 */
#include "report/report_thumbnails.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "data/exit_status.h"
#include "data/read_whole_file.h"
#include "report/report_extras.h"

namespace trovian {
namespace {

struct Unref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using OwnedPixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// The photo at most kThumbnailSide on its longer side, turned and opaque.
OwnedPixbuf Thumbnail(const std::string& file) {
    OwnedPixbuf loaded(gdk_pixbuf_new_from_file_at_scale(file.c_str(), kThumbnailSide,
                                                         kThumbnailSide, TRUE, nullptr));
    if (!loaded) return nullptr;
    OwnedPixbuf turned(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    // A null result passes through here as well, so the caller tests only once.
    if (!turned || !gdk_pixbuf_get_has_alpha(turned.get())) return turned;
    constexpr guint32 kWhite = 0xFFFFFFFF;
    constexpr int kCheckSize = 8;
    // Read after the turn, which can swap width and height.
    const int width = gdk_pixbuf_get_width(turned.get()),
              height = gdk_pixbuf_get_height(turned.get());
    // Both colours of the checkerboard are white, which makes it a plain white background.
    return OwnedPixbuf(gdk_pixbuf_composite_color_simple(
        turned.get(), width, height, GDK_INTERP_BILINEAR, 255, kCheckSize, kWhite, kWhite));
}

}  // namespace

int ThumbnailsCommand(const std::string& folder, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFileFor(err, bytes)) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    ReportRequest request;
    if (!ReadReportExtras(records, request, err)) return kToolFailed;
    std::ofstream list(std::filesystem::path(folder) / kThumbnailList);
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        for (const ReportAttachment& attachment : request.items[i].attachments) {
            if (attachment.kind != AttachmentKind::Picture) continue;
            OwnedPixbuf thumbnail = Thumbnail(attachment.file);
            if (!thumbnail) continue;  // the next picture, then
            // The item's position counted from 1. Items without a usable picture leave gaps: if
            // only the first and third have one, the files are 1.png and 3.png.
            const std::string number = std::to_string(i + 1);
            const std::string png = (std::filesystem::path(folder) / (number + ".png")).string();
            if (!gdk_pixbuf_save(thumbnail.get(), png.c_str(), "png", nullptr, nullptr)) {
                err << "trovian: cannot write a thumbnail to " << folder << '\n';
                return kToolFailed;
            }
            list << number << ' ' << gdk_pixbuf_get_width(thumbnail.get()) << ' '
                 << gdk_pixbuf_get_height(thumbnail.get()) << '\n';
            // One thumbnail for each item; its remaining attachments are not tried.
            break;
        }
    }
    // Also catches a list that could not be opened, since the stream stays failed from then on.
    if (!list.flush()) {
        err << "trovian: cannot write the list of thumbnails to " << folder << '\n';
        return kToolFailed;
    }
    return kToolDone;
}

}  // namespace trovian
