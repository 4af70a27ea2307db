/*
 * Turns a finished page layout into PDF bytes, and measures text through pango for callers that
 * need sizes beforehand. ReportPdf opens a cairo surface that streams into a string, sets the
 * metadata and prepares the photos on several threads before it draws. It then walks pages and
 * rows in order: boxes, photos, then text, with Tagger opening and closing structure tags around
 * the last two. PreparePhotos and the drawing loop must visit the pictures in the same order,
 * since one running index pairs them. The string is complete only once the surface has been
 * finished.
 */
#include "report/report_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "data/program_names.h"

namespace trovian {
namespace {

struct FontOfStyle {
    ReportStyle style;
    const char* description;  // family and weight
    double points;
};

// Looked up by the numeric value of the style, not by searching, so the entries must stay in the
// order of ReportStyle's enumerators and none may be left out.
constexpr FontOfStyle kFonts[] = {
    {ReportStyle::Body, "DejaVu Sans", 9},
    {ReportStyle::Bold, "DejaVu Sans Bold", 9},
    {ReportStyle::Small, "DejaVu Sans", 7.5},
    {ReportStyle::Heading, "DejaVu Sans Bold", 11},
    {ReportStyle::Title, "DejaVu Sans Bold", 20},
    {ReportStyle::Margin, "DejaVu Sans", 7.5},
    {ReportStyle::Identifier, "DejaVu Sans Mono", kIdentifierPoints},
};

// Photos go into the PDF at this resolution at most, as JPEG.
constexpr double kPhotoDotsPerInch = 150;
constexpr double kPointsPerInch = 72;
// Text, not a number, because gdk-pixbuf takes its save options as strings.
constexpr const char* kPhotoQuality = "85";
// Upper limit on the threads that decode photos, the calling thread included.
constexpr std::size_t kMostPhotoThreads = 8;

// Makes a C library's free function into a stateless deleter for unique_ptr, which calls it only
// for a pointer that is not null.
template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freed<T, Free>>;

void FreeObject(void* object) {
    g_object_unref(object);
}
// g_object_unref takes an untyped pointer, while Owned needs a function of the exact type
// void(T*); this template supplies one for each GObject type.
template <typename T>
void Unref(T* object) {
    FreeObject(object);
}
using OwnedPixbuf = Owned<GdkPixbuf, Unref<GdkPixbuf>>;

// One pango context and one layout for every text: metrics unhinted, as
// a PDF has them, and sizes in points whatever the resolution.
class ReportFonts : public TextMeasure {
  public:
    ReportFonts() {
        context_.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        Owned<cairo_font_options_t, cairo_font_options_destroy> options(
            cairo_font_options_create());
        // Hinting would fit metrics and shapes to a pixel grid, and text measured that way would
        // not match the scalable text in the PDF.
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_.get(), options.get());
        // Glyphs at their true advances: rounded to whole points, small
        // type would come out wider than the font has it.
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
        layout_.reset(pango_layout_new(context_.get()));
    }

    using TextMeasure::LineHeight;
    using TextMeasure::Width;
    using TextMeasure::Wrap;

