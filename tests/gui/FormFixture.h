#pragma once
// A window with test doubles and a temporary folder for its settings and files.
#include "FakePlatform.h"
#include "ListGridView.h"
#include "TForm1.h"

#include "Cp1251.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <memory>

// Types Unicode text into a widget as key presses, as a user would.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    TForm1& createForm()
    {
        form = std::make_unique<TForm1>(Platform {dialogs, printers}, dir.path());
        return *form;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes a file of the given UTF-8 text, stored as Windows-1251.
    QString writeRecords(const QString& name, const std::string& utf8)
    {
        return writeBytes(name, cp1251::fromUtf8(utf8));
    }
    QString writeBytes(const QString& name, const std::string& bytes)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path(name);
    }
    std::string readBytes(const QString& name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    // Opens a record file through the open button.
    void open(const QString& file)
    {
        dialogs.openAnswers.push_back(file);
        form->Bopen->click();
    }

    // Corrects a grid row's service number through the record editor: a change no file has.
    void correctRecord(int row = 1, const QString& serviceNumber = QStringLiteral("К-100"))
    {
        form->StringGrid1->setCurrentGridRow(row);
        form->Edit->trigger();
        form->edt_SN->setText(serviceNumber);
        form->btn_ok->click();
    }

    // A shown window that opened list.csv, written from the given UTF-8 records.
    TForm1& shownFormWith(const std::string& utf8)
    {
        TForm1& f = createForm();
        f.show();
        open(writeRecords("list.csv", utf8));
        return f;
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    FakePrinters printers;
    std::unique_ptr<TForm1> form;
};
