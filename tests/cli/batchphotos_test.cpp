// morvel-batch --photos: cards and print put each record's photo from the folder in
// the photo field of its front, and only with the option; check names the rows whose
// photo is missing or cannot be read.
#include "BatchTool.h"
#include "PdfPages.h"
#include "PhotoFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Row 2 has no photo, row 3 a damaged one; row 4's file is named in small letters.
const std::string List = cp("К-1;ИНЖЕНЕР;Склад;Иван Петров Иванов;01.02.2003\r\n"
                            "К-2;ТЕХНИК;ОТД;Мария Иванова;03.04.2005\r\n"
                            "К-3;ШОФЬОР;ОТД;Петър Петров;05.06.2007\r\n"
                            "  К-4 ;ОПЕРАТОР;Склад;Елена Иванова;07.08.2009\r\n");

class BatchPhotos : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
        fs::create_directory(dir / "settings");
        fs::create_directory(dir / "снимки");
        writeBytes(dir / "снимки" / "К-1.jpg", jpeg(twoHalves(600, 800)));
        const QByteArray photo = jpeg(twoHalves(600, 800));
        writeBytes(dir / "снимки" / "К-3.jpeg", photo.left(photo.size() / 2));
        writeBytes(dir / "снимки" / "к-4.PNG", png(twoHalves(800, 600)));
    }

    BatchRun run(const QString& command, const QStringList& options)
    {
        return runBatch(QStringList {command, "list.csv", "--settings", "settings"} + options, dir);
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

} // namespace

TEST_F(BatchPhotos, CardsPrintThePhotosOfTheFolderOnlyWhenGiven)
{
    const BatchRun with = run("cards", {"-o", "with.pdf", "--side", "both", "--photos", "снимки"});
    ASSERT_EQ(with.status, 0) << with.err;
    // The cards printed without their photo are named, as the check names them.
    EXPECT_EQ(with.err, "morvel-batch cards: row 2: no photo \"К-2\" in the photo folder; printed without a photo\n"
                        "morvel-batch cards: row 3: the photo К-3.jpeg cannot be read (the image is cut short); "
                        "printed without a photo\n");
    // Pages: 1 and 2 row 1, 3 and 4 row 2 (no photo), 5 and 6 row 3 (damaged), 7 and 8
    // row 4. Slot 7 at 600 dpi on the default page is 591 x 708 pixels.
    const auto images = readPdfImages(qpath(dir / "with.pdf"));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].encoding, "jpeg");
    EXPECT_EQ(images[0].width, 531);
    EXPECT_EQ(images[1].page, 7);
    EXPECT_EQ(images[1].height, 443);

    // At 4800 dpi the photo field is larger than the photos: they go in at their own
    // pixels, and the page scales them.
    const BatchRun fine = run("cards", {"-o", "fine.pdf", "--rows", "1,4", "--dpi", "4800", "--photos", "снимки"});
    ASSERT_EQ(fine.status, 0) << fine.err;
    const auto fineImages = readPdfImages(qpath(dir / "fine.pdf"));
    ASSERT_EQ(fineImages.size(), 2u);
    EXPECT_EQ(fineImages[0].width, 600);
    EXPECT_EQ(fineImages[0].height, 800);
    EXPECT_EQ(fineImages[1].width, 800);
    EXPECT_EQ(fineImages[1].height, 600);
    EXPECT_LT(fs::file_size(dir / "fine.pdf"), 1u << 20);

    const BatchRun without = run("cards", {"-o", "without.pdf", "--side", "both"});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(readPdfImages(qpath(dir / "without.pdf")).empty());
}

TEST_F(BatchPhotos, CheckNamesTheRowsWithoutAReadablePhoto)
{
    const BatchRun checked = run("check", {"--photos", "снимки"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "row 2: no photo \"К-2\" in the photo folder\n"
                           "row 3: the photo К-3.jpeg cannot be read (the image is cut short)\n");
    EXPECT_EQ(run("check", {}).status, 0);
    EXPECT_EQ(run("check", {"--photos", "снимки", "--rows", "1,4"}).status, 0);
    // As JSON, both are problems of the photo's field.
    const BatchRun json = run("check", {"--photos", "снимки", "--format", "json"});
    EXPECT_EQ(json.status, 1);
    const QJsonArray problems = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(problems.size(), 2) << json.out;
    EXPECT_EQ(problems[1]["row"].toInt(), 3);
    EXPECT_EQ(problems[1]["field"].toString(), "Снимка");
    EXPECT_EQ(problems[1]["problem"].toString(), "the photo К-3.jpeg cannot be read (the image is cut short)");

    // --strict prints nothing when a photo is wanting.
    const BatchRun strict = run("cards", {"-o", "strict.pdf", "--photos", "снимки", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("row 2: no photo"), std::string::npos) << strict.err;
    EXPECT_FALSE(fs::exists(dir / "strict.pdf"));
}

TEST_F(BatchPhotos, CheckSaysWhatIsThereInsteadOfAPhoto)
{
    // Rows 5 to 8: a FIFO and a folder named like photos, a JPEG cut short that still
    // ends as a whole one does, and a header claiming more rows than its data holds.
    std::string list = List;
    for (const char* number : {"К-5", "К-6", "К-7", "К-8"})
        list += cp(std::string(number) + ";;;Иван Иванов;\r\n");
    writeFile(dir / "list.csv", list);
    const fs::path photos = dir / "снимки";
    ASSERT_EQ(::mkfifo((photos / "К-5.jpg").c_str(), 0600), 0);
    fs::create_directory(photos / "К-6.png");
    const QByteArray photo = jpeg(twoHalves(600, 800));
    writeBytes(photos / "К-7.jpg", photo.left(photo.size() * 2 / 3) + QByteArray("\xFF\xD9", 2));
    writeBytes(photos / "К-8.jpg", jpegClaiming(photo, 7000, 7000));
    const BatchRun checked = run("check", {"--photos", "снимки", "--rows", "5-8"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "row 5: К-5.jpg is not a regular file (a FIFO)\n"
                           "row 6: К-6.png is not a regular file (a folder)\n"
                           "row 7: the photo К-7.jpg cannot be read (Corrupt JPEG data: premature end of data segment)\n"
                           "row 8: the photo К-8.jpg cannot be read (Corrupt JPEG data: premature end of data segment)\n");
    EXPECT_EQ(checked.err, "");
}

TEST_F(BatchPhotos, WrongPhotoFolders)
{
    expectFailure(run("cards", {"-o", "none.pdf", "--photos", "none"}), 1, "Cannot open folder none (");
    EXPECT_FALSE(fs::exists(dir / "none.pdf"));
    expectFailure(run("check", {"--photos", "list.csv"}), 1, "Cannot open folder list.csv (Not a directory)");
    expectFailure(runBatch({"cards", "--sample", "-o", "sample.pdf", "--settings", "settings", "--photos", "снимки"}, dir),
                  2, "--photos");
}