    // Breaks the text at width and returns the lines without their trailing blanks. Pango's
    // start_index and length count bytes, not characters, so they cut the UTF-8 text directly. An
    // empty text still gives one line.
    std::vector<std::string> Wrap(std::string_view text, double width, ReportStyle style,
                                  double points) override {
        Set(text, style, points, width);
        std::vector<std::string> lines;
        for (int i = 0, count = pango_layout_get_line_count(layout_.get()); i < count; ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), i);
            lines.emplace_back(
                WithoutTrailingBlanks(text.substr(static_cast<std::size_t>(line->start_index),
                                                  static_cast<std::size_t>(line->length))));
        }
        return lines;
    }

    // Width of the text unwrapped, in points: pango answers in units of 1/PANGO_SCALE, so 10240
    // units are 10 points.
    double Width(std::string_view text, ReportStyle style, double points) override {
        Set(text, style, points, -1);
        int width = 0, height = 0;
        pango_layout_get_size(layout_.get(), &width, &height);
        return static_cast<double>(width) / PANGO_SCALE;
    }

    // Height of one line, measured once for each style and size and then remembered. The key holds
    // the resolved size, so a call with 0 points and one naming the style's own size share an
    // entry.
    double LineHeight(ReportStyle style, double points) override {
        auto key = std::pair(style, SizeOf(style, points));
        auto known = lineHeights_.find(key);
        if (known != lineHeights_.end()) return known->second;
        Set("Ag", style, points, -1);
        int unitsWide = 0, unitsHigh = 0;
        pango_layout_get_size(layout_.get(), &unitsWide, &unitsHigh);
        double height = static_cast<double>(unitsHigh) / PANGO_SCALE;
        lineHeights_[key] = height;
        return height;
    }

    // Draws without wrapping, with the top left corner of the text at x and top; the caller has
    // already broken the text into lines.
    void Draw(cairo_t* cr, std::string_view text, ReportStyle style, double points, double x,
              double top) {
        Set(text, style, points, -1);
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, layout_.get());
    }

  private:
    // Zero or a negative size means the style's own size from kFonts.
    static double SizeOf(ReportStyle style, double points) {
        return points > 0 ? points : kFonts[static_cast<int>(style)].points;
    }

    // Fonts are created on first use and kept in the map, which owns them; the returned pointer is
    // valid as long as this object.
    PangoFontDescription* FontOf(ReportStyle style, double points) {
        auto key = std::pair(style, SizeOf(style, points));
        auto& font = fonts_[key];
        if (!font) {
            font.reset(
                pango_font_description_from_string(kFonts[static_cast<int>(style)].description));
            // The description names no size. An absolute one is not scaled by the font map's
            // resolution, so 9 points stay 9 units of the PDF page.
            pango_font_description_set_absolute_size(font.get(), key.second * PANGO_SCALE);
        }
        return font.get();
    }

    // Sets everything about the shared layout that the methods vary, so nothing is left over from
    // the previous text. Each of them must call it before it reads or shows the layout. A negative
    // width turns wrapping off.
    void Set(std::string_view text, ReportStyle style, double points, double width) {
        pango_layout_set_font_description(layout_.get(), FontOf(style, points));
        pango_layout_set_width(layout_.get(),
                               width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
        // Breaks between words, and inside a word only where it is too long for a line by itself.
        pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
        // The length is passed because a string_view need not end in a null byte.
        pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
    }

    Owned<PangoContext, Unref<PangoContext>> context_;
    Owned<PangoLayout, Unref<PangoLayout>> layout_;
    std::map<std::pair<ReportStyle, double>,
             Owned<PangoFontDescription, pango_font_description_free>>
        fonts_;
    std::map<std::pair<ReportStyle, double>, double> lineHeights_;
};

// Cairo's write callback: it is called repeatedly with successive pieces of the document, and
// closure is the string that collects them.
cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The colour follows from the kind of box: blue for a bar, mid grey for a rule, light grey for a
// background. The bar is tested first, so a bar no higher than kRuleLimit still comes out blue.
void DrawBox(cairo_t* cr, const ReportBox& box, double rowTop) {
    constexpr double kRuleLimit = 1;  // a box this thin is a rule
    if (box.bar) {
        cairo_set_source_rgb(cr, 0.22, 0.42, 0.68);
    } else if (box.height <= kRuleLimit) {
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    } else {
        cairo_set_source_rgb(cr, 0.91, 0.92, 0.94);
    }
    cairo_rectangle(cr, box.x, rowTop + box.top, box.width, box.height);
    cairo_fill(cr);
}

