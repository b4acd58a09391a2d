#pragma once
// Code pages of dBase tables. A table names the code page of its texts (and of its memo texts) by
// one byte of its header, the language driver ID, which dBase, FoxPro and the other writers of the
// format share. Two IDs name no particular page: 0x00 (none recorded) and 0x57 (the ANSI page of
// the system that wrote the file); their tables are read in the caller's default page.
#include <QByteArray>
#include <optional>

namespace beacon::dbf {

// The codec name (as QStringDecoder and QStringEncoder know it) of a language driver ID; an
// empty name for the IDs that take the default; nullopt for an ID this layer does not know or
// whose page has no codec here (Kamenický 0x68 and Mazovia 0x69, for instance).
std::optional<QByteArray> CodecOfLanguageDriver(unsigned char id);
// The language driver ID a new table records for a codec name (compared case-insensitively);
// 0 when no ID names that page.
unsigned char LanguageDriverOfCodec(const QByteArray& codec);

} // namespace beacon::dbf
