// The exchange commands of the calendar window: the calendar chosen in the calendar list exported
// to and imported from iCalendar (text and XML tree) and the system's own XML, the two
// conversions between the iCalendar forms, and the on-line feeds. Imports need the right to create
// items in the calendar (checked before anything is read). An import is a job of the window's
// spooler behind the wait window with its text: a file is read and imported in the queued mode (on
// the spooler's worker when the setting "threaded" is "true", so the windows answer meanwhile), a
// feed at once; each job opens a connection of its own and loads the calendar on it. When it ends
// the calendar's items are read anew and the window reloads; a file or feed that fails stores
// nothing of itself and its cause is shown.
#include "calendar/ui/calendarwindow.h"

#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/feedimport.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/records/calendars.h"
#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "shell/jobs/jobspooler.h"
#include "shell/jobs/waitwindow.h"
#include "xml/xmldocument.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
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

void TFrmCalendar::ImportInto(TKobEvicalItem& calendar, int mode, const ImportJob& import, const QString& key,
                              const QString& caption, const std::function<void()>& ended)
{
    CheckCanCreateIn(calendar);
    const int ident = calendar.Ident();
    // The items are expanded around the range the window shows, as they would be in the window.
    // Plain copies: the job's lambda captures them, which clang refuses for structured bindings.
    const std::pair<WallTime, WallTime> shown = ShownRange();
    const WallTime from = shown.first;
    const WallTime to = shown.second;
    const QString text = Translated(key, caption);
    WriteLog(text);
    ShowWait();
    WaitProgress(0, 100, text);
    struct Outcome
    {
        int count = 0;
        QString failure;
    };
    auto outcome = std::make_shared<Outcome>();
    QPointer<TFrmCalendar> self(this);
    m_spooler->SpoolJob(
        mode, std::any(),
        [ident, from, to, import, outcome, text](std::any&) {
            try {
                // A connection of the job's own, closed on the thread that opened it; the calendar
                // (with the user's read rights) on it.
                std::unique_ptr<TZelDBModel> connection = App().NewConnection();
                {
                    auto calendars = NewSQLObject<TKobEvicalList>();
                    calendars->SetModel(connection.get());
                    calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE ident=%1").arg(ident));
                    TKobEvicalItem* target = calendars->FindCalendar(ident);
                    if (!target)
                        throw AbortError(QStringLiteral("Kalendář už není k dispozici."));
                    target->SetRangeFrom(from);
                    target->SetRangeTo(to);
                    // The bar moves by whole percents: a large file stores tens of thousands of items.
                    auto percent = std::make_shared<int>(0);
                    outcome->count = import(*target, [text, percent](int done, int total) {
                        const int now = total > 0 ? int(qint64(done) * 100 / total) : 100;
                        if (now != *percent) {
                            *percent = now;
                            WaitProgress(now, 100, text);
                        }
                    });
                }
                connection->Disconnect();
            } catch (const SilentAbort&) {
            } catch (const AbortError& error) {
                outcome->failure = error.message();
            } catch (const std::exception& error) {
                outcome->failure = QString::fromUtf8(error.what());
            }
        },
        [self, ident, outcome, ended](TSpooledThread*) {
            QMetaObject::invokeMethod(
                qApp,
                [self, ident, outcome, ended] {
                    WaitProgress(1, 0, QString());
                    if (self)
                        self->ImportEnded(ident, outcome->count, outcome->failure);
                    if (ended)
                        ended();
                },
                Qt::QueuedConnection);
        });
}

void TFrmCalendar::ImportEnded(int calendar, int count, const QString& failure)
{
    if (TKobEvicalItem* imported = m_calendars ? m_calendars->FindCalendar(calendar) : nullptr)
        imported->ReloadEvents();
    WriteLog(QStringLiteral("Imported events: %1").arg(count));
    Refresh();
    PlanSoon(5);
    emit ImportFinished(count);
    if (!failure.isEmpty())
        ShowError(failure);
}

void TFrmCalendar::ImportFile(const QString& mask, const QString& suffix, const TreeLoad& load, const TreeImport& import,
                              const std::function<void()>& ended)
{
    TKobEvicalItem* calendar = ChosenCalendar();
    if (!calendar)
        return;
    CheckCanCreateIn(*calendar);
    const QString path = Ui().SelectOpenFile(Files(mask, suffix));
    if (path.isEmpty())
        return;
    // The whole file is read first, in the job: a damaged one stores nothing.
    ImportInto(*calendar, 1,
               [path, load, import](TKobEvicalItem& target, const ImportProgress& progress) {
                   const std::unique_ptr<TWRMainXML> tree = load(path);
                   return import(target, *tree, progress);
               },
               QStringLiteral("proceed_import_calendar"), QStringLiteral("importují se události ..."), ended);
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
    ImportFile(
        QStringLiteral("*.ics"), QStringLiteral("ics"),
        [notices](const QString& path) { return ParseICalendar(ReadFile(path), notices.get()); },
        [notices](TKobEvicalItem& target, TWRMainXML& tree, const ImportProgress& progress) {
            return ImportICalendar(target, tree, progress, notices.get());
        },
        [notices] { ShowImportNotices(*notices); });
}

void TFrmCalendar::actImportIcalXmlExecute()
{
    auto notices = std::make_shared<QStringList>();
    ImportFile(
        QStringLiteral("*.xml"), QStringLiteral("xml"), LoadTree,
        [notices](TKobEvicalItem& target, TWRMainXML& tree, const ImportProgress& progress) {
            return ImportICalendar(target, tree, progress, notices.get());
        },
        [notices] { ShowImportNotices(*notices); });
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
    ImportFile(QStringLiteral("*.xml"), QStringLiteral("xml"), LoadTree,
               [](TKobEvicalItem& target, TWRMainXML& tree, const ImportProgress& progress) {
                   return ImportCalendarTree(target, tree, progress);
               });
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
    ImportInto(*calendar, 0, [feed](TKobEvicalItem& target, const ImportProgress&) { return ImportFeed(target, feed); },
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
    ImportInto(*calendar, 0, [address](TKobEvicalItem& target, const ImportProgress&) { return ImportFeed(target, address); },
               QStringLiteral("proceed_import_appointments"), QStringLiteral("probíhá import ..."));
}

} // namespace beacon
