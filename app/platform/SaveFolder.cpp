#include "platform/SaveFolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/UserDefaults.h"

namespace {
const QString kKeySaveFolder = QStringLiteral("KeySaveDialogFolder");
}

QString SaveFolder::proposedPath(const QString& fileName) {
    const auto remembered = UserDefaults::standard().stringForKey(kKeySaveFolder);
    // A remembered folder that is gone (an unplugged drive) gives way to home.
    const QString folder = remembered && QFileInfo(*remembered).isDir() ? *remembered : QDir::homePath();
    return QDir(folder).filePath(fileName);
}

void SaveFolder::remember(const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    UserDefaults::standard().setString(kKeySaveFolder, QFileInfo(chosenPath).absolutePath());
}
