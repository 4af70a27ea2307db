// The PDF report of a full inventory of 999 records: laying it out (the
// text measured with pango), and the whole command, from reading the file
// to the PDF renamed into place.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/data_file.h"
#include "report/report_command.h"
#include "report/report_layout.h"
#include "report/report_pdf.h"

namespace {

using namespace trovian;

// Builds the same records on each call, as every field comes from a constant or the index, so
// timings from different runs compare. The brand repeats after 37 records, and model and serial
// numbers are unique.
std::vector<InventoryRecord> FullInventory() {
    std::vector<InventoryRecord> records;
    for (int i = 0; i < kMaxItems; ++i) {
        InventoryRecord record;
        record.SetText(ItemField::Category, CategoryList[i % CategoryList.size()]);
        record.SetText(ItemField::BrandName, std::string("Brand ").append(std::to_string(i % 37)));
        record.SetText(ItemField::ModelNumber, std::string("M").append(std::to_string(i)));
        record.SetText(ItemField::SerialNumber,
                       std::string("SN-").append(std::to_string(i * 7919)));
        // The blank after \x82 matters: a hex escape takes every hex digit that follows it, so a
        // letter from a to f put there would become part of the character.
        record.SetText(ItemField::ItemName,
                       std::string("Caf\x82 item number ").append(std::to_string(i)));
        record.SetText(ItemField::PurchaseDate, "010224");
        // An amount in cents, kept below 1,000,000.00 by the remainder. Record 1 gets 1047.29;
        // record 955 is the first to wrap, 100016195 leaving 16195 cents, or 161.95. The largest
        // product, at 998, still fits an int.
        record.SetValue(static_cast<double>(i * 104729 % 100000000) / 100);
        record.SetText(ItemField::Description,
                       "A description that fills most of its line, with a comma and \x9C");
        records.push_back(record);
    }
    return records;
}

void LayoutOf999Records(benchmark::State& state) {
    // Records and fonts are made before the loop, so that only the layout is timed. The zeroed
    // date keeps the input the same from run to run.
    const std::vector<InventoryRecord> records = FullInventory();
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    std::tm made{};
    std::size_t pages = 0;
    for (auto _ : state)
        pages = LayOutReport(records, made, {"a4", 595.276, 841.89}, *fonts).pages.size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(LayoutOf999Records)->Unit(benchmark::kMillisecond);

void ReportOf999Records(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trovian-bench-XXXXXX").string();
    // mkdtemp writes the directory's real name over the X's in pattern, so it needs a writable
    // buffer, and the path below may be copied from it only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path directory = pattern, previous = std::filesystem::current_path();
    // The data file and the report go by relative names, so the whole benchmark runs inside its
    // own directory.
    std::filesystem::current_path(directory);
    {
        // The block closes the file, and so flushes it, before the command first reads it. Records
        // are written as raw bytes, one after another.
        std::ofstream file(std::string(kDataFileName), std::ios::binary);
        for (const InventoryRecord& record : FullInventory())
            file.write(reinterpret_cast<const char*>(record.AllBytes().data()),
                       InventoryRecord::Size);
    }
    std::ostringstream out, err;
    for (auto _ : state) {
        if (ReportCommand({"--paper", "a4", "report.pdf"}, false, out, err) != 0)
            state.SkipWithError(err.str().c_str());
    }
    // Read while the directory is still current, since the name is relative. The process then
    // steps back out before the directory is removed.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("report.pdf"));
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}
BENCHMARK(ReportOf999Records)->Unit(benchmark::kMillisecond);

// A phone's photo: 4000 by 3000 pixels as JPEG, made once.
std::string PhonePhoto(const std::filesystem::path& folder) {
    const std::string file = (folder / "photo.jpg").string();
    constexpr int kWidth = 4000, kHeight = 3000;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows can be padded at their end, so a row starts at y times the stride and not at y
            // times three bytes per pixel.
            guchar* pixel = pixels + y * stride + x * 3;
            // The casts keep the low eight bits, giving a pattern that varies across the image. At
            // x 100, y 50 the pixel is 238, 150, 86.
            pixel[0] = static_cast<guchar>(x * 7 + y);
            pixel[1] = static_cast<guchar>(y * 3);
            pixel[2] = static_cast<guchar>((x ^ y) & 0xFF);
        }
    }
    // The last null ends the list of option names and values.
    gdk_pixbuf_save(pixbuf, file.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
    g_object_unref(pixbuf);
    return file;
}

// 999 items, 200 of them with a phone's photo: laid out and drawn, the
// photos decoded at a reduced size, turned, scaled and kept as JPEG.
void ReportOf999RecordsWith200Photos(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trovian-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path directory = pattern;
    const std::string photo = PhonePhoto(directory);
    ReportRequest request;
    for (const InventoryRecord& record : FullInventory())
        request.items.push_back({record, std::nullopt, std::nullopt, std::nullopt, {}});
    constexpr int kPhotos = 200;
    // Every fourth item gets a photo: items 0, 4 and so on to 796, so the inventory must hold at
    // least 797. All 200 attachments name the same file and differ in their shown name,
    // IMG_1000.jpg to IMG_1199.jpg.
    for (int i = 0; i < kPhotos; ++i)
        request.items[static_cast<std::size_t>(i * 4)].attachments.push_back(
            {photo, "IMG_" + std::to_string(1000 + i) + ".jpg", AttachmentKind::Picture, 0});
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    std::tm made{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Layout and PDF are both inside the timed loop. The photo file must stay until the loop
        // ends, so the directory is removed last.
        ReportLayout layout = LayOutReport(request, made, {"a4", 595.276, 841.89}, *fonts);
        bytes = ReportPdf(layout, made).size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(directory);
}
BENCHMARK(ReportOf999RecordsWith200Photos)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