// The photo as the PDF keeps it: turned as its camera said, no larger than
// the frame needs at kPhotoDotsPerInch, on white where it had transparency,
// and its JPEG bytes, which the PDF holds instead of the pixels.
std::optional<std::string> PreparePhoto(const std::string& file, double frameWidth,
                                        double frameHeight) {
    // Large enough for either way the photo may be turned.
    const double frameDots = std::max(frameWidth, frameHeight) * kPhotoDotsPerInch / kPointsPerInch;
    // Both limits are the longer side of the frame, since the turn comes after loading. A frame of
    // 144 by 72 points gives 144 * 150 / 72 = 300 dots, so a photo of 4000 by 3000 is loaded as
    // 300 by 225.
    const int side = static_cast<int>(std::ceil(frameDots));
    GError* error = nullptr;
    OwnedPixbuf loaded(gdk_pixbuf_new_from_file_at_scale(file.c_str(), side, side, TRUE, &error));
    if (error != nullptr) g_error_free(error);
    if (!loaded) return std::nullopt;
    // May return another reference to the same pixbuf instead of a new one; either way it is a
    // reference of its own, released separately from loaded.
    OwnedPixbuf turned(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!turned) return std::nullopt;
    const int width = gdk_pixbuf_get_width(turned.get());
    const int height = gdk_pixbuf_get_height(turned.get());
    // Now that the orientation is known, the photo is fitted to the real frame. For 300 by 225 in
    // a frame of 300 by 150 dots the scale is min(1, 0.667, 1), which gives 200 by 150.
    double scale = std::min({frameWidth * kPhotoDotsPerInch / kPointsPerInch / width,
                             frameHeight * kPhotoDotsPerInch / kPointsPerInch / height, 1.0});
    // At least one dot each way: a very narrow photo could round to 0, and a pixbuf needs positive
    // sides.
    const int dotsWide = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int dotsHigh = std::max(1, static_cast<int>(std::lround(height * scale)));
    // Transparency becomes white: a JPEG has none.
    OwnedPixbuf flat(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, dotsWide, dotsHigh));
    if (!flat) return std::nullopt;
    // Computed again from the rounded sizes, so that the scaled photo covers the target to its
    // last row and column.
    const double scaleX = static_cast<double>(dotsWide) / width;
    const double scaleY = static_cast<double>(dotsHigh) / height;
    if (gdk_pixbuf_get_has_alpha(turned.get())) {
        constexpr guint32 kWhite = 0xFFFFFFFF;
        constexpr int kOpaque = 255;
        gdk_pixbuf_fill(flat.get(), kWhite);
        gdk_pixbuf_composite(turned.get(), flat.get(), 0, 0, dotsWide, dotsHigh, 0, 0, scaleX,
                             scaleY, GDK_INTERP_BILINEAR, kOpaque);
    } else {
        gdk_pixbuf_scale(turned.get(), flat.get(), 0, 0, dotsWide, dotsHigh, 0, 0, scaleX, scaleY,
                         GDK_INTERP_BILINEAR);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    // error is still null here, as GLib requires, because a failed load has already returned.
    if (!gdk_pixbuf_save_to_buffer(flat.get(), &buffer, &size, "jpeg", &error, "quality",
                                   kPhotoQuality, nullptr)) {
        if (error != nullptr) g_error_free(error);
        return std::nullopt;
    }
    std::string jpeg(buffer, size);
    g_free(buffer);
    return jpeg;
}

