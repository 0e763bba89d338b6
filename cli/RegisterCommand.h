#pragma once
// The issuing register in morvel-batch: print's part in it (the rows of the cards, the
// reprint rule), and the register command's listing, export and refresh.
#include "CardPages.h"
#include "CommandLine.h"
#include "IssuedPrinting.h"
#include "Store.h"

#include <QCommandLineOption>
#include <QList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// --register, --reason, --note and --skip-issued of print.
QList<QCommandLineOption> registerPrintOptions();

// Opens the register of the settings folder (or --register) and applies the reprint
// rule to the job's cards: cards whose number the register shows as issued are named
// on standard error and refused (base::AppError) unless --reason gives why they are
// printed again or --skip-issued leaves them out of the job (which may leave it with no
// card). Nothing when the register is off or the job is the sample card.
std::optional<IssuedCards> issuedCards(const CommandLine& line, CardJob& job, const std::string& printer, int copies);

} // namespace batch
