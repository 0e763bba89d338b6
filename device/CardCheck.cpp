#include "CardCheck.h"

#include "CardPhoto.h"
#include "Cp1251.h"
#include "QtSurface.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      std::span<const output::RowCard> cards, output::Sides sides,
                                                      const std::optional<std::filesystem::path>& photoFolder)
{
    output::PhotoCheck photoCheck;
    std::optional<records::PhotoFolder> photos;
    if (photoFolder) {
        photos.emplace(*photoFolder);
        const output::FieldBox box = output::printedBox(layout, layout::PhotoSlot, dpi);
        const QSize boxSize(box.right - box.left, box.bottom - box.top);
        // The box by value: the check runs after this block has ended.
        photoCheck = [&photos, boxSize](const output::RowCard& card) -> std::optional<output::CheckProblem> {
            const std::string& serviceNumber = card.texts.cells[0];
            const PhotoLoad photo = loadPhoto(*photos, serviceNumber, boxSize);
            output::CheckProblem problem;
            switch (photo.status) {
            case PhotoLoad::Status::Loaded:
                return std::nullopt;
            case PhotoLoad::Status::Unreadable:
                problem.kind = output::CheckProblem::Kind::PhotoUnreadable;
                problem.detail = cp1251::fromUtf8(photo.file.filename().native());
                problem.reason = cp1251::fromUtf8(photo.reason);
                return problem;
            case PhotoLoad::Status::Missing:
            case PhotoLoad::Status::NoFolder:
                break;
            }
            problem.kind = output::CheckProblem::Kind::PhotoMissing;
            problem.detail = records::photoKey(serviceNumber).value_or(serviceNumber);
            return problem;
        };
    }
    // A page that is measured on and never kept.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter page(&scratch);
    page.setResolution(dpi.x);
    QPainter painter(&page);
    QtSurface surface(painter);
    return output::checkCards(surface, layout, charset, dpi, cards, sides, photoCheck);
}