// Every photo of the layout made ready, in the order the pages draw them:
// the decoding, the largest part of the work, runs on every processor.
std::vector<std::optional<std::string>> PreparePhotos(const ReportLayout& layout) {
    // The addresses point into the layout, which must stay unchanged until the threads have been
    // joined.
    std::vector<const ReportPicture*> pictures;
    for (const ReportPage& page : layout.pages) {
        for (const ReportRow& row : page.rows) {
            for (const ReportPicture& picture : row.pictures)
                pictures.push_back(&picture);
        }
    }
    // Sized in advance, so that the threads fill separate elements and the vector never
    // reallocates under them.
    std::vector<std::optional<std::string>> photos(pictures.size());
    std::atomic<std::size_t> next = 0;
    // Each thread claims the next index from the atomic counter until none are left. No index is
    // given out twice, so writing to photos needs no lock, and a slow photo holds up only its own
    // thread.
    auto work = [&] {
        for (std::size_t i = next++; i < pictures.size(); i = next++)
            photos[i] = PreparePhoto(pictures[i]->file, pictures[i]->width, pictures[i]->height);
    };
    // hardware_concurrency may return 0, hence the minimum of 1. With 8 processors and 3 pictures
    // this gives 3: two workers and the calling thread. With no pictures it gives 0, no worker
    // starts and work returns at once.
    const std::size_t threads = std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMostPhotoThreads, pictures.size()});
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    return photos;
}

// Called by cairo when it no longer needs the JPEG bytes attached to a surface.
void FreeString(void* data) {
    delete static_cast<std::string*>(data);
}

// Draws the photo centred in its frame. The surface's pixels (the small
// JPEG decoded again) are only the fallback: the PDF takes the JPEG bytes
// attached to it.
bool DrawPhoto(cairo_t* cr, const ReportPicture& picture, double rowTop,
               std::optional<std::string>& photo) {
    // Returns false, having drawn nothing, when the photo could not be prepared or decoded or its
    // surface could not be set up; the caller then draws an empty frame.
    if (!photo) return false;
    Owned<GdkPixbufLoader, Unref<GdkPixbufLoader>> loader(gdk_pixbuf_loader_new());
    const bool read =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(photo->data()),
                                photo->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    // The pixbuf belongs to the loader and must not be released here; it lives until loader goes
    // out of scope.
    GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf == nullptr) return false;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    Owned<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards.
    cairo_surface_flush(surface.get());
    unsigned char* to = cairo_image_surface_get_data(surface.get());
    const int toStride = cairo_image_surface_get_stride(surface.get());
    const guchar* from = gdk_pixbuf_read_pixels(pixbuf);
    const int fromStride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int y = 0; y < height; ++y) {
        // An RGB24 pixel is a 32-bit word in native byte order with red in bits 16 to 23, so it is
        // built by shifting and not byte by byte. Both strides are in bytes and may include
        // padding, so each row starts from its own offset.
        auto* row = reinterpret_cast<std::uint32_t*>(to + y * toStride);
        const guchar* pixel = from + y * fromStride;
        for (int x = 0; x < width; ++x, pixel += channels)
            row[x] = (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
    }
    cairo_surface_mark_dirty(surface.get());
    // The bytes must outlive this function, because the PDF may read them later. They move to the
    // heap and belong to the surface once the call below succeeds; if it fails they are deleted
    // here. The caller's photo is used up.
    auto* jpeg = new std::string(std::move(*photo));
    if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                    reinterpret_cast<const unsigned char*>(jpeg->data()),
                                    jpeg->size(), FreeString, jpeg) != CAIRO_STATUS_SUCCESS) {
        delete jpeg;
        return false;
    }
    // Fits the whole photo into the frame and keeps its proportions. A JPEG of 200 by 150 in a
    // frame of 144 by 72 points has scale min(0.72, 0.48) = 0.48, is drawn 96 by 72, and starts 24
    // points in from the left.
    const double scale = std::min(picture.width / width, picture.height / height);
    const double drawnWidth = width * scale, drawnHeight = height * scale;
    // Save and restore keep the move and the scale from affecting what is drawn next.
    cairo_save(cr);
    cairo_translate(cr, picture.x + (picture.width - drawnWidth) / 2,
                    rowTop + picture.top + (picture.height - drawnHeight) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

// A frame where a photo could not be read, so the page says so.
void DrawMissingPhoto(cairo_t* cr, const ReportPicture& picture, double rowTop) {
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 0.6);
    cairo_rectangle(cr, picture.x, rowTop + picture.top, picture.width, picture.height);
    cairo_stroke(cr);
}

