#pragma once
// Output of the command-line tools: a line in the terminal's encoding, on stdout or stderr.
#include <QString>

#include <cstdio>

namespace beacon::tools {

inline void Print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace beacon::tools
