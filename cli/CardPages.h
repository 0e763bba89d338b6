#pragma once
// The pages of the card commands: which card sides, drawn the way the window's Print
// button draws its one page.
#include "CardDrawing.h"
#include "CardLayout.h"
#include "CommandLine.h"
#include "Progress.h"

#include <QCommandLineOption>
#include <QList>

#include <vector>

class QPrinter;

namespace batch {

struct CardPages {
    layout::CardLayout layout;
    int charset = 0;        // the font charset code of the selected name
    bool setupMode = false; // the sample card, with its outline on the front

    struct Page {
        output::CardTexts texts;
        int backSide = 0; // 1: the back of the card
    };
    std::vector<Page> pages;
};

// The options that choose the pages, common to cards and print.
QList<QCommandLineOption> pageOptions();
// The usage text of the pages' arguments and options.
extern const char* const PagesHelp;

// Reads the record file (or takes the sample card), the rows, the sides and the back
// text, and the layout and charset from the settings directory as the window's
// start-up reads them. Throws "Invalid CharSet" when the preferences select none.
CardPages cardPagesFrom(const CommandLine& line);

// Draws the pages one after another on the printer, each at the printer's resolution
// from the origin of its page, as the window's Print button draws its page. A failure
// aborts the job: no page leaves for the printer.
void printPages(QPrinter& printer, const CardPages& cards, Progress& progress);

} // namespace batch
