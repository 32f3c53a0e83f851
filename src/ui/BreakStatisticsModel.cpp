// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BreakStatisticsModel.h"

#include "ui/Formatting.h"

namespace quilo {

BreakStatisticsModel::BreakStatisticsModel(Published<BreakStatistics>& statistics, QObject* parent)
    : QObject(parent), m_statistics(statistics),
      m_subscription(statistics.changes([this](const BreakStatistics&) { emit changed(); }))
{
}

double BreakStatisticsModel::totalBreaks() const
{
    return static_cast<double>(m_statistics.get().totalBreaks);
}

QString BreakStatisticsModel::completedBreaks() const
{
    return QString::number(m_statistics.get().completedBreaks);
}

QString BreakStatisticsModel::skippedBreaks() const
{
    return QString::number(m_statistics.get().skippedBreaks);
}

QString BreakStatisticsModel::completionRate() const
{
    return QString::fromStdString(completionRateText(m_statistics.get()));
}

} // namespace quilo
