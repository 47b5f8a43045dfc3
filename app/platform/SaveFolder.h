// Where a file dialog starts: in the folder of the last file the user saved
// or opened through one (remembered across runs), else in the user's home
// folder; never in the process's working folder.
#pragma once

#include <QString>

class SaveFolder {
public:
    // The folder a save or open dialog starts in.
    static QString startFolder();
    // The proposed file name inside the starting folder.
    static QString proposedPath(const QString& fileName);
    // Remembers the folder of a file the user chose to save into or open.
    static void remember(const QString& chosenPath);
};
