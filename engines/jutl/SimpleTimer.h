#pragma once
// Millisecond stopwatch: the time since construction or the last restart, right across the wrap
// of a 32-bit tick.

class SimpleTimerImpl;

class SimpleTimer {
public:
    SimpleTimer();
    virtual ~SimpleTimer();
    SimpleTimer(const SimpleTimer&) = delete;
    SimpleTimer& operator=(const SimpleTimer&) = delete;

    unsigned int getElapsedTime() const;
    void restart();

private:
    SimpleTimerImpl* m_impl;
};
