#pragma once
// Printing cards: the one print path of the window and of morvel-batch, for one card
// side or a batch of many, and for the calibration card.
//
// A job is begun by the caller (a QtPrintJob on the printer, after applyPageSetup with
// the printer's profile), then handed here with its pages. Every page is drawn by the
// card drawing of output/, its card placed by the profile's offset and the side's
// correction, and a back page turned by 180 degrees when the profile says so. The job
// ends here too: the pages reach the printer or the PDF file whole, or not at all.
#include "CodeSettings.h"
#include "CardArtwork.h"
#include "CardLayout.h"
#include "Placement.h"
#include "PrintJob.h"
#include "PrintCheck.h"
#include "PrintPages.h"
#include "PrinterProfile.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What a job of cards prints.
struct CardPrintRequest {
    layout::CardLayout layout;
    int charset = 0;        // the font charset code of the charset list's selection
    bool setupMode = false; // the sample texts, and the card's outline on fronts
    layout::PrinterProfile profile;
    output::Dpi dpi;        // the resolution texts are placed at: the printer's
    std::vector<output::PrintPage> pages;
    // Or the pages of these cards' `sides` in `order` (output::pageOfJob), each card read
    // when its page is drawn: a job of a long list holds one card at a time.
    const output::CardList* cards = nullptr;
    output::Sides sides = output::Sides::Front;
    output::SideOrder order = output::SideOrder::CardByCard;
    // The records' photos, in slot 7 of the fronts, print mode only: looked up in
    // `photoFolder` by each card's service number when `printPhotos` is set. The folder
    // is listed once for the job; a card without a photo, or with one that cannot be
    // read, prints without it (the check before printing names such cards).
    bool printPhotos = false;
    std::filesystem::path photoFolder {};
    // The code on the card, on its side of every page (none unless set).
    layout::CodeSettings code {};
    // The backgrounds of the sides and the texts that shrink (Card.ini). Each side's
    // background is read once for the job, at the size it prints at; one that cannot be
    // read leaves its side without it (the check before printing names it).
    layout::CardArtwork artwork {};
};

// Called after each page with the pages drawn so far and the job's pages. The window
// may process its events here, so that it stays responsive and Cancel can be pressed.
using PrintProgress = std::function<void(std::size_t done, std::size_t total)>;
// Asked before each page and before the job is sent: true cancels the job.
using CancelCheck = std::function<bool()>;

// A front printed without its photo (missing, unreadable, or not a file).
struct PhotoLeftOut {
    std::size_t card = 0;         // the page's card (output::PrintPage::card)
    output::CheckProblem problem; // as the check says it, its row left to the caller
};

struct PrintOutcome {
    bool cancelled = false; // the job was aborted: nothing left for the printer
    std::string note;       // what the print system said of a job it took but holds
    int printJob = 0;       // the print system's id of the job it took; 0 for a file
    std::vector<PhotoLeftOut> photosLeftOut {}; // in the order of the pages
    std::vector<output::CheckProblem> backgroundsLeftOut {}; // sides printed without their background
};

// Prints the request's pages as the job's pages, one after another. A cancelled job is
// aborted and nothing of it leaves. Any failure aborts the job, then throws
// base::AppError (a refused job, a PDF that could not be written whole, no pages, a
// photo folder that cannot be listed).
PrintOutcome printCards(PrintJob& job, const CardPrintRequest& request, const PrintProgress& progress = {},
                        const CancelCheck& cancelled = {});

// Prints the calibration card through the same path: one page for each side asked
// for (the fronts' correction on a front page; the back's, turned if the profile says
// so, on a back page). Throws like printCards.
PrintOutcome printCalibrationCard(PrintJob& job, const layout::CardLayout& layout, int charset,
                                  const layout::PrinterProfile& profile, output::Dpi dpi, output::Sides sides);
