#pragma once

#include <QQuickImageProvider>
#include <QStringList>

namespace orvex {

// Serves the symbol set as tinted images: "image://symbol/NAME?color=RRGGBB"
// (or AARRGGBB) draws NAME.svg from the first resource folder that has it,
// in that colour. Symbols are drawn in one colour, so the artwork's own
// colours only give the shape.
class SymbolImageProvider : public QQuickImageProvider {
public:
    // The shell's symbols first, then the tools' own.
    explicit SymbolImageProvider(QStringList folders = {
                                     QStringLiteral(":/OrvexTools/icons/symbols"),
                                     QStringLiteral(":/SorvaneKit/symbols"),
                                     QStringLiteral(":/VantrelKit/symbols")});

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The image for a symbol name and colour; null for a name that is not in
    // the set or malformed.
    QImage render(const QString& name, const QColor& color, QSize size) const;

private:
    QStringList folders_;
};

} // namespace orvex
