#include "bench/LatenessProbe.h"

#include <algorithm>

LatenessProbe::LatenessProbe(int intervalMs, std::function<void()> onTick, QObject* parent)
    : QObject(parent)
    , m_intervalNs(qint64(intervalMs) * 1000000)
    , m_onTick(std::move(onTick))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LatenessProbe::onTimeout);
}

void LatenessProbe::start()
{
    m_clock.start();
    m_due = m_intervalNs;
    m_timer.start();
}

void LatenessProbe::stop() { m_timer.stop(); }

// Each tick is due one interval after the previous one began, so a single long pause is
// counted once, not again for every tick it pushed back; the tick's own work counts.
void LatenessProbe::onTimeout()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_maxLateNs = std::max(m_maxLateNs, now - m_due);
    m_due = now + m_intervalNs;
    ++m_ticks;
    if (m_onTick)
        m_onTick();
}
