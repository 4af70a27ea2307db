// The report's fonts and its drawing: pango lays out the texts, cairo's
// PDF surface puts the pages on paper.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "report/report_layout.h"

namespace trovian {

// The report's fonts (DejaVu Sans), measured as the PDF draws them.
std::unique_ptr<TextMeasure> MakeReportFonts();

// The pages of the layout as a PDF document, dated made. Empty if cairo
// could not make it.
std::string ReportPdf(const ReportLayout& layout, const std::tm& made);

}  // namespace trovian
