#pragma once
// The report being filled: template, title, named text variables, picture variables and the bands
// the program adds. A band takes the variable and picture values of the moment it is added (a
// program sets the values of one item line, adds the band, and goes on to the next line); the
// automatic page header, page footer and summary bands take the values the report has when it is
// laid out. A variable that was never set or was cleared prints as empty text. No widgets here.
#include "reporttemplate.h"

#include <QHash>
#include <QImage>
#include <QPicture>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace beacon::report {

// A picture variable: a bitmap (JPEG logo, map snapshot) or a vector drawing (QPicture).
using Picture = std::variant<std::monostate, QImage, QPicture>;
bool isNull(const Picture& picture);

// One band added by the program, with the values it took when it was added. For each item of the
// band: a text item keeps its text with the variables filled in (only the report's own values
// #page, #pages and #title stay placeholders); a picture item keeps its picture.
struct BandInstance
{
    int band = -1; // index into the template's bands
    std::vector<std::vector<Segment>> texts;
    std::vector<Picture> pictures;
};

class ReportDocument
{
public:
    ReportDocument();

    // Forget everything: template, title, variables, pictures and bands.
    void reset();
    // Loads template `name` from `folder` (matched case-insensitively, no paths in the name).
    void loadTemplate(const QString& folder, const QString& name);
    void loadTemplateFile(const QString& path);
    void setTemplate(ReportTemplate t);
    bool hasTemplate() const { return m_template != nullptr; }
    const ReportTemplate& reportTemplate() const;
    std::shared_ptr<const ReportTemplate> sharedTemplate() const { return m_template; }

    void setTitle(const QString& title);
    const QString& title() const { return m_title; }

    // Variable names are matched case-insensitively.
    void setVariable(const QString& name, const QString& value);
    // Sets prefix + name for every pair without clearing the others ("f" + "nazfir" = "fnazfir").
    void addVariables(const QString& prefix, const std::vector<std::pair<QString, QString>>& values);
    QString variable(const QString& name) const;
    // Clears the text variables; pictures stay.
    void clearVariables();

    void setPicture(const QString& name, const QImage& image);
    void setPicture(const QString& name, const QPicture& drawing);
    // Decodes JPEG, PNG or BMP bytes; throws ReportError when they are not a picture.
    void setPictureData(const QString& name, const QByteArray& bytes);
    void clearPicture(const QString& name);
    Picture picture(const QString& name) const;

    // Adds band `name` with the values of this moment. Throws ReportError when the template has no
    // such band or when the band is one the report prints by itself.
    void addBand(const QString& name);
    const std::vector<BandInstance>& bands() const { return m_bands; }

    // Fills the variables of a text item with the current values (report values stay placeholders).
    std::vector<Segment> bind(const TextItem& item) const;
    // The final text: placeholders of the report's own values filled in, any leftover variable
    // taken with the current values.
    QString finish(const std::vector<Segment>& segments, int page, int pages) const;

    // Called after every change, so a preview can lay the report out again.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    quint64 revision() const { return m_revision; }

private:
    void changed();

    std::shared_ptr<const ReportTemplate> m_template;
    QString m_title;
    QHash<QString, QString> m_variables;
    QHash<QString, Picture> m_pictures;
    std::vector<BandInstance> m_bands;
    std::function<void()> m_changed;
    quint64 m_revision = 0;
};

} // namespace beacon::report
