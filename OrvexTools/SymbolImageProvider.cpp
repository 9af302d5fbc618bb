/*
 * Turns a symbol's id into a one-colour image for Qt Quick. requestImage() splits the id into name
 * and colour and passes them to render(), which finds the SVG, draws it at the wanted size and
 * paints the colour over its shape. A name that is malformed or not found gives a null image.
 */
#include "OrvexTools/SymbolImageProvider.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

namespace orvex {

namespace {

constexpr int defaultSide = 64;

bool isSymbolName(const QString& name) {
    // Names are dotted lower-case words ("arrow.up.right"); anything else,
    // such as a path, is not looked up.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// With the Image type Qt Quick may ask from a loader thread, so the folder list is set here and
// only read afterwards.
SymbolImageProvider::SymbolImageProvider(QStringList folders)
    : QQuickImageProvider(QQuickImageProvider::Image), folders_(std::move(folders)) {}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size,
                                         const QSize& requestedSize) {
    // In "doc?color=ff0000" the mark is at 3: the name is "doc" and the query "color=ff0000".
    const qsizetype question = id.indexOf(QLatin1Char('?'));
    const QString name = question < 0 ? id : id.left(question);
    QColor color(Qt::white);
    if (question >= 0) {
        const QUrlQuery query(id.mid(question + 1));
        // Without a colour only "#" is left, which is not a valid colour, so white stays.
        const QColor asked(QLatin1Char('#') + query.queryItemValue(QStringLiteral("color")));
        if (asked.isValid())
            color = asked;
    }
    QImage image = render(name, color, requestedSize);
    if (size)
        *size = image.size();
    return image;
}

QImage SymbolImageProvider::render(const QString& name, const QColor& color, QSize size) const {
    if (!isSymbolName(name))
        return {};
    QByteArray svg;
    // The first folder with a readable file wins, so the order of the list decides between symbols
    // of the same name.
    for (const QString& folder : folders_) {
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly)) {
            svg = file.readAll();
            break;
        }
    }
    if (svg.isEmpty())
        return {};

    // A side that is zero or negative counts as not given: 48 by 0 becomes 48 by 48, and with
    // neither side given the default square is used.
    if (size.width() <= 0 && size.height() <= 0)
        size = QSize(defaultSide, defaultSide);
    else if (size.width() <= 0)
        size.setWidth(size.height());
    else if (size.height() <= 0)
        size.setHeight(size.width());

    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    // Set before reading, so that the vector artwork is drawn at this size instead of being scaled
    // as a finished bitmap.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Keep the artwork's coverage, replace its colour.
    QPainter painter(&image);
    // SourceIn multiplies the new colour by the alpha already there: a half-covered edge pixel
    // becomes half-transparent red for ff0000, and an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

} // namespace orvex
