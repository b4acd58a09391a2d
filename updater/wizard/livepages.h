#pragma once
// The updater's window and its three pages. The window counts down on Next ("Další > 10" ... 0,
// then Next runs by itself) while the wizard's automatic flag is on; Stop, Previous, Finish and
// choosing a source on page 1 stop it for the rest of the run, and only an empty offer list starts
// it again. On the finish page with the countdown on, the finish runs at once and the window
// closes when it succeeded; otherwise the log stays with what failed.
#include "shell/wizard/frmwizard.h"
#include "shell/wizard/wizardpages.h"

#include <QTimer>

class QListWidget;
class QProgressDialog;
class QPushButton;
class QRadioButton;

namespace beacon {

class TKobWizardLive;
class TKobWizardLive01;
class TLNVGlobal;

// Page 1: "z internetu" or "ze souboru" with the list of zip files.
class TFrameLive01 : public TFrameWizard
{
    Q_OBJECT
public:
    explicit TFrameLive01(QWidget* parent = nullptr);

    void LoadPage(TKobWizardItem& step) override;
    void SavePage() override;
    void UpdateButtons();
    void ChangeType();
    void actAddFileExecute();
    void actDelFileExecute();

    // Called when the user moves to a radio button (mouse, Tab or short cut).
    std::function<void()> OnSourceEntered;

    QRadioButton* rbInternet;
    QRadioButton* rbFile;
    QListWidget* eFiles;
    QPushButton* eAdd;
    QPushButton* eDel;
    QAction* actAddFile;
    QAction* actDelFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKobWizardLive01* LiveStep() const;
    void FillFiles(int select);
};

// Page 2: the offered packages ("typ", "verze", "popis"), or "Nejsou k dospozici žádné nové
// aktualizace" when there are none.
class TFrameLive02 : public TFrameList
{
    Q_OBJECT
public:
    explicit TFrameLive02(QWidget* parent = nullptr);

    void LoadPage(TKobWizardItem& step) override;
    // A version of 0 shows an empty cell.
    QString CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row) override;
    void UpdateActions() override;

    QLabel* pNoupdate;
};

// Page 3: the wizard's log.
class TFrameFinish02 : public TFrameFinish
{
    Q_OBJECT
public:
    explicit TFrameFinish02(QWidget* parent = nullptr) : TFrameFinish(parent) {}
};

class TFrmWizardLive : public TFrmWizard
{
    Q_OBJECT
public:
    // Makes the wizard from the global object and the arguments (after the settings file's name)
    // and shows its first page; with "install" the whole unattended run happens here.
    TFrmWizardLive(TLNVGlobal& global, const QStringList& arguments, QWidget* parent = nullptr);
    ~TFrmWizardLive() override;

    TKobWizardLive& LiveWizard() const { return *m_wizard; }
    int SecondsLeft() const { return m_secondsLeft; }

    void SetCountdown(int seconds);
    // Only while the wizard's automatic flag is on: the timer runs and Stop is shown.
    void StartCountdown();
    // The automatic flag off, Stop hidden, the timer off.
    void StopCountdown();
    // One second passed; at 0 the timer stops and Next runs.
    void TimerTimer();

    void ShowCurrentStep() override;
    void actNextExecute() override;
    void actPrevExecute() override;
    void actFinishExecute() override;
    void actStopExecute() { StopCountdown(); }
    // Esc or the close button while the list is fetched or the finish runs cancels the transfer
    // and the rest of the finish, and the window closes once it has ended: nothing goes on behind a
    // closed window.
    void CancelRequested() override;
    bool CanClose() override;

    QPushButton* bStop;
    QAction* actStop;
    QTimer Timer;

protected:
    bool IsFinishStep(TKobWizardItem& step) const override;

private:
    bool DownloadProgress(const QString& name, qint64 received, qint64 total);
    // Closes the window when a close was asked for while it was busy.
    void CloseIfRequested();

    std::unique_ptr<TKobWizardLive> m_wizard;
    int m_secondsLeft = 0;
    QProgressDialog* m_progress = nullptr;
    bool m_closeRequested = false;
};

} // namespace beacon
