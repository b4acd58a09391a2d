#pragma once
// User-interface services for tests: every call is recorded and answered from what the test set,
// so no test ever waits for a person. UiServicesScope installs services for the life of a test
// (or a block) and puts the previous ones back when it ends, also when the test fails by a throw.
#include "base/uiservices.h"

#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace beacon::coretest {

class RecordingUi : public UiServices
{
public:
    QStringList messages;   // texts of message boxes
    QStringList started;    // absolute path and arguments joined by blanks
    QStringList opened;     // web addresses handed to the browser
    QStringList balloons;   // tray balloons as "title: text"
    QStringList sounds;     // sounds played: "lock", "knock" (another kind by its number)
    int terminateRequests = 0;
    // File dialogs in the order asked: "open" or "save" with the request.
    std::vector<std::pair<QString, FileDialogRequest>> fileDialogs;
    QString fileToOpen;     // the open dialog's answer (empty: cancelled)
    QStringList filesToOpen; // the answer of an open dialog for several files (empty: fileToOpen)
    QString fileToSave;     // the save dialog's answer (empty: cancelled)
    bool startSucceeds = true;
    bool openSucceeds = true; // whether a browser takes the address

    QString SelectOpenFile(const FileDialogRequest& request) override
    {
        fileDialogs.emplace_back(QStringLiteral("open"), request);
        return fileToOpen;
    }
    QStringList SelectOpenFiles(const FileDialogRequest& request) override
    {
        fileDialogs.emplace_back(QStringLiteral("open"), request);
        if (!filesToOpen.isEmpty())
            return filesToOpen;
        return fileToOpen.isEmpty() ? QStringList() : QStringList{fileToOpen};
    }
    QString SelectSaveFile(const FileDialogRequest& request) override
    {
        fileDialogs.emplace_back(QStringLiteral("save"), request);
        return fileToSave;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    bool StartProgram(const QString& path, const QStringList& arguments) override
    {
        started << (QStringList{path} + arguments).join(QLatin1Char(' '));
        return startSucceeds;
    }
    void RequestTerminate() override { ++terminateRequests; }
    void PlaySound(int kind) override
    {
        sounds << (kind == skLock ? QStringLiteral("lock") : kind == skKnock ? QStringLiteral("knock") : QString::number(kind));
    }
    void ShowBalloon(TBalloonIconType, const QString& title, const QString& text) override
    {
        balloons << title + QStringLiteral(": ") + text;
    }

protected:
    bool OpenWebAddress(const QString& address) override
    {
        opened << address;
        return openSucceeds;
    }
};

// Installs the services (a new RecordingUi unless others are given) and restores the previous
// ones when it goes.
template <class Services = RecordingUi>
class UiServicesScope
{
public:
    UiServicesScope() : UiServicesScope(std::make_unique<Services>()) {}
    explicit UiServicesScope(std::unique_ptr<Services> services) : m_services(services.get())
    {
        m_previous = SetUiServices(std::move(services));
    }
    ~UiServicesScope() { SetUiServices(std::move(m_previous)); }
    UiServicesScope(const UiServicesScope&) = delete;
    UiServicesScope& operator=(const UiServicesScope&) = delete;

    Services& operator*() const { return *m_services; }
    Services* operator->() const { return m_services; }

private:
    Services* m_services;
    std::unique_ptr<UiServices> m_previous;
};

} // namespace beacon::coretest
