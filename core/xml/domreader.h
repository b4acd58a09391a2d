#pragma once
// Builds the DOM of the XML document layer from a stream reader rather than with QDomDocument's
// own parser, which throws away text made only of white space: an element holding just a blank or
// a tab, and everything inside xml:space="preserve", would read as empty and be saved as <x/>.
// Here white space is dropped only where it is layout: between markup, when the element holds
// something else too, and outside xml:space="preserve".
//
// The reader also bounds how deep elements nest (the DOM's copy, save and delete recurse, so a
// hostile file of deep nesting would overflow the stack), says so when a byte-order mark and the
// declared encoding disagree, and can refuse a DTD that declares external entities.
#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace beacon {

// How deep elements may nest: the system's own documents use a handful of levels, and a path the
// layer is asked to create can make some 260 (it is cut at 512 characters).
constexpr int MaxXmlDepth = 512;

struct DomReadOptions
{
    // Refuse a DTD that declares an external entity (files that steer the program: update
    // scripts, dictionaries).
    bool refuseExternalEntities = false;
};

struct DomReadFailure
{
    QString error;
    qint64 line = 0;
    qint64 column = 0;
};

// Reads a document from bytes in the encoding they declare, or from a text. Returns false and
// fills failure when it is no well-formed XML or breaks one of the rules above; dom is then left
// as it was.
bool ReadDom(const QByteArray& bytes, const DomReadOptions& options, QDomDocument& dom, DomReadFailure& failure);
bool ReadDom(const QString& text, const DomReadOptions& options, QDomDocument& dom, DomReadFailure& failure);

} // namespace beacon
