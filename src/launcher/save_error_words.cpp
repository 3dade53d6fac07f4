/*
 * Turns the reason a save failed into a short Japanese phrase for the user. saveErrorWords picks
 * the phrase by reason, handing system errors to a lookup by errno and unencodable characters to a
 * helper that quotes them. Nothing here keeps state, so the result depends on the error alone,
 * apart from the system's own wording for errno values outside the table.
 */
#include "save_error_words.h"

#include <QChar>

#include <cerrno>
#include <cstring>

namespace {

using Reason = profile::SaveError::Reason;

struct SystemWords {
    int error;
    const char16_t* words;
};

constexpr SystemWords systemWords[] = {
    {ENOSPC, u"ディスクに空きがありません"},
    {EDQUOT, u"ディスクの使用量の上限に達しています"},
    {EROFS, u"読み取り専用のディスクです"},
    {EACCES, u"書き込みが許可されていません"},
    {EPERM, u"書き込みが許可されていません"},
    {EIO, u"ディスクの読み書きに失敗しました"},
    {EWOULDBLOCK, u"ほかのプログラムの保存が終わらないため、保存できませんでした"},
};

QString wordsForSystem(int error) {
    for (const SystemWords& known : systemWords) {
        if (known.error == error)
            return QString::fromUtf16(known.words);
    }
    // The system's text comes in the locale's encoding, hence fromLocal8Bit. It gives the user
    // some cause even for an errno the table does not list.
    return QStringLiteral("保存できませんでした（%1）")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

// A character the reader cannot see for what it is goes by its code.
QString shown(const QString& c) {
    // Expects exactly one character, as one UTF-16 unit or a surrogate pair; an empty string would
    // be read past its end. The pair D83D DE00 joins to 1F600.
    const char32_t u = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
    if (QChar::isPrint(u) && !QChar::isSpace(u))
        return QStringLiteral("「%1」").arg(c);
    // Padded to at least four digits: a tab becomes 「U+0009」 and a no-break space 「U+00A0」.
    return QStringLiteral("「U+%1」").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
}

QString unencodableWords(const QStringList& lost) {
    // Keeps the message short: of seven lost characters the first five are named and など stands for
    // the rest, while exactly five are named without it.
    constexpr qsizetype named = 5;
    QString names;
    for (qsizetype i = 0; i < qMin(named, lost.size()); ++i)
        names += shown(lost[i]);
    if (lost.size() > named)
        names += QStringLiteral("など");
    return names + QStringLiteral("はこのファイルの文字コード（シフトJIS）で保存できません");
}

} // namespace

QString saveErrorWords(const profile::SaveError& error) {
    switch (error.reason) {
    case Reason::none:
        break;
    case Reason::system:
        return wordsForSystem(error.error);
    case Reason::ownerNotKept:
        return QStringLiteral("ほかのユーザーのファイルのため、上書きしません");
    case Reason::unencodable:
        return unencodableWords(error.characters);
    case Reason::folderInTheWay:
        return QStringLiteral("同じ名前のフォルダーがあります");
    case Reason::notRegularFile:
        return QStringLiteral("通常のファイルではないため、上書きしません");
    case Reason::unreadable: {
        const QString words = QStringLiteral("ファイルを読めないため、上書きしません");
        return error.systemText.isEmpty()
                   ? words
                   : words + QStringLiteral("（") + error.systemText + QStringLiteral("）");
    }
    case Reason::noFolder:
        return QStringLiteral("保存先のフォルダーを作れませんでした");
    case Reason::foreignEncoding:
        return QStringLiteral(
                   "このファイルは %1 で書かれているため、シフトJIS の [%2] を書き足しません")
            .arg(error.encoding, error.section);
    }
    // Reached for Reason::none, which has no words. The switch has no default, so a compiler can
    // warn when a new reason is added without a case.
    return {};
}
