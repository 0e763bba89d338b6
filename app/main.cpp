#include "QtPlatform.h"
#include "TForm1.h"
#include "Translations.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("morvel %s\n", MORVEL_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    // With no organisation name the per-user settings folder is ~/.config/Morvel.
    QApplication::setApplicationName("Morvel");
    QApplication::setApplicationVersion(MORVEL_VERSION);
    QApplication::setDesktopFileName("org.morvel.Morvel");

    // Qt's own dialogs and buttons (open, save, print, Yes/No) and the program's
    // toolkit-level words in the user's language; without a translation for it they
    // stay as written.
    installTranslations();

    QtDialogs dialogs;
    QtPrinters printers;
    TForm1 form(Platform {dialogs, printers});
    form.show();
    // A list opened from the desktop ("Open with Morvel").
    if (app.arguments().size() > 1)
        form.openFile(app.arguments().at(1));
    return app.exec();
}
