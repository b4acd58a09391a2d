/*
 * Maps dBase language driver IDs to codec names and back, both through the one table kDrivers,
 * searched from the top. Reading a table looks up its ID. Writing a new table looks up a codec
 * name and takes the first row that names it, so the order of the rows decides which ID a page is
 * recorded under.
 */
#include "dbfcodepage.h"

#include <iterator>

namespace beacon::dbf {

namespace {

// One row of the table: a language driver ID and the codec name that reads its texts.
struct LanguageDriver
{
    unsigned char id;
    const char* codec;
};

// The first row of a codec is the ID a new table gets for it.
constexpr LanguageDriver kDrivers[] = {
    {0xC8, "windows-1250"}, {0x64, "IBM852"},       {0xC9, "windows-1251"},   {0x03, "windows-1252"},
    {0xCB, "windows-1253"}, {0xCA, "windows-1254"}, {0x7D, "windows-1255"},   {0x7E, "windows-1256"},
    {0xCC, "windows-1257"}, {0x01, "IBM437"},       {0x02, "IBM850"},         {0x65, "IBM866"},
    {0x66, "IBM865"},       {0x67, "IBM861"},       {0x6A, "IBM737"},         {0x6B, "IBM857"},
    {0x6C, "IBM863"},       {0x24, "IBM860"},       {0x7C, "windows-874"},    {0x04, "macintosh"},
    {0x96, "x-mac-cyrillic"}, {0x97, "x-mac-ce"},   {0x98, "x-mac-greek"},
    // Further IDs of the same pages (national variants of the DOS and Windows pages).
    {0x1F, "IBM852"}, {0x22, "IBM852"}, {0x23, "IBM852"}, {0x40, "IBM852"}, {0x87, "IBM852"},
    {0x08, "IBM865"}, {0x17, "IBM865"}, {0x26, "IBM866"}, {0x86, "IBM737"}, {0x88, "IBM857"},
    {0x1C, "IBM863"}, {0x58, "windows-1252"}, {0x59, "windows-1252"},
    {0x09, "IBM437"}, {0x0B, "IBM437"}, {0x0D, "IBM437"}, {0x0F, "IBM437"}, {0x11, "IBM437"},
    {0x15, "IBM437"}, {0x18, "IBM437"}, {0x19, "IBM437"}, {0x1B, "IBM437"},
    {0x0A, "IBM850"}, {0x0E, "IBM850"}, {0x10, "IBM850"}, {0x12, "IBM850"}, {0x14, "IBM850"},
    {0x16, "IBM850"}, {0x1A, "IBM850"}, {0x1D, "IBM850"}, {0x25, "IBM850"}, {0x37, "IBM850"},
};

} // namespace

std::optional<QByteArray> CodecOfLanguageDriver(unsigned char id)
{
    // These two IDs are answered before the table is searched and give an empty name rather than
    // nullopt, so the caller falls back to its default page instead of refusing the table.
    if (id == 0x00 || id == 0x57)
        return QByteArray();
    // Linear search that returns the first row with this ID; an ID in no row, like 0x68, falls
    // through to nullopt.
    for (const LanguageDriver& driver : kDrivers) {
        if (driver.id == id)
            return QByteArray(driver.codec);
    }
    return std::nullopt;
}

unsigned char LanguageDriverOfCodec(const QByteArray& codec)
{
    // Both sides are lowered, so "ibm852" and "IBM852" match the same row and give 0x64, never the
    // later 0x1F. A name in no row returns 0, and CodecOfLanguageDriver reads 0 back as the
    // default page.
    const QByteArray wanted = codec.toLower();
    for (const LanguageDriver& driver : kDrivers) {
        if (QByteArray(driver.codec).toLower() == wanted)
            return driver.id;
    }
    return 0;
}

} // namespace beacon::dbf