// The tags of a row of each role, and of its cells where they have their own.
struct RoleTags {
    ReportRole role;
    const char* row;        // nothing for an artifact
    const char* firstCell;  // the tags of its cells, when they have their own
    const char* otherCells;
};
// Indexed by the numeric value of the role, so the order must be that of ReportRole's enumerators.
// Where the cell tags are null, the text belongs directly to the row's tag.
constexpr RoleTags kRoleTags[] = {
    {ReportRole::Artifact, nullptr, nullptr, nullptr},
    {ReportRole::Heading1, "H1", nullptr, nullptr},
    {ReportRole::Heading2, "H2", nullptr, nullptr},
    {ReportRole::Paragraph, "P", nullptr, nullptr},
    {ReportRole::TableHeaderRow, "TR", "TH", "TH"},
    {ReportRole::TableRow, "TR", "TD", "TD"},
    {ReportRole::LabelledRow, "TR", "TH", "TD"},
    {ReportRole::Figure, "Figure", "Caption", "Caption"},
};

const RoleTags& TagsOf(ReportRole role) {
    return kRoleTags[static_cast<std::size_t>(role)];
}

// The structure a screen reader follows: headings, paragraphs, tables of
// rows of header and data cells, figures. Rows that are artifacts (page
// headers, a repeated table header) stay outside it; the rows of a table
// stay in one across pages.
class Tagger {
  public:
    // Opens the root tag at once, so Finish must be called after the last row to close it. Cairo
    // needs tags properly nested, so each Row and BeginCell needs its matching end.
    explicit Tagger(cairo_t* cr) : cr_(cr) { Begin("Document"); }

    void Row(ReportRole role) {
        const RoleTags& tags = TagsOf(role);
        // Returns before inTable_ is touched, and that keeps a table open across an artifact: a
        // TableRow, an Artifact and another TableRow all fall within one Table, while a Paragraph
        // closes it.
        if (tags.row == nullptr) return;
        bool tableRow = std::string_view(tags.row) == "TR";
        // Only a change between table and other rows opens or closes a Table. Two tables with no
        // tagged row between them therefore become one.
        if (tableRow != inTable_) {
            if (inTable_)
                End("Table");
            else
                Begin("Table");
            inTable_ = tableRow;
        }
        Begin(tags.row);
    }
    void EndRow(ReportRole role) {
        if (const char* tag = TagsOf(role).row) End(tag);
    }
    void BeginCell(ReportRole role, std::size_t cell) {
        if (const char* tag = CellTag(role, cell)) Begin(tag);
    }
    void EndCell(ReportRole role, std::size_t cell) {
        if (const char* tag = CellTag(role, cell)) End(tag);
    }
    void Finish() {
        if (inTable_) End("Table");
        End("Document");
    }

  private:
    // The first cell may differ from the rest: in a LabelledRow cell 0 is a TH and the later ones
    // are TD.
    static const char* CellTag(ReportRole role, std::size_t cell) {
        return cell == 0 ? TagsOf(role).firstCell : TagsOf(role).otherCells;
    }
    void Begin(const char* tag) { cairo_tag_begin(cr_, tag, ""); }
    void End(const char* tag) { cairo_tag_end(cr_, tag); }

    cairo_t* cr_;
    bool inTable_ = false;
};

// ISO 8601 date and time, without a time zone. A tm counts years from 1900 and months from 0, so
// tm_year 125 and tm_mon 0 give 2025-01.
std::string PdfDate(const std::tm& made) {
    char date[96];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", made.tm_year + 1900,
                  made.tm_mon + 1, made.tm_mday, made.tm_hour, made.tm_min, made.tm_sec);
    return date;
}

}  // namespace

std::unique_ptr<TextMeasure> MakeReportFonts() {
    return std::make_unique<ReportFonts>();
}

