#pragma once
// Reading printed card pages back: the words of each page of a PDF file with their
// boxes (pdftotext -bbox), and a part of a page as pixels (pdftoppm).
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <string>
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

// An image of a PDF, as pdfimages -list tells it.
struct PdfImage {
    int page = 0;
    int width = 0, height = 0; // pixels
    std::string encoding;      // "jpeg" (DCT), "image" (Flate), ...
    int ppiX = 0, ppiY = 0;    // its pixels per inch on the page
};

inline std::vector<PdfImage> readPdfImages(const QString& pdf)
{
    QProcess process;
    process.start("pdfimages", {"-list", pdf});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdfimages (poppler-utils) is needed";
    std::vector<PdfImage> images;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // Two lines of headings, then one line an image:
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(' ');
        if (f.size() >= 14)
            images.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[8].toStdString(), f[12].toInt(),
                              f[13].toInt()});
    }
    return images;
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
