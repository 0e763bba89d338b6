#include "CardCheck.h"

#include "QtSurface.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      std::span<const output::RowCard> cards, output::Sides sides)
{
    // A page that is measured on and never kept.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter page(&scratch);
    page.setResolution(dpi.x);
    QPainter painter(&page);
    QtSurface surface(painter);
    return output::checkCards(surface, layout, charset, dpi, cards, sides);
}
