#pragma once
// The cards of the card commands: which records and sides, the layout and charset of
// the settings folder, the printer profile with the command line's overrides, and the
// printing of them through the print path the window uses.
#include "CardPrinting.h"
#include "IssuedPrinting.h"
#include "CommandLine.h"
#include "PrintCheck.h"
#include "PrintPages.h"
#include "PrinterProfile.h"
#include "Progress.h"

#include <QCommandLineOption>
#include <QList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;

namespace batch {

struct CardJob {
    CardPrintRequest request; // the layout, charset, setup mode, and the pages of `cards`
    // The chosen rows of the list (or the sample card), each read from the list when the
    // check or its page comes to it: a job holds the list once, and one card at a time.
    std::unique_ptr<output::CardList> cards;
    output::Sides sides = output::Sides::Front;
    output::SideOrder order = output::SideOrder::CardByCard;
};

// The options that choose the cards, common to cards, print and check.
QList<QCommandLineOption> cardOptions();
// The options of the sample card and of the order of the sides (cards and print).
QList<QCommandLineOption> pageOptions();
// The options that override a printer profile (cards, print and calibration).
QList<QCommandLineOption> profileOptions();
// The usage text of the pages' arguments and options.
extern const char* const PagesHelp;
extern const char* const ProfileHelp;

// The settings folder: --settings DIR, or the executable's folder.
std::filesystem::path settingsDir(const CommandLine& line);

// The layout and the font charset code, read as the window reads them at start-up.
// Throws "Invalid CharSet in <file>" when the preferences select none.
void loadLayout(const std::filesystem::path& dir, layout::CardLayout& card, int& charset);

// The code on the card: Card.ini's `code`, with --code and --code-field over it. Throws
// UsageError for a value neither takes.
layout::CodeSettings codeFrom(const CommandLine& line, layout::CodeSettings code);

// The sides of --side: front unless told.
output::Sides sidesFrom(const CommandLine& line);

// Reads the record file (or takes the sample card), the rows, the sides, the back text
// and the photo folder, and the layout and charset from the settings folder.
CardJob cardJobFrom(const CommandLine& line);

// The check before printing of the job's cards at `dpi`, with their photos under --photos.
std::vector<output::CheckProblem> checkCards(const CardJob& job, output::Dpi dpi);

// The printer profile of a run, from the settings folder's Printers.ini, with the command
// line's overrides: `printer`'s own (the default profile when the file holds none for
// it); without a printer, the profile --profile names, which the file must hold ("no
// printer profile NAME in FILE"); with neither, the default profile. A Printers.ini that
// cannot be read fails the run with its reason.
layout::PrinterProfile profileFrom(const CommandLine& line, const std::string& printer = {});

// Keeps the job's cards at these places of its list (in this order) and drops the rest.
void keepCards(CardJob& job, std::vector<std::size_t> kept);

// Sets the printer up with the profile, places the texts at its resolution and prints
// the job's pages through the window's print path, with progress on standard error,
// recording them in the register when `issued` gives it and the cards' rows.
// With --strict the check runs first, at that resolution: its problems go to standard
// error, one line each, and any problem stops the command (base::AppError) before
// anything is printed.
PrintOutcome printJob(QPrinter& printer, CardJob& job, const layout::PrinterProfile& profile, const CommandLine& line,
                      Progress& progress, IssuedCards* issued = nullptr);

// After the job (and its progress line): one line on standard error for each card
// printed without its photo, and the print system's note on the job, if any.
void reportOutcome(const CommandLine& line, const CardJob& job, const PrintOutcome& outcome);

} // namespace batch
