#pragma once
// A zip package made from parts given by name and content, each stored rather than compressed, so
// that a fuzz target packing its input works on the input itself and packing costs next to nothing.
#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>
#include <initializer_list>
#include <utility>

inline QByteArray storedZip(std::initializer_list<std::pair<const char*, QByteArray>> parts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        std::abort();
    for (const auto& [name, data] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)), nullptr, 0, Z_DEFLATED, 0)
            || file.write(data) != data.size())
            std::abort();
        file.close();
    }
    zip.close();
    return bytes;
}
