// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DBusTestBus.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace quilo::test {

// A private bus standing in for the session bus and a kwinrc of the test's own, for the
// backends that keep their settings in KWin's configuration.
class KwinrcFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private D-Bus bus: " << bus.error().toStdString();
        path = QString::fromStdString((dir.path() / "kwinrc").string());
    }

    void writeConfig(const QByteArray& text) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray config() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DBusTestBus bus;
    TempDir dir;
    QString path;
};

} // namespace quilo::test
