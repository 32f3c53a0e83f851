// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Published.h"
#include "breaks/BreakRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quilo {

// The break timer's counters as the Breaks tab shows them; `changed` fires on every
// publication, so the numbers move while the window is open.
class BreakStatisticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application over the break timer's statistics")
    Q_PROPERTY(double totalBreaks READ totalBreaks NOTIFY changed)
    Q_PROPERTY(QString completedBreaks READ completedBreaks NOTIFY changed)
    Q_PROPERTY(QString skippedBreaks READ skippedBreaks NOTIFY changed)
    Q_PROPERTY(QString completionRate READ completionRate NOTIFY changed)

public:
    explicit BreakStatisticsModel(Published<BreakStatistics>& statistics, QObject* parent = nullptr);

    // A double: the counters are 64-bit and only compared with 1 by the view.
    double totalBreaks() const;
    // The counters as decimal text, and the rate as "66%".
    QString completedBreaks() const;
    QString skippedBreaks() const;
    QString completionRate() const;

signals:
    void changed();

private:
    Published<BreakStatistics>& m_statistics;
    Subscription m_subscription;
};

} // namespace quilo
