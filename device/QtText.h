#pragma once
// Where the program's Windows-1251 text meets Qt's Unicode strings, and paths meet files.
#include "Cp1251.h"

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

inline QString fromCp1251(std::string_view bytes) { return QString::fromStdU16String(cp1251::toUtf16(bytes)); }
inline std::string toCp1251(const QString& text) { return cp1251::fromUtf16(text.toStdU16String()); }

// A path as the file functions take it.
inline std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
