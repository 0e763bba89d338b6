/*
 * Finds the settings folders: the executable's folder, and a Morvel folder in the user's
 * configuration location, both as encoded file-name bytes.
 */
#include "StandardFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

layout::SettingsFolders standardSettingsFolders()
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    layout::SettingsFolders folders;
    folders.program = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    // With no writable configuration location, user is left as the SettingsFolders constructor
    // makes it.
    if (!user.isEmpty())
        folders.user = QFile::encodeName(user + QStringLiteral("/Morvel")).toStdString();
    return folders;
}
