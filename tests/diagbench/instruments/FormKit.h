// What the instrument windows' tests share, offscreen and end to end: what
// assistive technology reads off a control, work done at every pass of the
// event loop while an operation runs, and the keyboard window's tone counted
// instead of sounded.
#pragma once

#include <QAccessible>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/sound/Sound.h"

namespace testkit {

// The value assistive technology reads off a control (a digit's lit
// segments, a matrix's character).
inline QString Shown(QWidget* control)
{
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Value);
}

// Runs fn at every pass of the event loop until it returns true.
inline void EveryPump(QObject* context, std::function<bool()> fn)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, fn] {
        if (fn()) timer->deleteLater();
    });
    timer->start(0);
}

struct CountingSound : platform::Sound {
    int tones = 0;
    void Tone(int, int) override { ++tones; }
};

}  // namespace testkit
