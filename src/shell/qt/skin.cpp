#include "shell/qt/skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStringList>

namespace rm::shell {

namespace {

QString findSkin(const QString& name)
{
    if (name.isEmpty()) return {};
    QStringList candidates{name};
    if (QFileInfo(name).isRelative()) {
        const QDir programDir(QCoreApplication::applicationDirPath());
        candidates << programDir.filePath(name) << programDir.filePath(QStringLiteral("skins/") + name);
    }
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return path;
    return {};
}

}  // namespace

int SkinH_AttachEx(const std::string& fileName, const std::string& /*password*/)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return -1;
    const QString path = findSkin(QString::fromStdString(fileName));
    if (path.isEmpty()) return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    app->setStyleSheet(QString::fromUtf8(file.readAll()));
    return 0;
}

int SkinH_SetAero(int /*enable*/) { return 0; }

void useCjkDefaultFont()
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")});
    font.setPointSizeF(9.0);
    QApplication::setFont(font);
}

}  // namespace rm::shell
