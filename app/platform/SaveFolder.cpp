/*
 * Keeps the folder of the last file chosen in a dialog under one user-defaults key and hands it
 * back as the start folder, falling back to the home folder when none is stored or it is no longer
 * a directory.
 */
#include "platform/SaveFolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/UserDefaults.h"

namespace {
const QString kKeySaveFolder = QStringLiteral("KeySaveDialogFolder");
}

QString SaveFolder::startFolder() {
    const auto remembered = UserDefaults::standard().stringForKey(kKeySaveFolder);
    // A remembered folder that is gone (an unplugged drive) gives way to home.
    return remembered && QFileInfo(*remembered).isDir() ? *remembered : QDir::homePath();
}

QString SaveFolder::proposedPath(const QString& fileName) {
    // Example: report.txt becomes the start folder joined with report.txt.
    return QDir(startFolder()).filePath(fileName);
}

void SaveFolder::remember(const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    // Stores the folder of the chosen file, not the file itself; an empty path changes nothing.
    UserDefaults::standard().setString(kKeySaveFolder, QFileInfo(chosenPath).absolutePath());
}
