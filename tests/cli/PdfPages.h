#pragma once
// Reading printed card pages back: the words of each page of a PDF file with their
// boxes (pdftotext -bbox), and a part of a page as pixels (pdftoppm).
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the paper's top-left corner
};
using PdfPage = std::vector<PdfWord>;

inline std::vector<PdfPage> readPdfPages(const QString& pdf)
{
    QProcess process;
    process.start("pdftotext", {"-bbox", pdf, "-"});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdftotext (poppler-utils) is needed";
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PdfPage> pages;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == "<page ") {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                                    m.captured(3).toDouble(), m.captured(4).toDouble()});
        }
    }
    return pages;
}

inline const PdfWord* findWord(const PdfPage& page, const QString& text)
{
    for (const PdfWord& word : page)
        if (word.text == text)
            return &word;
    return nullptr;
}

// The square of `size` pixels whose top-left corner is (x, y), page 1 rendered at `dpi`.
inline QImage renderSquare(const QString& pdf, int dpi, int x, int y, int size)
{
    const QString stem = pdf + "-square";
    const QString n = QString::number(size);
    QProcess::execute("pdftoppm", {"-png", "-gray", "-r", QString::number(dpi), "-f", "1", "-l", "1", "-x",
                                   QString::number(x), "-y", QString::number(y), "-W", n, "-H", n, "-singlefile",
                                   pdf, stem});
    return QImage(stem + ".png");
}
