/*
 * Finds a skin file, reads it with a size limit and sets it as the application's style sheet, and
 * separately sets the default font. SkinH_AttachEx needs an existing QApplication and returns -1,
 * leaving the style as it was, at the first step that fails.
 */
#include "shell/qt/skin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStringList>

#include "link/settings_file.h"

namespace rm::shell {

namespace {

constexpr std::size_t kMaxSkinBytes = 1024 * 1024;

QString findSkin(const QString& name)
{
    if (name.isEmpty()) return {};
    QStringList candidates{name};
    if (QFileInfo(name).isRelative()) {
        const QDir programDir(QCoreApplication::applicationDirPath());
        candidates << programDir.filePath(name) << programDir.filePath(QStringLiteral("skins/") + name);
    }
    // The first regular file wins, so a relative name in the current folder hides one of the same
    // name beside the program. An absolute name is tried only as given.
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return path;
    return {};
}

}  // namespace

int SkinH_AttachEx(const std::string& fileName, const std::string& /*password*/)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return -1;
    if (link::fileNameProblem(fileName)) return -1;
    const QString path = findSkin(QString::fromStdString(fileName));
    if (path.isEmpty()) return -1;
    // Only a regular file of sensible size: a pipe named like a skin would
    // block the start, a link to a device would never end.
    const link::SettingsFile file = link::readSettingsFile(path.toStdString(), kMaxSkinBytes);
    if (!file.text) return -1;
    // Replaces the previous style sheet as a whole; skins do not add up.
    app->setStyleSheet(QString::fromUtf8(file.text->data(), static_cast<qsizetype>(file.text->size())));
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
