// Fuzz target: the XML scanner that reads a workbook's sheet and shared strings while they unpack.
// The first byte of the input gives the size of the pieces (1 to 256) the rest is fed in; the same
// document is also fed in one piece, and the two readings must agree: the same elements,
// attributes and text, or the same problem on the same line. (The longest markup allowed is far
// above any input, so only the document decides.)
#include "xmlscanner.h"

#include <cstdlib>
#include <string>

namespace {

using beacon::sheets::XmlAttribute;
using beacon::sheets::XmlHandler;
using beacon::sheets::XmlScanner;

// What was read, as one string; the pieces of one text are joined, since where a text is cut is
// the scanner's choice.
class Reading : public XmlHandler
{
public:
    void start(std::string_view name, const std::vector<XmlAttribute>& attributes) override
    {
        trace += '<';
        trace += name;
        for (const XmlAttribute& a : attributes) {
            trace += '\1';
            trace += a.name;
            trace += '\2';
            trace += a.value;
        }
        trace += '>';
        inText = false;
        // Stopping early must not change what was read before.
        done = name == "stop";
    }
    void end(std::string_view name) override
    {
        trace += "</";
        trace += name;
        trace += '>';
        inText = false;
    }
    void text(std::string_view data) override
    {
        if (!inText)
            trace += '\3';
        trace += data;
        inText = true;
    }
    std::string trace;
    bool inText = false;
};

struct Outcome
{
    std::string trace;
    XmlScanner::Problem problem;
    qint64 line;
};

Outcome read(const char* data, size_t size, size_t piece)
{
    Reading handler;
    XmlScanner scanner(handler, 1 << 20);
    bool going = true;
    for (size_t at = 0; going && at < size; at += piece)
        going = scanner.feed(data + at, std::min(piece, size - at));
    if (going)
        scanner.finish();
    return {handler.trace, scanner.problem(), scanner.line()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    const char* document = reinterpret_cast<const char*>(data + 1);
    const Outcome whole = read(document, size - 1, size);
    const Outcome pieces = read(document, size - 1, piece);
    if (whole.problem != pieces.problem || whole.line != pieces.line
        || (whole.problem == XmlScanner::Problem::None && whole.trace != pieces.trace))
        std::abort();
    return 0;
}
