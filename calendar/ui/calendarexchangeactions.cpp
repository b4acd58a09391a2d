// The exchange commands of the calendar window: the calendar chosen in the calendar list exported
// to and imported from iCalendar (text and XML tree) and the system's own XML, the two
// conversions between the iCalendar forms, and the on-line feeds. Imports need the right to create
// items in the calendar (checked before anything is read); they run on the window's connection in
// its thread, and a file or feed that fails stores nothing of itself and names the cause.
#include "calendar/ui/calendarwindow.h"

#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/feedimport.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/records/calendars.h"
#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "xml/xmldocument.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>

namespace beacon {

namespace {

FileDialogRequest Files(const QString& mask, const QString& suffix, const QString& name = {})
{
    FileDialogRequest request;
    request.filterCaption = mask;
    request.filterMask = mask;
    request.defaultSuffix = suffix;
    request.fileName = name;
    request.confirmOverwrite = true;
    return request;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()));
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AbortError(QStringLiteral("Soubor %1 nelze zapsat: %2").arg(path, file.errorString()));
}

void SaveTree(TWRMainXML& tree, const QString& path)
{
    tree.SetFileName(path);
    tree.Save();
}

std::unique_ptr<TWRMainXML> LoadTree(const QString& path)
{
    auto tree = std::make_unique<TWRMainXML>();
    tree->LoadFrom(path);
    return tree;
}

QString WithSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    return info.path() + u'/' + info.completeBaseName() + u'.' + suffix;
}

// The components an import left out and the events it stored otherwise, told once it ended.
void ShowImportNotices(const QStringList& notices)
{
    if (notices.isEmpty())
        return;
    constexpr qsizetype kShown = 30;
    QString text = QStringLiteral("Import kalendáře skončil, ale ne vše se importovalo tak, jak to soubor uvádí:\r\n\r\n")
                   + notices.mid(0, kShown).join(QStringLiteral("\r\n"));
    if (notices.size() > kShown)
        text += QStringLiteral("\r\n… a %1 dalších (všechna jsou v logu).").arg(notices.size() - kShown);
    Ui().ShowMessage(text);
}

} // namespace

TKobEvicalItem* TFrmCalendar::ChosenCalendar() const
{
    const int row = grdCalendars->currentRow();
    return m_calendars && row >= 0 && row < m_calendars->Count() ? m_calendars->GetCalendar(row) : nullptr;
}

void TFrmCalendar::ImportInto(TKobEvicalItem& calendar, const std::function<int(TKobEvicalItem&)>& import, const QString& key,
                              const QString& caption)
{
    CheckCanCreateIn(calendar);
    int count = 0;
    // On this thread: the import works on the window's connection, which belongs to it.
    WriteLog(Translated(key, caption));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        WithDialog([&] { count = import(calendar); });
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    calendar.ReloadEvents();
    WriteLog(QStringLiteral("Imported events: %1").arg(count));
    Refresh();
    PlanSoon(5);
}

void TFrmCalendar::ImportFile(const QString& mask, const QString& suffix,
                              const std::function<std::shared_ptr<TWRMainXML>(const QString&)>& load,
                              const std::function<int(TKobEvicalItem&, TWRMainXML&)>& import)
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    CheckCanCreateIn(*calendar);
    const QString path = Ui().SelectOpenFile(Files(mask, suffix));
    if (path.isEmpty())
        return;
    // The whole file is read first: a damaged one stores nothing.
    std::shared_ptr<TWRMainXML> tree = load(path);
    ImportInto(*calendar, [tree, import](TKobEvicalItem& target) { return import(target, *tree); },
               QStringLiteral("proceed_import_calendar"), QStringLiteral("importují se události ..."));
}

void TFrmCalendar::ExportFile(const QString& mask, const QString& suffix,
                              const std::function<void(TKobEvicalItem&, const QString&)>& write)
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    const QString path = Ui().SelectSaveFile(Files(mask, suffix, calendar->Name() + u'.' + suffix));
    if (!path.isEmpty())
        write(*calendar, path);
}

void TFrmCalendar::actExportIcsExecute()
{
    ExportFile(QStringLiteral("*.ics"), QStringLiteral("ics"), [](TKobEvicalItem& calendar, const QString& path) {
        TWRMainXML tree;
        ExportICalendar(calendar, tree);
        WriteFile(path, ICalendarBytes(tree));
    });
}

