#pragma once
// Small stateless routines for texts, bits, numbers, colours, folders and program builds.
#include "base/uiservices.h"

#include <QString>
#include <cstdint>

namespace beacon {

// --- colours ------------------------------------------------------------------------------------
// Colours here are the stored 0x00BBGGRR values (red in the low byte).
// Each channel is (ratio × first + (100 − ratio) × second) / 100, cut to a whole number. A colour
// that is not a plain RGB value (anything above 0xFFFFFF, e.g. a system colour) or a result
// channel outside 0..255 gives the first colour back.
int BlendColor(int color1, int color2, int ratio);

// --- numbers and bits ---------------------------------------------------------------------------
// Halves (and values within 0.00000001 below a half) round away from zero. ConvertError when the
// result does not fit in 64 bits (or the value is not a number).
qint64 RoundHalfAway(long double value);
// The value with the bit (0..31) set or cleared; the other bits unchanged.
int SetBit(int value, int bit, bool on);
bool IsBitSet(int value, int bit);
// The last `width` characters of 19 zeros followed by the decimal text of the number.
QString IntToZeroStr(qint64 value, int width);

// --- texts --------------------------------------------------------------------------------------
// The text after the first "<" (at most 255 characters), cut before the first ">" in it; the text
// unchanged when it has no "<".
QString GetAngleBracketText(const QString& text);
// Every `find` character replaced by `replacement`.
QString ReplaceChar(const QString& text, QChar find, QChar replacement);
// The text without anything between "<" and ">" (nesting counted, the brackets dropped). A stray
// ">" outside any tag is dropped and the text after it kept.
QString StripTags(const QString& text);
QString BoolToText(bool value); // "True" / "False"
// True for "true" in any case or exactly "1".
bool TextToBool(const QString& text);
// Every occurrence of `find` (case-sensitive) replaced, matched from the end of the text towards
// its start; the replacements are not searched again. An empty `find` changes nothing.
QString ReplaceText(const QString& text, const QString& find, const QString& replacement);
// The n-th (1-based) non-empty run of characters that are not delimiters (delimiters compared
// case-insensitively); empty when there are fewer runs.
QString ExtractToken(const QString& text, const QString& delimiters, int n);

// --- files and folders --------------------------------------------------------------------------
// The file name part of the path ("/" or "\" separated) without its last extension; a name whose
// only dot is its first character stays whole.
QString FileNameWithoutExt(const QString& path);
// Creates every missing folder of the path ("/" or "\" separated); false when one cannot be made.
bool ForceDirs(const QString& path);

enum class SpecialFolder {
    LocalAppData,  // the user's data folder: $XDG_DATA_HOME or ~/.local/share
    CommonAppData, // the folder shared by all users of the machine
};
// The common folder is, in this order: $BEACON_COMMON_DATA_DIR, the folder given to
// SetCommonAppDataFolder, /var/lib.
void SetCommonAppDataFolder(const QString& folder);
// The folder's path without a trailing separator; with `create`, missing levels are created and
// an empty text is returned when that fails.
QString GetSpecialFolder(SpecialFolder folder, bool create);

// Build numbers of our own programs. A program states its build once in its main source file:
//     BEACON_PROGRAM_BUILD(1234)
// which places the text "BEACON-BUILD:1234" followed by a zero byte in the executable's read-only
// data (section .beacon_build, kept even when the linker drops unused sections). GetFileBuild finds that text in the file's
// bytes without running the program and gives the low 16 bits of the number; 0 when the file
// cannot be read or carries no such text.
#define BEACON_BUILD_TEXT_(n) #n
#define BEACON_BUILD_TEXT(n) BEACON_BUILD_TEXT_(n)
#define BEACON_PROGRAM_BUILD(n)                                                                    \
    extern "C" __attribute__((used, retain, section(".beacon_build"))) const char beacon_program_build[] = \
        "BEACON-BUILD:" BEACON_BUILD_TEXT(n);
int GetFileBuild(const QString& fileName);

// --- file dialogs (through the process-wide UiServices) -----------------------------------------
// The request the dialogs get for a template file name: its folder, the filter "*<ext>", the
// default suffix <ext> without its dot; the save dialog also proposes the template's file name
// and asks before overwriting.
FileDialogRequest OpenFileRequest(const QString& templateFileName);
FileDialogRequest SaveFileRequest(const QString& templateFileName);
// The chosen file name, or an empty text when cancelled (always so without a desktop).
QString SelectOpenFile(const QString& templateFileName);
QString SelectSaveFile(const QString& templateFileName);

} // namespace beacon
