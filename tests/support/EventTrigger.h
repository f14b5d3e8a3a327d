// Acts once from inside a window's own event pumping, when a condition on the
// window first holds: a test's way of making something happen at a given
// point of a run (a block compared, the first byte of a stream seen) without
// guessing it with a sleep. The runs of our windows pump events between their
// steps; a zero-interval timer makes every such pump deliver at least one
// event, so the condition is looked at on each of them.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <functional>

namespace testkit {

class EventTrigger : public QObject {
public:
    // when sees every event the application delivers; then runs on the first
    // for which it is true, before that event is handled.
    EventTrigger(std::function<bool(const QEvent&)> when, std::function<void()> then)
        : when_(std::move(when)), then_(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
        pulse_.setInterval(0);
        pulse_.start();
    }
    ~EventTrigger() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool Fired() const { return fired_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!fired_ && when_(*event)) {
            fired_ = true;  // first: then may pump events itself
            pulse_.stop();
            then_();
        }
        return false;
    }

private:
    std::function<bool(const QEvent&)> when_;
    std::function<void()> then_;
    bool fired_ = false;
    QTimer pulse_;
};

}  // namespace testkit
