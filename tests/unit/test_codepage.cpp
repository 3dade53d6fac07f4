#include "profile/codepage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCodepage : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void unencodableBecomesQuestionMark_data();
    void unencodableBecomesQuestionMark();
    void unencodableNamesWhatWouldChange_data();
    void unencodableNamesWhatWouldChange();
    void jisVariantsInTheirWindowsForms_data();
    void jisVariantsInTheirWindowsForms();
    void manyDistinctCharacters();
    void invalidBytesDecodeAsReplacement_data();
    void invalidBytesDecodeAsReplacement();
    void noStateCarriesOverBetweenCalls();
    void largeDamagedInputDecodes();
    void usableBeforeMain();
};

template <qsizetype N> static QByteArray bytes(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

// Converted while the program's statics are still being made, as another file's constant may
// be: this file's statics are made before those of the library it links.
static const QString decodedEarly = codepage::fromCp932(bytes("a\xA0"
                                                              "b"));
static const QByteArray encodedEarly = codepage::toCp932(u"表\u00E9"_s);

void TestCodepage::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp932");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << u"Notepad 1.5"_s << bytes("Notepad 1.5");
    // Paths are built from byte 5C; it must come back as a backslash, not a yen sign.
    QTest::newRow("backslash path")
        << u"C:\\Windows\\notepad.exe"_s << bytes("C:\x5CWindows\x5Cnotepad.exe");
    QTest::newRow("tilde") << u"~"_s << bytes("\x7E");
    // Characters whose second byte is 5C, the classic trap for byte-wise path handling.
    QTest::newRow("hyou") << u"表"_s << bytes("\x95\x5C");
    QTest::newRow("so") << u"ソ"_s << bytes("\x83\x5C");
    QTest::newRow("nou") << u"能"_s << bytes("\x94\x5C");
    QTest::newRow("yo") << u"予"_s << bytes("\x97\x5C");
    QTest::newRow("path with 5C seconds")
        << u"D:\\表示\\ソフト\\予定.exe"_s
        << bytes("D:\x5C\x95\x5C\x8E\xA6\x5C\x83\x5C\x83t\x83g\x5C\x97\x5C\x92\xE8.exe");
    QTest::newRow("half-width kana") << u"ｱｲ"_s << bytes("\xB1\xB2");
    QTest::newRow("vendor extension") << u"①㈱"_s << bytes("\x87\x40\x87\x8A");
    QTest::newRow("nul inside") << QStringView(u"a\0b", 3).toString() << bytes("a\0b");
}

void TestCodepage::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, cp932);
    QCOMPARE(codepage::toCp932(text), cp932);
    QCOMPARE(codepage::fromCp932(cp932), text);
}

void TestCodepage::unencodableBecomesQuestionMark_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp932");
    QTest::newRow("accented latin") << u"café"_s << bytes("caf?");
    QTest::newRow("hangul between kanji") << u"表한表"_s << bytes("\x95\x5C?\x95\x5C");
    QTest::newRow("outside the BMP is one mark") << u"a😀b"_s << bytes("a?b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << bytes("?");
}

void TestCodepage::unencodableBecomesQuestionMark() {
    QFETCH(QString, text);
    QFETCH(QByteArray, cp932);
    QCOMPARE(codepage::toCp932(text), cp932);
}

void TestCodepage::unencodableNamesWhatWouldChange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lost");
    QTest::newRow("all held") << u"D:\\表示\\ソフト ①ｱ～~"_s << QStringList();
    QTest::newRow("each once, in order") << u"/home/josé/ü/é"_s << QStringList{u"é"_s, u"ü"_s};
    // Look-alikes that would be saved without a '?' and read back as something else.
    QTest::newRow("yen sign saved as backslash") << u"¥100"_s << QStringList{u"¥"_s};
    QTest::newRow("wave dash reads back as fullwidth tilde") << u"9〜5"_s << QStringList{u"〜"_s};
    QTest::newRow("minus sign") << u"−1"_s << QStringList{u"−"_s};
    QTest::newRow("outside the BMP is one character") << u"a😀b😀"_s << QStringList{u"😀"_s};
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) << QStringList{QString(QChar(0xD800))};
}

void TestCodepage::unencodableNamesWhatWouldChange() {
    QFETCH(QString, text);
    QFETCH(QStringList, lost);
    QCOMPARE(codepage::unencodable(text), lost);
    QCOMPARE(codepage::fromCp932(codepage::toCp932(text)) == text, lost.isEmpty());
}

