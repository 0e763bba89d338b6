#include "QtPlatform.h"
#include "TForm1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    QtPrinters printers;
    TForm1 form(Platform {dialogs, printers});
    form.show();
    return app.exec();
}
