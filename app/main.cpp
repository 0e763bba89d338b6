#include "QtPlatform.h"
#include "TForm1.h"
#include "Translations.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const Help = "Usage: morvel [FILE]\n"
                         "\n"
                         "Morvel prints employee identity cards: it opens a list of employees (a record\n"
                         "file, or an .xls, .xlsx or .ods workbook), cleans up the names, corrects\n"
                         "records, lays out the card and prints it. FILE, when given, is opened at start.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help  Show this help and exit.\n"
                         "  --version   Show the version and exit.\n"
                         "Qt's own options, such as -platform NAME, are taken as well.\n"
                         "\n"
                         "The settings live beside the program or in ~/.config/Morvel (see 'man morvel').\n"
                         "morvel-batch does the same work from scripts.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("morvel %s\n", MORVEL_VERSION);
            return 0;
        }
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