void TestCodepage::jisVariantsInTheirWindowsForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp932");
    QTest::addColumn<QString>("readsBack");
    // What a Linux input method types, saved as the character the code page has at that place.
    QTest::newRow("wave dash") << u"9〜5"_s
                               << bytes("9\x81\x60"
                                        "5")
                               << u"9～5"_s;
    QTest::newRow("double vertical line") << u"‖"_s << bytes("\x81\x61") << u"∥"_s;
    QTest::newRow("minus sign") << u"−1"_s
                                << bytes("\x81\x7C"
                                         "1")
                                << u"－1"_s;
    QTest::newRow("em dash") << u"—"_s << bytes("\x81\x5C") << u"―"_s;
    QTest::newRow("cent and pound") << u"¢£"_s << bytes("\x81\x91\x81\x92") << u"￠￡"_s;
    QTest::newRow("not sign") << u"¬"_s << bytes("\x81\xCA") << u"￢"_s;
    // The Windows forms themselves are saved at the same places.
    QTest::newRow("fullwidth tilde") << u"～"_s << bytes("\x81\x60") << u"～"_s;
}

void TestCodepage::jisVariantsInTheirWindowsForms() {
    QFETCH(QString, text);
    QFETCH(QByteArray, cp932);
    QFETCH(QString, readsBack);
    const QString windows = codepage::withWindowsForms(text);
    QCOMPARE(windows, readsBack);
    QCOMPARE(codepage::unencodable(windows), QStringList());
    QCOMPARE(codepage::toCp932(windows), cp932);
    QCOMPARE(codepage::fromCp932(cp932), readsBack);
    // As it was typed, it would not read back the same.
    QCOMPARE(codepage::unencodable(text).isEmpty(), text == readsBack);
}

// Every character that is held is found by the one pass, however many distinct ones a text
// has; the text is made of all of the code page's kanji and all of Latin-1's letters.
void TestCodepage::manyDistinctCharacters() {
    QString held;
    for (char16_t u = 0x4E00; u < 0x9FA0; ++u) {
        const QString c(QChar{u});
        if (codepage::fromCp932(codepage::toCp932(c)) == c)
            held += c;
    }
    QVERIFY(held.size() > 6000);
    QString lost;
    for (char16_t u = 0xC0; u <= 0xFF; ++u) {
        if (u != 0xD7 && u != 0xF7)
            lost += QChar{u};
    }
    const QStringList named = codepage::unencodable(held + lost + held + lost);
    QCOMPARE(named.size(), lost.size());
    QCOMPARE(named.join(QString()), lost);
    QCOMPARE(codepage::toCp932(held).size(), 2 * held.size());
}

void TestCodepage::invalidBytesDecodeAsReplacement_data() {
    QTest::addColumn<QByteArray>("cp932");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined single byte") << bytes("a\xFF"
                                                    "b")
                                           << u"a\uFFFDb"_s;
    QTest::newRow("undefined A0 and 80") << bytes("\xA0\x80") << u"\uFFFD\uFFFD"_s;
    QTest::newRow("lead byte at the end") << bytes("a\x81") << u"a\uFFFD"_s;
    QTest::newRow("lead byte before a blank") << bytes("\x81 x") << u"\uFFFD x"_s;
    QTest::newRow("unassigned pair") << bytes("\x85\x40"
                                              "a")
                                     << u"\uFFFD@a"_s;
}

void TestCodepage::invalidBytesDecodeAsReplacement() {
    QFETCH(QByteArray, cp932);
    QFETCH(QString, text);
    QCOMPARE(codepage::fromCp932(cp932), text);
}

// The converters are kept between calls; a character cut off at the end of one call must not
// join the first byte of the next.
void TestCodepage::noStateCarriesOverBetweenCalls() {
    QCOMPARE(codepage::fromCp932(bytes("\x95")), u"\uFFFD"_s);
    QCOMPARE(codepage::fromCp932(bytes("\x5C")), u"\\"_s);
    QCOMPARE(codepage::toCp932(u"😀"_s), bytes("?"));
    QCOMPARE(codepage::toCp932(u"表"_s), bytes("\x95\x5C"));
}

void TestCodepage::largeDamagedInputDecodes() {
    const QByteArray damaged = QByteArray(1 << 20, '\xFF') + bytes("\x95\x5C");
    const QString text = codepage::fromCp932(damaged);
    QCOMPARE(text.size(), (1 << 20) + 1);
    QCOMPARE(text.back(), u'表');
    QCOMPARE(text.count(QChar(0xFFFD)), 1 << 20);
}

void TestCodepage::usableBeforeMain() {
    QCOMPARE(decodedEarly, u"a\uFFFDb"_s);
    QCOMPARE(encodedEarly, bytes("\x95\x5C?"));
}

QTEST_APPLESS_MAIN(TestCodepage)
#include "test_codepage.moc"
