#pragma once
// Preparing SQL scripts and selector texts before they run: lines are cut at line breaks and
// "//" comments are removed outside quoted texts.
#include <QStringList>

namespace beacon {

// Cuts every line at each line break (CR, LF or CR LF) into separate lines. A tab becomes a
// blank (it separates words in hand-written scripts); every other character below a blank is
// dropped.
QStringList SplitLinesAtCR(const QStringList& lines);

// Cuts each line before a "//" comment: one that stands outside quoted texts and other comments,
// as the SQL scanner reads the lines as one text (so a quoted text may span lines). The lines
// must hold no line breaks of their own (SplitLinesAtCR).
QStringList StripSQLComments(const QStringList& lines);

} // namespace beacon
