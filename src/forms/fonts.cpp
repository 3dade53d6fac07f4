#include "forms/fonts.h"

#include <QStringList>

namespace fonts {

void installSubstitutes() {
    QFont::insertSubstitutions(pGothic, QStringList{QStringLiteral("IPAPGothic"),
                                                    QStringLiteral("IPAGothic"),
                                                    QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(gothic, QStringList{QStringLiteral("IPAGothic"),
                                                   QStringLiteral("IPAPGothic"),
                                                   QStringLiteral("Noto Sans Mono CJK JP")});
    // Without a substitute Impact falls to a symbol font on Debian; a condensed bold sans
    // keeps its narrow, heavy look.
    QFont::insertSubstitutions(impact, QStringList{QStringLiteral("DejaVu Sans Condensed"),
                                                   QStringLiteral("Nimbus Sans Narrow"),
                                                   QStringLiteral("Liberation Sans Narrow")});
}

QFont font(const QString& family, double pointSize, bool bold) {
    QFont f(family);
    f.setPointSizeF(pointSize);
    // Impact is heavy by nature; its stand-ins only look like it in bold.
    f.setBold(bold || family == impact);
    return f;
}

} // namespace fonts
