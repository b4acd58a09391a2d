#pragma once
// For the file layer's tests: the text a settings file's tree is saved as, written by the layer's
// own writer in the file's order or by the library's save, raw (before the layer collapses runs of
// blank lines). The two must be the same for every text the layer's writer saves.
#include <QByteArray>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace beacon::inifileorder {

enum class Writer { InFileOrder, Library };
// Section, key and value set after the reading, as a write of the layer sets them.
using Setting = std::array<std::string, 3>;
// Whether a tree read from the text is saved by the library (the text begins with the comment the
// library keeps as the file's own), not by the layer's writer.
bool SavedByLibrary(const QByteArray& utf8Text);
// The UTF-8 text read as the layer reads it (one value a key, no multi-line values, "key=value"),
// the settings set, then saved by the writer; nothing when the library cannot read or set it.
std::optional<std::string> SavedText(const QByteArray& utf8Text, Writer writer, const std::vector<Setting>& settings = {});

} // namespace beacon::inifileorder
