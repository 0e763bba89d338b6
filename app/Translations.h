#pragma once
// The window's toolkit-level words in the user's language: Qt's own translation (the
// file, print and message dialogs, the standard buttons) and the program's (such as the
// question boxes' title), built from translations/*.ts into the program.
#include <QLocale>

// Installs both for `locale`; where either has no translation, its texts stay as written.
void installTranslations(const QLocale& locale = QLocale::system());
