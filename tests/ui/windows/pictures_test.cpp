/*
 * Checks the contrast arithmetic and the colour chooser the windows rely on, then holds every text
 * drawn on the bundled pictures, and the record number over the main panel, to the readable
 * contrast. Texts are found by parsing each SVG. Their ground is rendered from the same SVG with
 * the text elements cut out, and each text's bounds are measured on the full drawing and scaled to
 * that render. The record-number check opens the main window once per highlight colour under a
 * swapped application palette, and restores the palette at the end.
 */
#include "fixtures.h"

#include "ui/contrast.h"
#include "ui/frmini.h"
#include "ui/frmzendrelmain.h"
#include "ui/picturebutton.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

using morvessa::contrastRatio;
using morvessa::FrmIni;
using morvessa::readableOn;

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void contrastArithmetic_data();
    void contrastArithmetic();
    void readableColour_data();
    void readableColour();
    void everyTextOnThePicturesReads();
    void recordNumberReadsOnThePanel();
    void iconIsADrawing();
};

namespace {
// QColor parses a "#rrggbb" name; a name it cannot parse gives an invalid colour.
QColor hex(const char *name)
{
    return QColor(QString::fromLatin1(name));
}

// A fill attribute that is missing or not a colour leaves fill invalid, and the test then fails
// that text.
struct PictureText {
    QString id;
    QColor fill;
};

// The text elements of one drawing: each needs an id, so its place can be asked for.
QList<PictureText> textsOf(const QByteArray &svg)
{
    QList<PictureText> texts;
    QXmlStreamReader xml(svg);
    // The loop steps on with readNext, so text elements nested inside groups are reached as well
    // as those at the top.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("text"))
            texts.push_back({xml.attributes().value(QLatin1String("id")).toString(),
                             QColor(xml.attributes().value(QLatin1String("fill")).toString())});
        // Stops before readNext is asked to move past the end of the document.
        if (xml.atEnd())
            break;
        xml.readNext();
    }
    return texts;
}

// The image is the drawing's default size times scale. For example, 64×64 at scale 2 gives
// 128×128, and the renderer fills that whole image, so the drawing is scaled up with it.
QImage render(QSvgRenderer &renderer, int scale)
{
    QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32);
    // What a drawing leaves clear shows the window's button face, a light grey.
    image.fill(QColor(0xef, 0xef, 0xef));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}
} // namespace

void PicturesTest::contrastArithmetic_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black, the same") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("one colour") << hex("#7cb2d6") << hex("#7cb2d6") << 1.0;
    // The highlight colour on the panel: hardly readable.
    QTest::newRow("highlight on the panel") << hex("#308cc6") << hex("#7cb2d6") << 1.61;
    // Just below and just above the line for ordinary text, and the dark end of sRGB's
    // linear segment.
    QTest::newRow("#777 on white") << hex("#777777") << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white") << hex("#767676") << QColor(Qt::white) << 4.54;
    QTest::newRow("#0a0a0a on black") << hex("#0a0a0a") << QColor(Qt::black) << 1.06;
}

void PicturesTest::contrastArithmetic()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // A tolerance of 0.01 each way, so the 4.48 row passes for any computed ratio strictly between
    // 4.47 and 4.49.
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
}

void PicturesTest::readableColour_data()
{
    QTest::addColumn<QColor>("preferred");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");
    QTest::newRow("navy on the panel reads") << hex("#000080") << hex("#7cb2d6") << true;
    QTest::newRow("highlight on the panel is darkened") << hex("#308cc6") << hex("#7cb2d6") << false;
    QTest::newRow("grey on white is darkened") << hex("#999999") << QColor(Qt::white) << false;
    QTest::newRow("dark blue on black is lightened") << hex("#1d4fa3") << QColor(Qt::black) << false;
    QTest::newRow("white on jade reads") << QColor(Qt::white) << hex("#1b4d43") << true;
}

// A kept colour must come back unchanged. A changed one must reach the readable contrast,
// overshoot it by less than 0.3, and keep its hue.
void PicturesTest::readableColour()
{
    QFETCH(QColor, preferred);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor colour = readableOn(preferred, background);
    QVERIFY2(contrastRatio(colour, background) >= morvessa::kReadableContrast,
             qPrintable(colour.name() + QStringLiteral(" %1").arg(contrastRatio(colour, background))));
    if (kept) {
        QCOMPARE(colour, preferred);
        return;
    }
    // Only as far as needed, and in the same hue.
    QVERIFY(contrastRatio(colour, background) < morvessa::kReadableContrast + 0.3);
    // Greys have no hue (QColor reports -1), so the hue check applies only to coloured inputs.
    if (preferred.hslSaturation() > 0)
        QVERIFY2(qAbs(colour.hslHue() - preferred.hslHue()) <= 4, qPrintable(colour.name()));
}

