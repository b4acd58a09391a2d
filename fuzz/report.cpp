// Fuzz target: report templates. The input is a template file; one that parses is asked for what
// layout asks of it (bands by name, the body between page header and footer, the page layout).
#include "reporttemplate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto report = beacon::report::ReportTemplate::parse(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("fuzz.ar"));
        (void)report.page.sizeMm();
        (void)report.page.pageLayout();
        (void)report.bodyTop();
        (void)report.bodyBottom();
        for (const auto& band : report.bands)
            (void)report.bandIndex(band.name);
    } catch (const beacon::report::ReportError&) {
    }
    return 0;
}
