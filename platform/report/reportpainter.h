#pragma once
// Drawing the laid-out pages with QPainter. The same routine draws the preview, the printed pages,
// the PDF and the PNG pages. Output files are written to a temporary name and renamed into place
// only when complete, so a failed export never leaves a half-written or stale file behind; every
// failure is a ReportError.
#include "reportlayout.h"

#include <QImage>

#include <functional>

class QPagedPaintDevice;
class QPainter;

namespace beacon::report {

// Draws page `pageIndex` (0-based) on a painter whose origin is the paper's top-left corner and
// whose device has `pxPerMm` pixels per millimetre (the painter is scaled from the layout space).
void paintPage(QPainter& painter, const ReportLayout& layout, int pageIndex, double pxPerMm);

// Draws every page on a paged device (the PDF writer, a printer) that the painter has begun, each
// page after the first on a new page, counting the pages on the progress. A cancel ends the
// painter, after `onCancel` (a printer aborts its job), and passes ReportCancelled on. False when
// the device could not add a page (the painter is left to the caller).
[[nodiscard]] bool paintPages(QPainter& painter, QPagedPaintDevice& device, const ReportLayout& layout, double pxPerMm,
                              const ReportProgress& progress, const std::function<void()>& onCancel = {});

// The page as an image at `dpi`, on white paper.
QImage renderPage(const ReportLayout& layout, int pageIndex, double dpi = 150);

// The progress counts the pages drawn.
void exportPdf(const ReportLayout& layout, const QString& path, const ReportProgress& progress = {});
void exportPng(const ReportLayout& layout, int pageIndex, const QString& path, double dpi = 150);

} // namespace beacon::report