std::string ReportPdf(const ReportLayout& layout, const std::tm& made) {
    // Declared before the surface so that it outlives it: cairo keeps this address and writes
    // through it until the surface is finished.
    std::string pdf;
    Owned<cairo_surface_t, cairo_surface_destroy> surface(cairo_pdf_surface_create_for_stream(
        AppendTo, &pdf, layout.paper.width, layout.paper.height));
    cairo_surface_t* document = surface.get();
    std::string creator = std::string(ProgramName) + " " + std::string(VersionText);
    const std::pair<cairo_pdf_metadata_t, const std::string*> metadata[] = {
        {CAIRO_PDF_METADATA_TITLE, &layout.title},
        {CAIRO_PDF_METADATA_AUTHOR, &layout.author},
        {CAIRO_PDF_METADATA_SUBJECT, &layout.subject},
        {CAIRO_PDF_METADATA_KEYWORDS, &layout.keywords},
        {CAIRO_PDF_METADATA_CREATOR, &creator},
    };
    for (const auto& [key, value] : metadata) {
        // An empty field is left out of the document.
        if (!value->empty()) cairo_pdf_surface_set_metadata(document, key, value->c_str());
    }
    cairo_pdf_surface_set_metadata(document, CAIRO_PDF_METADATA_CREATE_DATE, PdfDate(made).c_str());

    ReportFonts fonts;
    Owned<cairo_t, cairo_destroy> context(cairo_create(document));
    cairo_t* cr = context.get();
    Tagger tags(cr);
    std::vector<std::optional<std::string>> photos = PreparePhotos(layout);
    // Counts pictures across all pages. It advances for a failed photo too, or every later picture
    // would get its neighbour's image.
    std::size_t photo = 0;
    for (const ReportPage& page : layout.pages) {
        for (const ReportRow& row : page.rows) {
            // Boxes come first so that photos and text lie on top of them, and before the row's
            // tag opens so that they stay out of its structure.
            for (const ReportBox& box : row.boxes)
                DrawBox(cr, box, row.top);
            tags.Row(row.role);
            // Inside the row's tag but before its cells, so a Figure contains the picture and then
            // its Caption.
            for (const ReportPicture& picture : row.pictures) {
                if (!DrawPhoto(cr, picture, row.top, photos[photo++]))
                    DrawMissingPhoto(cr, picture, row.top);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const ReportCell& cell = row.cells[c];
                tags.BeginCell(row.role, c);
                double top = row.top + cell.top;
                for (const std::string& line : cell.lines) {
                    double x = cell.x;
                    if (cell.rightAligned)
                        x += cell.width - fonts.Width(line, cell.style, cell.points);
                    fonts.Draw(cr, line, cell.style, cell.points, x, top);
                    top += fonts.LineHeight(cell.style, cell.points);
                }
                tags.EndCell(row.role, c);
            }
            tags.EndRow(row.role);
        }
        cairo_show_page(cr);
    }
    tags.Finish();
    for (const ReportBookmark& bookmark : layout.bookmarks) {
        char target[96];
        // Cairo counts pages from 1 and the layout from 0, so page 0 becomes "page=1".
        std::snprintf(target, sizeof target, "page=%zu pos=[%.2f %.2f]", bookmark.page + 1,
                      kReportMargin, bookmark.top);
        cairo_pdf_surface_add_outline(document, CAIRO_PDF_OUTLINE_ROOT, bookmark.title.c_str(),
                                      target, static_cast<cairo_pdf_outline_flags_t>(0));
    }
    // The context goes before the surface is finished, since nothing may be drawn on it
    // afterwards.
    context.reset();
    cairo_surface_finish(document);
    // Finishing writes the end of the document and can itself fail, so the status is read after
    // it. A surface keeps its error, so an earlier failure to write shows here too.
    if (cairo_surface_status(document) != CAIRO_STATUS_SUCCESS) return {};
    return pdf;
}

}  // namespace trovian
