#include "db/busycursor.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

namespace beacon {

TTvCursor::TTvCursor(TTvScreen* screen)
    : m_screen(screen)
{
    // Without a screen there is nothing to restore, so no timer is made at all.
    if (m_screen) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
        m_timer->setInterval(ReleaseDelayMs);
        connect(m_timer, &QTimer::timeout, this, &TTvCursor::TimerTick);
    }
}

TTvCursor::~TTvCursor() = default;

bool TTvCursor::OnOwnThread() const
{
    return QThread::currentThread() == thread();
}

void TTvCursor::SetCursor(int shape)
{
    if (m_screen && OnOwnThread())
        m_screen->SetShape(shape);
}

void TTvCursor::Release()
{
    if (m_timer && OnOwnThread() && !m_timer->isActive())
        m_timer->start();
}

void TTvCursor::TimerTick()
{
    if (!m_screen || !OnOwnThread())
        return;
    m_screen->SetShape(crArrow);
    m_timer->stop();
}

void TTvCursor::Detach()
{
    if (m_timer)
        m_timer->stop();
    m_screen = nullptr;
}

bool TTvCursor::TimerActive() const
{
    return m_timer && m_timer->isActive();
}

int TTvCursor::TimerRemainingMs() const
{
    return m_timer ? m_timer->remainingTime() : -1;
}

namespace {
// Worker threads may ask for the cursor while the GUI thread installs another one, so a replaced
// cursor is kept alive (there are one or two per run) and the current one is an atomic pointer.
struct CursorSlot
{
    QMutex mutex;
    std::vector<std::unique_ptr<TTvCursor>> kept;
    std::atomic<TTvCursor*> current{nullptr};
};

CursorSlot& Slot()
{
    static CursorSlot slot;
    return slot;
}

TTvCursor* Install(CursorSlot& slot, std::unique_ptr<TTvCursor> cursor)
{
    if (TTvCursor* replaced = slot.current.load())
        replaced->Detach();
    slot.kept.push_back(std::move(cursor));
    TTvCursor* installed = slot.kept.back().get();
    slot.current.store(installed);
    return installed;
}
} // namespace

TTvCursor& BusyCursor()
{
    CursorSlot& slot = Slot();
    if (TTvCursor* current = slot.current.load())
        return *current;
    QMutexLocker lock(&slot.mutex);
    if (TTvCursor* current = slot.current.load())
        return *current;
    return *Install(slot, std::make_unique<TTvCursor>());
}

void SetBusyCursor(std::unique_ptr<TTvCursor> cursor)
{
    CursorSlot& slot = Slot();
    QMutexLocker lock(&slot.mutex);
    Install(slot, cursor ? std::move(cursor) : std::make_unique<TTvCursor>());
}

} // namespace beacon