void PicturesTest::everyTextOnThePicturesReads()
{
    morvessa::pictures::appIcon(); // the drawings are in place from the first use on
    const QStringList names = QDir(QStringLiteral(":/pictures")).entryList({QStringLiteral("*.svg")});
    // At least seven drawings, so an empty or misplaced resource folder cannot pass.
    QVERIFY(names.size() >= 7);
    int checked = 0;
    for (const QString &name : names) {
        QFile file(QStringLiteral(":/pictures/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        const QList<PictureText> texts = textsOf(svg);
        if (texts.isEmpty())
            continue;
        // The drawing without its texts is the ground each text stands on.
        static const QRegularExpression textElement(QStringLiteral("<text[^>]*>[^<]*</text>"));
        // With the texts removed, the render shows exactly what lies beneath each text, unaffected
        // by the text's own strokes.
        const QByteArray ground = QString::fromUtf8(svg).remove(textElement).toUtf8();
        QSvgRenderer full(svg);
        QSvgRenderer bare(ground);
        // Both the full and the bare drawing must parse, or the bounds and the pixels would mean
        // nothing.
        QVERIFY(full.isValid() && bare.isValid());
        constexpr int kScale = 2;
        const QImage image = render(bare, kScale);
        for (const PictureText &text : texts) {
            QVERIFY2(!text.id.isEmpty(), qPrintable(name + QStringLiteral(": a text without an id")));
            QVERIFY2(text.fill.isValid() && text.fill.alpha() == 255,
                     qPrintable(name + QLatin1Char(' ') + text.id));
            // Bounds are in drawing units and are multiplied by kScale: a box at (10,20) of 30×8
            // becomes (20,40) of 60×16. toAlignedRect rounds it outward, and the intersection
            // keeps pixelColor inside the image.
            const QRect box = QRectF(full.boundsOnElement(text.id).topLeft() * kScale,
                                     full.boundsOnElement(text.id).size() * kScale)
                                  .toAlignedRect()
                                  .intersected(image.rect());
            // More than four pixels each way, so the sample is not a sliver at an edge.
            QVERIFY2(box.width() > 4 && box.height() > 4, qPrintable(name + QLatin1Char(' ') + text.id));
            // Nine tenths of the ground under the text give it at least the readable contrast.
            std::vector<double> ratios;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    ratios.push_back(contrastRatio(text.fill, image.pixelColor(x, y)));
            // nth_element places the tenth-lowest-percentile ratio at index size/10. With 200
            // pixels that is index 20, so up to 20 darker or clashing pixels, such as antialiased
            // edges, are tolerated.
            std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 10, ratios.end());
            const double ratio = ratios[ratios.size() / 10];
            QVERIFY2(ratio >= morvessa::kReadableContrast,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(name, text.id).arg(ratio)));
            ++checked;
        }
    }
    // Ten texts across all drawings at least, so drawings that lose their ids or texts cannot pass
    // by checking nothing.
    QVERIFY(checked >= 10);
}

void PicturesTest::recordNumberReadsOnThePanel()
{
    // Label geometry is in logical pixels; multiplying its centre by devicePixelRatio finds the
    // same spot on the panel image.
    const QImage panel = morvessa::pictures::mainPanel().toImage();
    const QPalette original = QApplication::palette();
    // The first highlight is the one the contrast rows above find hardly readable on the panel
    // colour; the second is navy, which they find readable.
    for (const QColor &highlight : {hex("#308cc6"), hex("#000080")}) {
        QPalette palette = original;
        palette.setColor(QPalette::Highlight, highlight);
        QApplication::setPalette(palette);
        // A fresh folder and window each round, so the label takes its colour from the palette
        // just set.
        TestFolder folder(sampleCollection());
        Recorder recorder;
        FrmIni::Show(folder.collection());
        FrmIni::loaded()->queryButton()->click();
        auto *main = morvessa::FrmZendrelMain::loaded();
        QVERIFY(main);
        const QColor text = main->recordLabel()->palette().color(QPalette::WindowText);
        const QColor ground =
            panel.pixelColor(main->recordLabel()->geometry().center() * panel.devicePixelRatio());
        QVERIFY2(contrastRatio(text, ground) >= morvessa::kReadableContrast, qPrintable(text.name()));
        // A highlight colour that reads is kept as it is.
        if (contrastRatio(highlight, ground) >= morvessa::kReadableContrast)
            QCOMPARE(text, highlight);
    }
    // Restores the palette so later tests see the application as it started.
    QApplication::setPalette(original);
}

void PicturesTest::iconIsADrawing()
{
    const QIcon icon = morvessa::pictures::appIcon();
    QVERIFY(!icon.isNull());
    // Each requested size comes back exactly square at that size, from 16 up to 256.
    for (int size : {16, 48, 256})
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
}

REGISTER_TEST(PicturesTest)
#include "pictures_test.moc"