void TFrmCalendar::actExportIcalXmlExecute()
{
    ExportFile(QStringLiteral("*.xml"), QStringLiteral("xml"), [](TKobEvicalItem& calendar, const QString& path) {
        TWRMainXML tree;
        ExportICalendar(calendar, tree);
        SaveTree(tree, path);
    });
}

void TFrmCalendar::actImportIcsExecute()
{
    // What is valid is imported; the components left out and the events stored otherwise than
    // the file says are listed when it ends.
    auto notices = std::make_shared<QStringList>();
    ImportFile(QStringLiteral("*.ics"), QStringLiteral("ics"),
               [notices](const QString& path) -> std::shared_ptr<TWRMainXML> { return ParseICalendar(ReadFile(path), notices.get()); },
               [notices](TKobEvicalItem& target, TWRMainXML& tree) { return ImportICalendar(target, tree, {}, notices.get()); });
    ShowImportNotices(*notices);
}

void TFrmCalendar::actImportIcalXmlExecute()
{
    auto notices = std::make_shared<QStringList>();
    ImportFile(QStringLiteral("*.xml"), QStringLiteral("xml"), [](const QString& path) -> std::shared_ptr<TWRMainXML> { return LoadTree(path); },
               [notices](TKobEvicalItem& target, TWRMainXML& tree) { return ImportICalendar(target, tree, {}, notices.get()); });
    ShowImportNotices(*notices);
}

void TFrmCalendar::actConvertIcsToXmlExecute()
{
    const QString source = Ui().SelectOpenFile(Files(QStringLiteral("*.ics"), QStringLiteral("ics")));
    if (source.isEmpty())
        return;
    const QString target = Ui().SelectSaveFile(Files(QStringLiteral("*.xml"), QStringLiteral("xml"), WithSuffix(source, QStringLiteral("xml"))));
    if (target.isEmpty())
        return;
    SaveTree(*ParseICalendar(ReadFile(source)), target);
}

void TFrmCalendar::actConvertXmlToIcsExecute()
{
    const QString source = Ui().SelectOpenFile(Files(QStringLiteral("*.xml"), QStringLiteral("xml")));
    if (source.isEmpty())
        return;
    const QString target = Ui().SelectSaveFile(Files(QStringLiteral("*.ics"), QStringLiteral("ics"), WithSuffix(source, QStringLiteral("ics"))));
    if (target.isEmpty())
        return;
    WriteFile(target, ICalendarBytes(*LoadTree(source)));
}

void TFrmCalendar::actExportOwnXmlExecute()
{
    ExportFile(QStringLiteral("*.xml"), QStringLiteral("xml"), [](TKobEvicalItem& calendar, const QString& path) {
        TWRMainXML document;
        ExportCalendarXML(calendar, document);
        SaveTree(document, path);
    });
}

void TFrmCalendar::actImportOwnXmlExecute()
{
    ImportFile(QStringLiteral("*.xml"), QStringLiteral("xml"), [](const QString& path) -> std::shared_ptr<TWRMainXML> { return LoadTree(path); },
               [](TKobEvicalItem& target, TWRMainXML& tree) { return ImportCalendarTree(target, tree); });
}

void TFrmCalendar::actImportFeedExecute()
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    CheckCanCreateIn(*calendar);
    const std::optional<QString> address =
        Ui().InputText(Translated(QStringLiteral("caledar_import_online"), QStringLiteral("Importovat on-line kalendář")),
                       QStringLiteral("URL"), m_lastFeed.isEmpty() ? QStringLiteral("https://") : m_lastFeed);
    if (!address || address->trimmed().isEmpty())
        return;
    m_lastFeed = address->trimmed();
    WriteLog(QStringLiteral("Execute Thread: _ImportGoogle"));
    const QString feed = m_lastFeed;
    ImportInto(*calendar, [feed](TKobEvicalItem& target) { return ImportFeed(target, feed); },
               QStringLiteral("proceed_import_appointments"), QStringLiteral("probíhá import ..."));
}

void TFrmCalendar::actRefreshFromUrlExecute()
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    TQDMparamsItem* stored = calendar->ParamByName(QStringLiteral("impurl"));
    const QString address = stored ? stored->GetText().trimmed() : QString();
    if (address.isEmpty())
        return;
    ImportInto(*calendar, [address](TKobEvicalItem& target) { return ImportFeed(target, address); },
               QStringLiteral("proceed_import_appointments"), QStringLiteral("probíhá import ..."));
}

} // namespace beacon
