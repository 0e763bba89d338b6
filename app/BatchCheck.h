#pragma once
// The batch print dialog's check: the cards' part (both sides' texts, photos, codes and
// backgrounds, and their names) is measured in the background, once for each printer
// resolution, with progress and a stop; the back text, the same on every card, is
// measured once when it changes. The dialog shows at once and stays responsive whatever
// the list's length, and lists what morvel-batch check lists for the same sides.
#include "Platform.h"

#include "CardArtwork.h"
#include "CardLayout.h"
#include "PrintCheck.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct BatchCheckInputs {
    layout::CardLayout layout;
    int charset = 0;
    std::optional<std::filesystem::path> photoFolder; // when photos print
    // The cards of the batch as the list held them when the dialog opened, without their
    // back text: read by the background while the window goes on.
    std::shared_ptr<const std::vector<output::RowCard>> cards;
    // The resolution a choice prints at: the chosen printer set up for it (on the
    // window's thread), asked again only when the printer, the sides or their order
    // change. Throws base::AppError for a printer that cannot take the paper.
    std::function<output::Dpi(const BatchChoice&)> printerDpi;
    // The code on the card, checked with each card on its side.
    layout::CodeSettings code {};
    // The backgrounds (checked with the first cards) and the texts that shrink.
    layout::CardArtwork artwork {};
};

class BatchCheck : public QObject {
    Q_OBJECT
public:
    explicit BatchCheck(BatchCheckInputs inputs, QObject* parent = nullptr);
    ~BatchCheck() override; // stops the background and waits for it

    // Checks a choice: at once when the cards' part is known for its printer's
    // resolution (finished() before it returns), else in the background.
    void check(const BatchChoice& choice);
    // Stops the background check; lines() stay unknown until the next check().
    void stop();
    bool running() const { return worker_.joinable(); }
    // The check's lines for the last choice; nothing while it runs or after a stop.
    const std::optional<QStringList>& lines() const { return lines_; }
    // The cards of the batch.
    std::size_t cardCount() const { return inputs_.cards ? inputs_.cards->size() : 0; }

signals:
    void progress(int done, int total);
    void finished();

private:
    void startCardsPart(output::Dpi dpi);
    // The background's result: the cards' part, or why it could not be checked.
    void cardsPartDone(int job, std::vector<output::CheckProblem> problems, const QString& failure);
    void joinWorker();
    void showLines();
    bool backTooLong(output::Dpi dpi, const QString& back);

    BatchCheckInputs inputs_;
    std::vector<int> rows_;
    BatchChoice choice_;
    std::optional<BatchChoice> setUpFor_; // the choice the printer was last set up for
    output::Dpi dpi_ {};
    std::map<std::pair<int, int>, std::vector<output::CheckProblem>> cardsParts_; // by resolution
    std::optional<std::pair<QString, bool>> back_;                               // the last back measured
    output::Dpi backDpi_ {};
    std::optional<QStringList> lines_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> stopWorker_;
    int job_ = 0; // the background job whose result counts
    output::Dpi workerDpi_ {}; // the resolution the background measures at
};
