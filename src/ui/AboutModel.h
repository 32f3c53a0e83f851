// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quilo {

class Workspace;

// The About tab's texts and links: "Version 1.4 (27)", the web site's host name and the support
// address, and the two buttons that open them in the default browser and mail application.
class AboutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preferences window")
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

public:
    struct Product {
        QString version;        // empty when unknown
        QString build;          // empty when unknown
        QString websiteUrl;     // "https://quilo.app"
        QString supportAddress; // "support@quilo.app"
    };

    // `product` defaults to this build's own (the CMake project version and options).
    explicit AboutModel(Workspace& workspace, QObject* parent = nullptr);
    AboutModel(Workspace& workspace, Product product, QObject* parent = nullptr);

    static Product thisBuild();

    QString versionText() const;
    QString websiteHost() const;
    QString supportAddress() const { return m_product.supportAddress; }

    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openSupport();

private:
    Workspace& m_workspace;
    Product m_product;
};

} // namespace quilo
