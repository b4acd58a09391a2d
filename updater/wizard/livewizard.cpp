/*
 * Runs the updater's steps: choosing a source, fetching and showing the offer list, then
 * installing at the finish. TKobWizardLive::Setup reads the switches and the server address.
 * SetEnterType and the steps' NextStep methods rebuild the steps after the first from the chosen
 * type: 1 means local zip files, anything else the internet. TKobWizardLive02::FetchUpdateList
 * builds the request, fetches and parses the reply, and keeps either offers or an error for the
 * offer page and FinishFromInternet. FinishWizard extracts local files or downloads the marked
 * offers, installs them, sends receipts and may start the client; m_cancelRequested lets a
 * transfer be stopped.
 */
#include "updater/wizard/livewizard.h"

#include "base/utilities.h"
#include "global/clientglobal.h"
#include "inifile.h"
#include "updater/wizard/livepages.h"
#include "shell/errors/errorwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace beacon {

namespace {

const QString kClientProgram = QStringLiteral("beacon");
const QString kReplyFileName = QStringLiteral("tarvesco_update.xml");

QString T(const char* key, const QString& text)
{
    return Translate(QString::fromLatin1(key), text);
}

} // namespace

int FindSwitch(const QStringList& arguments, const QString& name)
{
    for (int i = 0; i < arguments.size(); ++i)
        if (arguments[i].compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    return -1;
}

// --- TKobWizardLive ------------------------------------------------------------------------------

void TKobWizardLive::Setup(TLNVGlobal& global, const QStringList& arguments)
{
    m_global = &global;
    // The global.ini address is read first. A url switch replaces the whole template, placeholders
    // included; with no value after it, value() gives an empty template.
    listTemplate = ListTemplateForServer(ReadGlobalIni(global.ProgramDir()).updateServer);
    if (const int url = FindSwitch(arguments, QStringLiteral("url")); url > 0)
        listTemplate = arguments.value(url);
    if (FindSwitch(arguments, QStringLiteral("debug")) > 0)
        debug = true;
    // The -run, -countdown and db switches each turn the matching flag off.
    if (FindSwitch(arguments, QStringLiteral("-run")) > 0)
        startClient = false;
    if (FindSwitch(arguments, QStringLiteral("-countdown")) > 0)
        automatic = false;
    if (FindSwitch(arguments, QStringLiteral("db")) > 0)
        db = false;
    if (debug) {
        global.WriteLog(QStringLiteral("Directory :") + global.ProgramDir());
        global.WriteLog(QStringLiteral("UsrDir :") + global.GetUsrDir());
        global.WriteLog(QStringLiteral("AppDir :") + global.GetAppDir());
        global.WriteLog(QStringLiteral("LngDir :") + global.GetLanguageDir());
    }
    SetLogLines({T("win_live_finish_caption", QStringLiteral("Průvodce aktualizací"))});
    // Only the source step exists at first; SetEnterType, or the first step's NextStep, adds the
    // rest.
    AddStep<TKobWizardLive01>(PageClass<TFrameLive01>());
    // install also forces no client start and no countdown, whatever the earlier switches said.
    if (FindSwitch(arguments, QStringLiteral("install")) > 0) {
        install = true;
        startClient = false;
        automatic = false;
    }
    if (install) {
        // Type 2 adds both later steps as type 1 does, but FinishWizard treats it as the internet,
        // since only type 1 means files. The list is fetched directly, and the finish runs inside
        // Setup.
        SetEnterType(2);
        Live02()->FetchUpdateList();
        m_installResult = FinishWizard();
    }
}

TKobWizardLive01* TKobWizardLive::Live01() const
{
    return FindStep<TKobWizardLive01>();
}

TKobWizardLive02* TKobWizardLive::Live02() const
{
    return FindStep<TKobWizardLive02>();
}

void TKobWizardLive::SetEnterType(int type)
{
    TKobWizardLive01* first = Live01();
    // Needs the source step that Setup adds. Dropping the later steps before adding keeps a
    // repeated call from appending duplicates; types other than 1 and 2 leave only the source
    // step.
    first->SetEnterType(type);
    first->DropFollowingSteps();
    if (type == 1 || type == 2) {
        AddStep<TKobWizardLive02>(PageClass<TFrameLive02>());
        AddStep<TKobWizardFinish02>(PageClass<TFrameFinish02>());
    }
}

int TKobWizardLive::EnterType() const
{
    // Without a source step the type reads as 0, the internet.
    return Live01() ? Live01()->EnterType() : 0;
}

TInstallTargets TKobWizardLive::Targets() const
{
    return {m_global->ProgramDir(), m_global->GetAppDir(), m_global->GetUsrDir()};
}

bool TKobWizardLive::FinishWizard()
{
    // Each finish starts uncancelled, so a cancel from an earlier fetch or finish does not carry
    // over.
    m_cancelRequested = false;
    // The base finish runs first and its result is combined, so any failing part makes the whole
    // result false.
    bool result = TKobWizardList::FinishWizard();
    if (EnterType() == 1) {
        const QStringList files = Live01()->files;
        // Type 1 installs the chosen files without deleting them, and every file must install: 3
        // files with 2 extracted gives false.
        result = ExtractAll(files, false).size() == files.size() && result;
    } else {
        result = FinishFromInternet() && result;
    }
    // The client is started whatever the result.
    if (startClient)
        StartClient();
    return result;
}

THttpTransfer TKobWizardLive::Transfer() const
{
    THttpTransfer transfer(transferLimits);
    // The check reads m_cancelRequested, so a cancel from the window reaches every transfer made
    // through this object.
    transfer.SetCancelCheck([this] { return m_cancelRequested; });
    return transfer;
}

bool TKobWizardLive::FinishFromInternet()
{
    TKobWizardLive02* offers = Live02();
    // With no offer step there is nothing to install, which counts as success.
    if (!offers)
        return true;
    // No list read is no answer: it says nothing about whether updates are waiting.
    if (!offers->Loaded()) {
        const QString why = offers->FetchError().isEmpty() ? QStringLiteral("Seznam aktualizací nebyl načten.")
                                                            : offers->FetchError();
        Log(QStringLiteral("Aktualizace neproběhla: ") + why);
        return false;
    }
    // Downloads go to the temporary folder under the user folder; if it cannot be made, the finish
    // fails before any download.
    const QString folder = m_global->GetUsrDir() + TLNVGlobal::TmpFolder + u'/';
    if (!QDir().mkpath(folder)) {
        Log(QStringLiteral("Složku %1 nelze vytvořit").arg(folder));
        return false;
    }
    THttpTransfer transfer = Transfer();
    QStringList packages;
    std::vector<const TUpdateOffer*> packageOffers;
    bool complete = true;
    for (const TUpdateOffer& offer : offers->Offers()) {
        if (!offer.download)
            continue;
        // The cancel check comes before each download, so a cancel stops the loop before the next
        // file.
        if (m_cancelRequested)
            break;
        // Names already used in this run are passed as taken, so two offers whose URLs end alike
        // get different local names.
        const QString name = PackageFileName(offer.url, offer.id, packages);
        const QString target = folder + name;
        Log(QStringLiteral("Download to :") + target);
        TTransferProgress progress;
        if (OnDownloadProgress)
            progress = [this, name](qint64 received, qint64 total) { return OnDownloadProgress(name, received, total); };
        const TTransferResult downloaded = transfer.Download(offer.url, target, offer.sha256, progress);
        // A failed download is logged and marks the run incomplete, but the loop goes on with the
        // remaining offers.
        if (!downloaded.ok) {
            Log(downloaded.error);
            m_global->WriteLog(downloaded.error);
            complete = false;
            continue;
        }
        packages << name;
        packageOffers.push_back(&offer);
    }
    if (m_cancelRequested) {
        // A cancelled update installs nothing of what it fetched.
        for (const QString& name : packages)
            QFile::remove(folder + name);
        const QString cancelled = QStringLiteral("Aktualizace byla zrušena; nic nového nebylo nainstalováno.");
        Log(cancelled);
        m_global->WriteLog(cancelled);
        return false;
    }
    if (complete) {
        // NextUpdate advances by 7 only when every marked offer downloaded; 100 becomes 107, and a
        // missing or non-numeric value reads as 0 and becomes 7.
        const int next = m_global->GetSetting(QStringLiteral("NextUpdate")).toInt() + 7;
        m_global->SetSetting(QStringLiteral("NextUpdate"), QString::number(next));
    }
    QStringList paths;
    for (const QString& name : packages)
        paths << folder + name;
    // ExtractAll deletes each downloaded file after trying it, whether it installed or not.
    const QStringList installed = ExtractAll(paths, true);
    // A receipt tells the server the package arrived; only installed packages are acknowledged.
    for (size_t i = 0; i < packageOffers.size(); ++i) {
        // paths and packageOffers are filled together, so index i pairs a file with its offer.
        if (!installed.contains(paths[static_cast<int>(i)]))
            continue;
        const QString receipt = ReceiptAddress(listTemplate, packageOffers[i]->id);
        // No receipt is sent without an http or https template. A failed receipt changes no result
        // and is logged only in debug.
        if (receipt.isEmpty())
            continue;
        const TTransferResult sent = transfer.Get(receipt);
        if (!sent.ok && debug)
            Log(sent.error);
    }
    // True only when every marked offer downloaded and every downloaded file installed.
    return complete && installed.size() == paths.size();
}

QStringList TKobWizardLive::ExtractAll(const QStringList& files, bool deleteAfter)
{
    // Returns the files that installed, in input order. A missing file is logged and skipped, and
    // with deleteAfter every file is removed, installed or not.
    QStringList installed;
    for (const QString& file : files) {
        Log(T("win_live_finish_extract_file", QStringLiteral("rozbaluje se soubor %s"))
                .replace(QStringLiteral("%s"), QFileInfo(file).fileName()));
        if (QFileInfo::exists(file)) {
            if (ExtractArchive(file))
                installed << file;
        } else {
            Log(QStringLiteral("Soubor %1 neexistuje").arg(file));
        }
        if (deleteAfter)
            QFile::remove(file);
    }
    return installed;
}

bool TKobWizardLive::ExtractArchive(const QString& zipFile)
{
    if (debug)
        Log(QStringLiteral("Extract file :") + zipFile);
    // The staging folder is the same temporary folder the downloads use.
    const QString staging = m_global->GetUsrDir() + TLNVGlobal::TmpFolder + u'/';
    const TInstallResult result = InstallPackage(zipFile, Targets(), staging, packageLimits, debug);
    if (debug && !result.stagingDir.isEmpty())
        Log(QStringLiteral("ExtrBaseDir :") + result.stagingDir);
    if (!result.ok) {
        const QString failed = T("win_live_error_extract_file", QStringLiteral("chyba archivu %s"))
                                   .replace(QStringLiteral("%s"), QFileInfo(zipFile).fileName());
        Log(failed);
        Log(result.error);
        m_global->WriteLog(failed + QStringLiteral(": ") + result.error);
        return false;
    }
    // Each installed file goes to the program log; the page log shows the count, plus each file in
    // debug.
    for (const QString& file : result.files) {
        m_global->WriteLog(QStringLiteral("Nainstalováno: ") + file);
        if (debug)
            Log(QStringLiteral("Copy :") + file);
    }
    Log(QStringLiteral("Nainstalováno souborů: %1").arg(result.files.size()));
    return true;
}

void TKobWizardLive::StartClient()
{
    // The client of this installation only: nothing downloaded is ever started from elsewhere.
    Ui().StartProgram(m_global->ProgramDir() + kClientProgram, {m_global->SettingsFileName()});
}

// --- TKobWizardLive01 ----------------------------------------------------------------------------

void TKobWizardLive01::Create(TSQLObject* owner)
{
    TKobWizardItem::Create(owner);
    SetStepName(QStringLiteral("Live01"));
    // enter_type defaults to 0, the internet source.
    GetFields().AddField(QStringLiteral("enter_type"), zft_integer, QStringLiteral("0"));
    HookFields();
}

int TKobWizardLive01::EnterType() const
{
    return IntegerOrZero(*this, QStringLiteral("enter_type"));
}

void TKobWizardLive01::SetEnterType(int type)
{
    FieldByName(QStringLiteral("enter_type"))->SetAsInteger(type);
}

bool TKobWizardLive01::ValidateStep()
{
    if (!TKobWizardItem::ValidateStep())
        return false;
    // A file source with no files keeps the user on the page with an error; the internet source
    // needs nothing here.
    if (EnterType() == 1 && files.isEmpty()) {
        ShowErrorMessage(T("error_wizard_live_nofile", QStringLiteral("nebyl vybrán žádný soubor")));
        return false;
    }
    return true;
}

TKobWizardItem* TKobWizardLive01::NextStep()
{
    // The later steps are rebuilt on every Next: files lead straight to the finish, the internet
    // to the offer list. Switching source after going back leaves no stale step.
    DropFollowingSteps();
    if (EnterType() == 1)
        GetWizard()->AddStep<TKobWizardFinish02>(PageClass<TFrameFinish02>());
    else
        GetWizard()->AddStep<TKobWizardLive02>(PageClass<TFrameLive02>());
    return TKobWizardItem::NextStep();
}

// --- TKobWizardLive02 ----------------------------------------------------------------------------

void TKobWizardLive02::Create(TSQLObject* owner)
{
    TKobWizardItemChild::Create(owner);
    SetStepName(QStringLiteral("Live02"));
    auto rows = NewSQLObject<TSQLListObject>();
    TZelFields columns;
    // Every list field is text, id and version included; download is an integer flag, and
    // SetOffers fills them all.
    for (const char* name : {"caption", "url", "id", "version", "update"})
        columns.AddField(QString::fromLatin1(name), zft_string);
    columns.AddField(QStringLiteral("download"), zft_integer, QStringLiteral("0"));
    rows->SetFields(columns);
    SetChildList(std::move(rows));
}

void TKobWizardLive02::Activate()
{
    // Each call fetches the list anew.
    FetchUpdateList();
}

void TKobWizardLive02::SetOffers(std::vector<TUpdateOffer> offers)
{
    // Setting offers marks the list as loaded and clears any error; an offer with an invalid id
    // gets empty id text.
    m_loaded = true;
    m_fetchError.clear();
    m_offers = std::move(offers);
    TSQLListObject& rows = *ChildList();
    rows.ClearItems();
    for (const TUpdateOffer& offer : m_offers) {
        TSQLItemObject* row = rows.NewItem();
        row->InitNew();
        row->FieldByName(QStringLiteral("caption"))->SetText(offer.caption);
        row->FieldByName(QStringLiteral("url"))->SetText(offer.url);
        row->FieldByName(QStringLiteral("id"))->SetText(offer.idValid ? QString::number(offer.id) : QString());
        row->FieldByName(QStringLiteral("version"))->SetText(QString::number(offer.version));
        row->FieldByName(QStringLiteral("update"))->SetText(UpdateKindText(offer.kind));
        row->FieldByName(QStringLiteral("download"))->SetAsInteger(offer.download ? 1 : 0);
        rows.AddItem(row);
    }
}

void TKobWizardLive02::FetchUpdateList()
{
    SetOffers({});
    // The old offers are cleared and loaded is reset, so a failed fetch never leaves an earlier
    // list behind; only the final SetOffers marks success.
    m_loaded = false;
    m_fetchError.clear();
    auto* wizard = dynamic_cast<TKobWizardLive*>(GetWizard());
    if (!wizard)
        return;
    // The wizard's cancel flag is cleared so this fetch can run after an earlier cancel.
    wizard->ResetCancel();
    TLNVGlobal& global = wizard->Global();
    const auto fail = [&](const QString& why) {
        m_fetchError = why;
        wizard->Log(why);
        global.WriteLog(why);
    };
    if (wizard->listTemplate.isEmpty()) {
        fail(QStringLiteral("Adresa serveru aktualizací není nastavena (klíč UpdateServer v sekci CLIENT souboru "
                            "global.ini ve složce programu)."));
        return;
    }
    TUpdateListValues values;
    values.company = global.GetSetting(QStringLiteral("company"));
    values.settingsFile = QFileInfo(global.GetIniFileName()).fileName();
    // The build is read from the client program file in the program folder.
    values.build = GetFileBuild(global.ProgramDir() + kClientProgram);
    // The guid stays empty when the settings file does not exist.
    if (QFileInfo::exists(global.GetIniFileName()))
        values.guid = IniFile(global.GetIniFileName()).readString(QStringLiteral("setting"), QStringLiteral("guid"));
    values.debug = wizard->debug;
    QString reason;
    const std::optional<QString> address = BuildListRequest(wizard->listTemplate, values, &reason);
    if (!address) {
        fail(reason);
        return;
    }
    if (wizard->debug)
        wizard->Log(*address);
    const TTransferResult reply = wizard->Transfer().Get(*address);
    if (!reply.ok) {
        fail(QStringLiteral("Seznam aktualizací nelze získat: ") + reply.error);
        return;
    }
    // In debug, the raw reply is saved to the temporary folder; a failure to save is ignored.
    if (wizard->debug) {
        const QString folder = global.GetUsrDir() + TLNVGlobal::TmpFolder + u'/';
        QFile saved(folder + kReplyFileName);
        if (QDir().mkpath(folder) && saved.open(QIODevice::WriteOnly | QIODevice::Truncate))
            saved.write(reply.body);
    }
    QString unreadable;
    std::optional<std::vector<TUpdateOffer>> offers = ParseUpdateList(reply.body, &unreadable);
    if (!offers) {
        fail(unreadable);
        return;
    }
    SetOffers(std::move(*offers));
}

TKobWizardItem* TKobWizardLive02::NextStep()
{
    DropFollowingSteps();
    // The offer step always leads to the finish step.
    GetWizard()->AddStep<TKobWizardFinish02>(PageClass<TFrameFinish02>());
    return TKobWizardItemChild::NextStep();
}

// --- TKobWizardFinish02 --------------------------------------------------------------------------

void TKobWizardFinish02::Create(TSQLObject* owner)
{
    TKobWizardItem::Create(owner);
    SetStepName(QStringLiteral("AddFinish02"));
}

} // namespace beacon
