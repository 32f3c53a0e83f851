// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutModel.h"

#include "app/ProductInfo.h"
#include "platform/Platform.h"
#include "ui/Formatting.h"

#include <QUrl>

namespace quilo {

AboutModel::AboutModel(Workspace& workspace, QObject* parent) : AboutModel(workspace, thisBuild(), parent) {}

AboutModel::AboutModel(Workspace& workspace, Product product, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_product(std::move(product))
{
}

AboutModel::Product AboutModel::thisBuild()
{
    return Product{QString::fromUtf8(product::version), QString::fromUtf8(product::buildNumber),
                   QString::fromUtf8(product::websiteUrl), QString::fromUtf8(product::supportAddress)};
}

QString AboutModel::versionText() const
{
    return QString::fromStdString(
        quilo::versionText(m_product.version.toStdString(), m_product.build.toStdString()));
}

QString AboutModel::websiteHost() const
{
    return QUrl(m_product.websiteUrl).host();
}

void AboutModel::openWebsite()
{
    m_workspace.openUrl(m_product.websiteUrl.toStdString());
}

void AboutModel::openSupport()
{
    // The address goes into the URL's path as it is; a configured address with characters a
    // mailto URL cannot carry plainly is percent-encoded rather than read as more fields.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(m_product.supportAddress);
    m_workspace.openUrl(url.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace quilo
