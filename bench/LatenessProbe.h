#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Measures how late the event loop runs: a precise timer that fires every interval and
// records by how much each tick came later than it was due. Anything the UI thread
// does in one go (taking a batch of lines, laying out or painting the list) shows up
// as lateness. Each tick may also do some work of its own, such as a repaint.
class LatenessProbe : public QObject {
    Q_OBJECT

public:
    explicit LatenessProbe(int intervalMs, std::function<void()> onTick = {}, QObject* parent = nullptr);

    void start();
    void stop();

    double maxLateMs() const { return m_maxLateNs / 1e6; }
    long ticks() const { return m_ticks; }

private:
    void onTimeout();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_intervalNs;
    qint64 m_due = 0;
    qint64 m_maxLateNs = 0;
    long m_ticks = 0;
    std::function<void()> m_onTick;
};
