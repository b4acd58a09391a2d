#pragma once
// The updater's wizard: three steps over the wizard framework. Step "Live01" chooses where updates
// come from (the update server, or zip packages the user picks); step "Live02" asks the server for
// its list of offered packages; the finish step "AddFinish02" downloads the marked packages,
// installs them (packageinstall.h), sends the delivery receipts and starts the client again.
//
// The switches of the command line (after the settings file's name, compared as whole words in any
// case): "url" ADDRESS replaces the list request template; "debug" logs more, appends "&debug=1",
// saves the reply and keeps the staging folder; "-run" does not start the client; "-countdown" does
// not count down; "db" is accepted and changes nothing; "install" runs unattended (no countdown, no
// client start): the list is fetched and everything marked installed at once.
//
// Failures are honest: a package that cannot be downloaded, checked or installed is named in the
// wizard's log with the reason, gets no receipt, and the finish reports failure, so the window
// stays open with the log and an unattended run ends with a non-zero exit code. So does a list that
// could not be fetched or read: that is never taken for a list without updates.
//
// A cancel (Esc in the window) stops the transfer that runs, even one whose server sends nothing,
// and the finish then installs nothing more and reports failure.
#include "updater/httptransfer.h"
#include "updater/packageinstall.h"
#include "updater/updatelist.h"
#include "shell/wizard/wizard.h"

#include <QStringList>

namespace beacon {

class TLNVGlobal;

// The 1-based index of the first argument (of arguments without the program's name) that equals
// the switch in any case; -1 when none.
int FindSwitch(const QStringList& arguments, const QString& name);

class TKobWizardLive01;
class TKobWizardLive02;

class TKobWizardLive : public TKobWizardList
{
public:
    // The flags of the run (the switches set them in Setup).
    bool automatic = true;
    bool install = false;
    bool startClient = true;
    bool debug = false;
    bool db = false;
    // The list request template (empty: no update server is configured).
    QString listTemplate;
    // Limits of downloads and packages.
    TTransferLimits transferLimits;
    TPackageLimits packageLimits;
    // Progress of a download (name, bytes, total or -1); false cancels it. Unset: no progress shown.
    std::function<bool(const QString& name, qint64 received, qint64 total)> OnDownloadProgress;

    // Reads the switches, logs the folders in debug mode, starts the log and adds step Live01. With
    // "install" it also fetches the list and runs the finish (see InstallResult).
    void Setup(TLNVGlobal& global, const QStringList& arguments);
    TLNVGlobal& Global() const { return *m_global; }
    TKobWizardLive01* Live01() const;
    TKobWizardLive02* Live02() const;

    // Stores the enter type in Live01, drops every step after it and, for types 1 and 2, appends
    // Live02 and the finish step.
    void SetEnterType(int type);
    int EnterType() const;

    // Downloads (internet) or takes (files) the packages, installs each, sends the receipts of the
    // installed ones and starts the client. True only when every package was installed.
    bool FinishWizard() override;
    // Whether the unattended run installed everything (false before it ran).
    bool InstallResult() const { return m_installResult; }
    // Cancels the transfer that runs and what the finish would still do. The next fetch of the
    // list or finish starts without it.
    void RequestCancel() { m_cancelRequested = true; }
    void ResetCancel() { m_cancelRequested = false; }
    bool CancelRequested() const { return m_cancelRequested; }
    // A transfer with the wizard's limits that stops when a cancel is requested.
    THttpTransfer Transfer() const;

    // Installs one package; false (with the reason logged) when it was refused or failed.
    bool ExtractArchive(const QString& zipFile);
    // The folders a package is installed into.
    TInstallTargets Targets() const;

private:
    // Installs every package of the list; deletes each afterwards when asked. Returns the names
    // installed.
    QStringList ExtractAll(const QStringList& files, bool deleteAfter);
    bool FinishFromInternet();
    void StartClient();

    TLNVGlobal* m_global = nullptr;
    bool m_installResult = false;
    bool m_cancelRequested = false;
};

// Step 1: where the updates come from.
class TKobWizardLive01 : public TKobWizardItem
{
public:
    void Create(TSQLObject* owner) override;
    int EnterType() const;
    void SetEnterType(int type);
    // The zip files chosen in file mode.
    QStringList files;

    // File mode without files: the error box and false.
    bool ValidateStep() override;
    // Drops the following steps and appends the finish (file mode) or Live02 (internet).
    TKobWizardItem* NextStep() override;
};

// Step 2: the offered packages, fetched from the server whenever the step becomes current.
class TKobWizardLive02 : public TKobWizardItemChild
{
public:
    void Create(TSQLObject* owner) override;
    void Activate() override;
    // Clears the offers and asks the server again (see updatelist.h); nothing when no server is
    // configured, the request fails or the reply cannot be read (the reason is logged and kept in
    // FetchError, and the list does not count as loaded).
    void FetchUpdateList();
    const std::vector<TUpdateOffer>& Offers() const { return m_offers; }
    // Replaces the offers (and the rows the page shows) with those of a list read.
    void SetOffers(std::vector<TUpdateOffer> offers);
    // Whether the server's list was fetched and read.
    bool Loaded() const { return m_loaded; }
    // Why there is no list, when it could not be fetched or read (empty otherwise).
    const QString& FetchError() const { return m_fetchError; }

    // Drops the following steps and appends the finish step.
    TKobWizardItem* NextStep() override;

private:
    std::vector<TUpdateOffer> m_offers;
    bool m_loaded = false;
    QString m_fetchError;
};

// Step 3: the finish, whose page shows the log.
class TKobWizardFinish02 : public TKobWizardItem
{
public:
    void Create(TSQLObject* owner) override;
};

} // namespace beacon
