#include "report/report_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>

#include "data/program_names.h"

namespace trovian {
namespace {

struct FontOfStyle {
    ReportStyle style;
    const char* description;  // family and weight
    double points;
};

constexpr FontOfStyle kFonts[] = {
    {ReportStyle::Body, "DejaVu Sans", 9},        {ReportStyle::Bold, "DejaVu Sans Bold", 9},
    {ReportStyle::Small, "DejaVu Sans", 7.5},     {ReportStyle::Heading, "DejaVu Sans Bold", 11},
    {ReportStyle::Title, "DejaVu Sans Bold", 20}, {ReportStyle::Margin, "DejaVu Sans", 7.5},
};

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freed<T, Free>>;

void FreeObject(void* object) {
    g_object_unref(object);
}
template <typename T>
void Unref(T* object) {
    FreeObject(object);
}

// One pango context and one layout for every text: metrics unhinted, as
// a PDF has them, and sizes in points whatever the resolution.
class ReportFonts : public TextMeasure {
  public:
    ReportFonts() {
        context_.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        Owned<cairo_font_options_t, cairo_font_options_destroy> options(
            cairo_font_options_create());
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_.get(), options.get());
        layout_.reset(pango_layout_new(context_.get()));
        for (const FontOfStyle& font : kFonts) {
            PangoFontDescription* description =
                pango_font_description_from_string(font.description);
            pango_font_description_set_absolute_size(description, font.points * PANGO_SCALE);
            fonts_[static_cast<int>(font.style)].reset(description);
        }
    }

    std::vector<std::string> Wrap(std::string_view text, double width, ReportStyle style) override {
        Set(text, style, width);
        std::vector<std::string> lines;
        for (int i = 0, count = pango_layout_get_line_count(layout_.get()); i < count; ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), i);
            lines.emplace_back(
                WithoutTrailingBlanks(text.substr(static_cast<std::size_t>(line->start_index),
                                                  static_cast<std::size_t>(line->length))));
        }
        return lines;
    }

    double Width(std::string_view text, ReportStyle style) override {
        Set(text, style, -1);
        int width = 0, height = 0;
        pango_layout_get_size(layout_.get(), &width, &height);
        return static_cast<double>(width) / PANGO_SCALE;
    }

    double LineHeight(ReportStyle style) override {
        double& height = lineHeights_[static_cast<int>(style)];
        if (height == 0) {
            Set("Ag", style, -1);
            int unitsWide = 0, unitsHigh = 0;
            pango_layout_get_size(layout_.get(), &unitsWide, &unitsHigh);
            height = static_cast<double>(unitsHigh) / PANGO_SCALE;
        }
        return height;
    }

    void Draw(cairo_t* cr, std::string_view text, ReportStyle style, double x, double top) {
        Set(text, style, -1);
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, layout_.get());
    }

  private:
    void Set(std::string_view text, ReportStyle style, double width) {
        pango_layout_set_font_description(layout_.get(), fonts_[static_cast<int>(style)].get());
        pango_layout_set_width(layout_.get(),
                               width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
    }

    Owned<PangoContext, Unref<PangoContext>> context_;
    Owned<PangoLayout, Unref<PangoLayout>> layout_;
    Owned<PangoFontDescription, pango_font_description_free> fonts_[std::size(kFonts)];
    double lineHeights_[std::size(kFonts)] = {};
};

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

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

}  // namespace

std::unique_ptr<TextMeasure> MakeReportFonts() {
    return std::make_unique<ReportFonts>();
}

std::string ReportPdf(const ReportLayout& layout, const std::tm& made) {
    std::string pdf;
    Owned<cairo_surface_t, cairo_surface_destroy> surface(cairo_pdf_surface_create_for_stream(
        AppendTo, &pdf, layout.paper.width, layout.paper.height));
    char date[96];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", made.tm_year + 1900,
                  made.tm_mon + 1, made.tm_mday, made.tm_hour, made.tm_min, made.tm_sec);
    std::string creator = std::string(ProgramName) + " " + std::string(VersionText);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   std::string(kReportTitle).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date);

    ReportFonts fonts;
    Owned<cairo_t, cairo_destroy> cr(cairo_create(surface.get()));
    for (const ReportPage& page : layout.pages) {
        for (const ReportRow& row : page.rows) {
            for (const ReportBox& box : row.boxes)
                DrawBox(cr.get(), box, row.top);
            cairo_set_source_rgb(cr.get(), 0, 0, 0);
            for (const ReportCell& cell : row.cells) {
                double top = row.top + cell.top;
                for (const std::string& line : cell.lines) {
                    double x = cell.x;
                    if (cell.rightAligned) x += cell.width - fonts.Width(line, cell.style);
                    fonts.Draw(cr.get(), line, cell.style, x, top);
                    top += fonts.LineHeight(cell.style);
                }
            }
        }
        cairo_show_page(cr.get());
    }
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    return pdf;
}

}  // namespace trovian
