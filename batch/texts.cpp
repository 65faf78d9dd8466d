/*
 * Builds the batch's wording in English or Japanese: help, command-line errors, failure reasons,
 * notes, summary lines and the figures of the progress bar. Most texts are templates picked by
 * language and filled through QString::arg, so the order in which placeholders are filled matters
 * throughout. Failure reasons arrive in English; reasonText puts the general cause in front, and
 * localizedReason translates the rest by matching it against a table of templates, again for the
 * parts it captures. The functions keep no state between calls apart from one constant pattern,
 * and they return strings without writing anything.
 */
#include "batch/texts.h"

#include "pictures/names.h"

#include <QLocale>
#include <QRegularExpression>

namespace bf {

namespace {

// Turns the raw bytes of an argument into text for a message, by way of the path functions, since
// an argument may be a file name. batchMisuseText applies it only to messages that still have a
// place for the argument.
QString argumentText(const QByteArray &argument)
{
    return displayPath(pathFromBytes(argument));
}

} // namespace

namespace {

// The texts of a HelpText are UTF-16 and must end in a NUL, because fromUtf16 gets no length and
// reads up to it. A language other than Japanese gets the English.
QString inLanguage(const HelpText &text, Language language)
{
    return QString::fromUtf16(language == Language::Japanese ? text.japanese : text.english);
}

// The columns text takes on a terminal: two for a wide character (kana,
// kanji, full-width forms), one for any other.
int terminalColumns(QStringView text)
{
    // Counts UTF-16 units, not characters: "--null" gives 6 and "名前" gives 4. A character outside
    // the basic plane is two surrogates, which lie in none of the ranges below, so it counts one
    // for each and two in all.
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The full-width range stops at 0xFF60 because the half-width katakana that follow take
        // one column each.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF)
                          || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF)
                          || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
                          || (u >= 0xFFE0 && u <= 0xFFE6);
        columns += wide ? 2 : 1;
    }
    return columns;
}

// An option's entry in the help, before its description: "  -0, --null",
// "  --spacing=N".
QString optionEntry(const BatchOption &option, Language language)
{
    QString entry = QStringLiteral("  ");
    // An option without a short name has a null pointer here, and its entry then starts with the
    // long name straight after the two spaces.
    if (option.shortName) {
        entry += QLatin1StringView(option.shortName);
        entry += u", ";
    }
    entry += QLatin1StringView(option.name);
    if (option.takesValue)
        entry += u'=' + inLanguage(option.value, language);
    return entry;
}

// The help's list of the options. Each description starts one column after
// the widest entry of either language, so that both helps line up alike,
// and its wrapped lines start there too.
QString optionList(Language language)
{
    // The first pass must see the entries of both languages before a line is built, as the padding
    // and the indent of wrapped lines both come from column. If "  --spacing=N" with its 13
    // columns were the widest, column would be 14, and "  -0, --null" with 12 would get two spaces
    // after it.
    int column = 0;
    for (const BatchOption *option : batchOptions()) {
        for (const Language each : {Language::English, Language::Japanese})
            column = std::max(column, terminalColumns(optionEntry(*option, each)) + 1);
    }
    // A line break inside a description becomes a break plus column spaces, so help texts hold
    // bare line breaks and no indentation of their own.
    const QString wrapped = u'\n' + QString(column, u' ');
    QString list;
    for (const BatchOption *option : batchOptions()) {
        const QString entry = optionEntry(*option, language);
        // The padding is counted in terminal columns, not in QChars, or entries with Japanese
        // value names would push their descriptions to the right. It is at least one space, since
        // column is larger than the width of any entry.
        list += entry + QString(column - terminalColumns(entry), u' ')
                + inLanguage(option->help, language).replace(u'\n', wrapped) + u'\n';
    }
    return list;
}

// What the batch does, before the list of options.
QString usageSynopsis(Language language)
{
    // Both versions end in a line break, on which batchUsageText relies for the empty line before
    // the options. They say the same thing, so a change to one needs the same change in the other.
    if (language == Language::Japanese)
        return QStringLiteral(
            "使い方: brindlecap-fernquill --batch [オプション]... [--] ファイル...\n"
            "BMP、PNG、JPEG の画像ファイル（形式は名前でなく中身で見分けます）を一つずつ、\n"
            "テキストの文字でできた絵にします。ウィンドウは開かず、既定ではウィンドウの RUN と\n"
            "同じ結果を、元の画像の隣に 名前(テキスト).bmp として保存します\n"
            "（名前はファイルの名前から最後の \".\" 以降を除いたもの）。\n");
    return QStringLiteral("Usage: brindlecap-fernquill --batch [OPTION]... [--] FILE...\n"
                          "Turns each picture FILE (BMP, PNG or JPEG, told by its content, not its name)\n"
                          "into a picture made of the characters of a text, without a window; by default\n"
                          "exactly as the window's RUN does, saved beside the source as NAME(TEXT).bmp\n"
                          "(NAME is FILE without its last \".\" and what follows).\n");
}

// How the batch takes its names and tells what it did, after the list of options.
QString usageNotes(Language language)
{
    // The last five exit statuses are the ones stopOnSignals produces, 128 plus the signal's
    // number, so SIGTERM, 15, gives 143. They have to follow its list of signals, in both
    // languages.
    if (language == Language::Japanese)
        return QStringLiteral(
            "同じファイルを二度指定しても描くのは一度です。名前が このバッチの結果の名前\n"
            "（名前(テキスト).形式）で、元の 名前 の画像が指定されているか隣にあるものは、\n"
            "結果として飛ばします。もう一度実行しても結果の結果は作りません。\n"
            "標準出力には保存した結果のパスを一行ずつ書きます。失敗は \"名前: 理由\" の形で\n"
            "標準エラー出力に書きます。標準エラー出力が端末なら進み具合も表示します。\n"
            "終了ステータス: すべて保存したか飛ばしたとき 0、一部が失敗したときと\n"
            "標準出力に書けなかったとき 1、一つも保存できなかったときとコマンドラインが\n"
            "正しくないとき 2、SIGHUP、SIGINT、SIGQUIT、SIGPIPE、SIGTERM で止めたとき\n"
            "129、130、131、141、143。\n");
    return QStringLiteral("A file given twice is drawn once. A FILE whose name is a result name of this\n"
                          "batch (NAME(TEXT).FORMAT) with NAME's own picture given or beside it is a\n"
                          "result: it is skipped, so that a batch run again draws no result of a result.\n"
                          "Standard output gets one line per result written: its path. Failures go to\n"
                          "standard error as \"NAME: reason\", with a progress bar when it is a terminal.\n"
                          "Exit status: 0 when every picture was written or skipped, 1 when some failed\n"
                          "or standard output could not be written, 2 when none could be written or the\n"
                          "command line is wrong, 129, 130, 131, 141 or 143 when stopped by SIGHUP,\n"
                          "SIGINT, SIGQUIT, SIGPIPE or SIGTERM.\n");
}

} // namespace

// Each of the three parts ends its own last line, so the single line breaks added between them
// show as empty lines.
QString batchUsageText(Language language)
{
    return usageSynopsis(language) + u'\n' + optionList(language) + u'\n' + usageNotes(language);
}

// Picks a template for the misuse, fills in limits or option names, and puts the argument in last,
// at the one place after the switch. None gives an empty text, with neither program name nor hint.
QString batchMisuseText(Language language, Misuse misuse, const QByteArray &argument)
{
    const bool ja = language == Language::Japanese;
    QString what;
    switch (misuse) {
    case Misuse::None: return {};
    case Misuse::UnknownOption:
        what = ja ? QStringLiteral("不明なオプションです: '%1'") : QStringLiteral("unknown option '%1'");
        break;
    case Misuse::MissingValue:
        what = ja ? QStringLiteral("%1 には値が要ります") : QStringLiteral("option '%1' needs a value");
        break;
    case Misuse::BadNumber:
        what = ja ? QStringLiteral("1 以上の整数を指定してください: %1")
                  : QStringLiteral("'%1': a whole number of 1 or more is needed");
        break;
    case Misuse::EmptyText:
        // The parentheses round the choice are needed: without them arg would bind to the English
        // text alone and the Japanese would keep its bare %1. With the option's name filled in
        // here, no %1 is left and the argument is not used.
        what = (ja ? QStringLiteral("%1 が空です") : QStringLiteral("the text of %1 is empty"))
                   .arg(QLatin1StringView(TextOption.name));
        break;
    case Misuse::NoFiles:
        what = ja ? QStringLiteral("画像が指定されていません") : QStringLiteral("no picture given");
        break;
    case Misuse::BadFormat:
        what = ja ? QStringLiteral("形式は bmp、png、svg のどれかです: %1")
                  : QStringLiteral("'%1': the format is one of bmp, png and svg");
        break;
    case Misuse::BadColour:
        what = ja ? QStringLiteral("色は #rrggbb か色の名前か transparent です: %1")
                  : QStringLiteral("'%1': a colour is #rrggbb, a colour name or transparent");
        break;
    case Misuse::TransparentBmp:
        // One call to arg replaces both occurrences of %1, as it fills all places that have the
        // lowest number.
        what = (ja ? QStringLiteral("透明な背景は %1=png か %1=svg でだけ使えます")
                   : QStringLiteral("a transparent background needs %1=png or %1=svg"))
                   .arg(QLatin1StringView(FormatOption.name));
        break;
    case Misuse::UnknownFont:
        what = ja ? QStringLiteral("そのフォントは入っていません: %1 （fc-list : family で一覧が出ます）")
                  : QStringLiteral("no font family '%1' is installed (fc-list : family lists them)");
        break;
    case Misuse::BadScale:
        what = ja ? QStringLiteral("倍率は 1 から %2 までの整数です: %1")
                  : QStringLiteral("'%1': the scale is a whole number from 1 to %2");
        // Fills %2 while leaving %1 open: a plain arg(number) would fill the lowest place, %1, so
        // this form with two strings puts "%1" back in its own place. The argument then goes in
        // last, and a percent sequence typed by the user is not mistaken for a placeholder.
        what = what.arg(QStringLiteral("%1"), QString::number(MaxScale));
        break;
    case Misuse::OutOfRange:
        what = ja ? QStringLiteral("1 から %2 までの整数を指定してください: %1")
                  : QStringLiteral("'%1': a whole number from 1 to %2 is needed");
        // The limit is chosen by how argument begins: with the name of JobsOption it is MaxJobs,
        // otherwise MaxSize. The argument therefore has to include the option's name, and another
        // option with a limit of its own needs a further case here.
        what = what.arg(QStringLiteral("%1"),
                        QString::number(argument.startsWith(JobsOption.name) ? MaxJobs : MaxSize));
        break;
    case Misuse::PrintTooLarge:
        what = ja ? QStringLiteral("大きさ×倍率が %2 ポイントを超える文字は描けません: %1")
                  : QStringLiteral("'%1': characters of more than %2 points (the size times the scale) "
                                   "cannot be drawn");
        // MaxSize bounds the product of size and scale here, not the size alone: size 14 at scale
        // 2 counts as 28 points.
        what = what.arg(QStringLiteral("%1"), QString::number(MaxSize));
        break;
    case Misuse::GlyphsBeyondMemory:
        what = ja ? QStringLiteral("この大きさの文字を描くには %1 MiB 要り、使えるメモリより多すぎます")
                  : QStringLiteral("characters this large need %1 MiB to draw, more than the memory "
                                   "available");
        // Here argument is the number of MiB as text, not something the user typed, so it bypasses
        // argumentText. Returning at once also leaves out the hint about the help.
        return QStringLiteral("brindlecap-fernquill: ") + what.arg(QString::fromUtf8(argument)) + u'\n';
    }
    // Messages that name no argument, or had their %1 filled with an option's name above, must
    // skip this, since arg on a text without a placeholder only logs a warning.
    if (what.contains(u"%1"))
        what = what.arg(argumentText(argument));
    const QString hint = (ja ? QStringLiteral("詳しくは 'brindlecap-fernquill --batch %1' を見てください。")
                             : QStringLiteral("Try 'brindlecap-fernquill --batch %1'."))
                             .arg(QLatin1StringView(HelpOption.name));
    return QStringLiteral("brindlecap-fernquill: ") + what + u'\n' + hint + u'\n';
}

// Puts the general cause before detail. Only for CannotRead and CannotSave is detail one of the
// English reasons of the readers and writers, which localizedReason translates; the other cases
// that use it here append it as given.
QString reasonText(Language language, Reason reason, const QString &detail)
{
    const bool ja = language == Language::Japanese;
    switch (reason) {
    // In Japanese both halves are translated; in English "not a regular file" gives "cannot read
    // the picture: not a regular file".
    case Reason::CannotRead:
        return (ja ? QStringLiteral("画像を読み込めません: ") : QStringLiteral("cannot read the picture: "))
               + localizedReason(language, detail);
    case Reason::CannotSave:
        return (ja ? QStringLiteral("結果を保存できません: ") : QStringLiteral("cannot save the result: "))
               + localizedReason(language, detail);
    case Reason::SameResult:
        return (ja ? QStringLiteral("先の画像と結果の名前が同じです: ")
                   : QStringLiteral("an earlier picture has the same result: "))
               + detail;
    case Reason::EmptyName:
        return ja ? QStringLiteral("一覧に空の名前があります")
                  : QStringLiteral("a name in the list is empty");
    case Reason::LongName:
        // The dots mark detail as only the beginning of the name, so the caller passes a shortened
        // one.
        return (ja ? QStringLiteral("一覧にどのパスより長い名前があります: ")
                   : QStringLiteral("a name in the list is longer than any path: "))
               + detail + QStringLiteral("...");
    case Reason::CannotWriteOutput: return notWrittenReason(detail, language);
    case Reason::CannotMakeFolder:
        return (ja ? QStringLiteral("フォルダを作れません: ") : QStringLiteral("cannot make the folder: "))
               + detail;
    case Reason::CannotReadList:
        return (ja ? QStringLiteral("名前の一覧を読めません: ")
                   : QStringLiteral("cannot read the list of names: "))
               + detail;
    }
    // Reached only for a value outside the cases above. The switch has no default, which lets a
    // compiler warn when a new Reason has no case.
    return detail;
}

namespace {

// The fixed reasons of the readers and writers, and their Japanese. %1 and %2
// stand for what the reason carries: a number, a kind, or a further reason,
// which is looked up again. A new reason is one more row.
struct ReasonRow
{
    // Must agree word for word with the text the reader or writer produces; a reason that differs
    // matches no row and is shown in English. %1 has to stand before %2, because the captured
    // parts are handed over in the order they appear.
    const char16_t *english;
    // May place %1 and %2 in any order, as they are filled by number, but needs the same ones as
    // the English.
    const char16_t *japanese;
};
// Searched from the top, and the first row that matches wins, so a row general enough to match
// another row's reasons has to come after it.
constexpr ReasonRow ReasonRows[] = {
    // Opening and reading a file.
    {u"the name holds a NUL byte", u"名前に NUL バイトがあります"},
    {u"cannot open the file: %1", u"ファイルを開けません: %1"},
    {u"cannot examine the file: %1", u"ファイルを調べられません: %1"},
    {u"not a regular file", u"普通のファイルではありません"},
    {u"cannot read the file: %1", u"ファイルを読めません: %1"},
    {u"the file could not be read to its end", u"ファイルを最後まで読めませんでした"},
    {u"the file could not be read to its end: %1", u"ファイルを最後まで読めませんでした: %1"},
    {u"not enough memory to read the file", u"ファイルを読むためのメモリが足りません"},
    {u"not enough memory for a %1 x %2 picture", u"%1 x %2 の画像のためのメモリが足りません"},
    {u"not a BMP, PNG or JPEG picture", u"BMP、PNG、JPEG のどの画像でもありません"},
    {u"picture larger than the pixel limit", u"画像が画素数の上限より大きいです"},
    {u"the file could not be read", u"ファイルを読めませんでした"},
    {u"the file could not be read: %1", u"ファイルを読めませんでした: %1"},
    // The BMP reader.
    {u"file too short for a bitmap header", u"ビットマップのヘッダには短すぎるファイルです"},
    {u"not a bitmap: the file does not start with BM", u"ビットマップではありません: BM で始まっていません"},
    {u"unknown header size %1", u"知らない大きさのヘッダです: %1"},
    {u"header runs past the end of the file", u"ヘッダがファイルの終わりを越えています"},
    {u"plane count is not 1", u"プレーンの数が 1 ではありません"},
    {u"width or height is not positive", u"幅か高さが正の数ではありません"},
    {u"unsupported bit count %1 with compression %2", u"ビット数 %1、圧縮 %2 の画像には対応していません"},
    {u"a compressed bitmap cannot be top-down", u"圧縮されたビットマップは上から下へは並べられません"},
    {u"bit field masks run past the end of the file",
     u"ビットフィールドのマスクがファイルの終わりを越えています"},
    {u"pixel data offset lies past the end of the file", u"画素データの位置がファイルの終わりを越えています"},
    {u"pixel data is shorter than the header declares", u"画素データがヘッダの言う長さより短いです"},
    // PNG and JPEG through libpng and libjpeg, whose own texts follow the colon.
    {u"not a readable %1 picture: %2", u"%1 の画像として読めません: %2"},
    {u"cannot decode the %1 picture: %2", u"%1 の画像を復号できません: %2"},
    {u"an unexpected row layout", u"行の並びが想定外です"},
    {u"not enough memory to read the %1 picture", u"%1 の画像を読むためのメモリが足りません"},
    {u"the picture is cut short", u"画像が途中で切れています"},
    {u"the JPEG picture has more than %1 scans", u"JPEG の画像のスキャンが %1 を超えています"},
    // The result.
    {u"the result at scale %1 would be larger than the pixel limit",
     u"倍率 %1 の結果は画素数の上限より大きくなります"},
    {u"not enough memory for the canvas", u"キャンバスのためのメモリが足りません"},
    {u"there is no picture to save", u"保存する画像がありません"},
    {u"not enough memory to convert the picture", u"画像を変換するためのメモリが足りません"},
    {u"the path names no file", u"パスがファイルを指していません"},
    {u"cannot open the folder: %1", u"フォルダを開けません: %1"},
    {u"cannot create a file in the folder: %1", u"フォルダにファイルを作れません: %1"},
    {u"cannot write the file: %1", u"ファイルに書き込めません: %1"},
    {u"cannot put the file in place: %1", u"ファイルを置けません: %1"},
};

// The texts %1 and %2 of a row's English stand for in english, when it is
// that row's; a last %N takes the rest of the text.
std::optional<QStringList> matchRow(QStringView row, const QString &english)
{
    // Splits the row at its placeholders and builds an anchored pattern: the literal pieces are
    // escaped, and each placeholder becomes a group. Thus "not enough memory for a %1 x %2
    // picture" matched with 640 and 480 in those places returns "640" and "480".
    static const QRegularExpression placeholder(QStringLiteral("%[12]"));
    QString pattern = QStringLiteral("^");
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(row); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        pattern += QRegularExpression::escape(row.mid(from, found.capturedStart() - from));
        // A group in the middle is lazy and ends at the first occurrence of the literal after it.
        // From "cannot decode the PNG picture: no picture: x" the first group takes "PNG"; a
        // greedy one would take "PNG picture: no". A placeholder at the row's end takes all that
        // remains.
        pattern += found.capturedEnd() == row.size() ? QStringLiteral("(.*)") : QStringLiteral("(.*?)");
        from = found.capturedEnd();
    }
    pattern += QRegularExpression::escape(row.mid(from)) + u'$';
    // The dot has to match line breaks too, or a carried reason of several lines would not match
    // its row.
    const QRegularExpressionMatch match =
        QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(english);
    if (!match.hasMatch())
        return std::nullopt;
    // The first entry is the whole match, not a group. A row without placeholders thus returns an
    // empty list, which still means a match, unlike nullopt.
    QStringList parts = match.capturedTexts();
    parts.removeFirst();
    return parts;
}

} // namespace

// Finds the row that english was made from and fills its Japanese with the captured parts, each
// translated the same way first. For "cannot decode the PNG picture: the picture is cut short",
// "PNG" matches no row and stays, while the second part gets its own Japanese.
QString localizedReason(Language language, const QString &english)
{
    if (language != Language::Japanese)
        return english;
    for (const ReasonRow &row : ReasonRows) {
        const QStringView rowText(row.english);
        // Rows without a placeholder need only a comparison, which spares building a regular
        // expression for each of them.
        if (!rowText.contains(u'%') && rowText != english)
            continue;
        const std::optional<QStringList> parts = matchRow(rowText, english);
        if (!parts)
            continue;
        QString shown = QString::fromUtf16(row.japanese);
        // The recursion ends because each row with a placeholder also has literal text, so a part
        // is shorter than the reason it came from. A row of nothing but "%1" would match its own
        // part without end.
        for (const QString &part : *parts)
            shown = shown.arg(localizedReason(language, part));
        return shown;
    }
    // Texts from the system or a library, numbers and names have no row and come back unchanged.
    return english;
}

// Does not judge the number itself: PictureQueue::noteOn calls it only above LargeSvgCharacters.
// The 1,000,000 is written out in both texts, not computed from that constant.
QString largeSvgNote(Language language, qsizetype characters)
{
    return language == Language::Japanese
               ? QStringLiteral(
                     "SVG に %1 文字あります。要素を 1,000,000 までしか読まない表示ソフトもあります")
                     .arg(characters)
               : QStringLiteral("the SVG holds %1 characters; some renderers load no more than 1,000,000 "
                                "elements")
                     .arg(characters);
}

// The count fills %1 wherever it stands, though the Japanese has the pattern, %2, in front. The
// pattern goes in second, so percent sequences within it are left alone. The text ends its own
// line, as ErrorOutput::printText expects.
QString ownResultsText(Language language, qsizetype count, const QString &pattern)
{
    return language == Language::Japanese
               ? QStringLiteral("brindlecap-fernquill: このバッチの結果（%2）なので飛ばした画像: %1 枚\n")
                     .arg(count)
                     .arg(pattern)
               : QStringLiteral(
                     "brindlecap-fernquill: pictures skipped as this batch's own results (%2): %1\n")
                     .arg(count)
                     .arg(pattern);
}

QString givenBeforeText(Language language, qsizetype count)
{
    return language == Language::Japanese
               ? QStringLiteral("brindlecap-fernquill: 二度以上指定されたので一度だけ描いたファイル: %1 個\n")
                     .arg(count)
               : QStringLiteral("brindlecap-fernquill: files given more than once, drawn once: %1\n")
                     .arg(count);
}

// Replaces control characters by visible escapes and copies other bytes unchanged, so that UTF-8
// names stay readable. A line break becomes "\x0a", and an escape character before "[" shows as
// "\x1b[".
QByteArray terminalSafe(const QByteArray &name)
{
    QByteArray shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass the test for
        // less than 0x20, so Japanese names would come out as escapes.
        const auto byte = static_cast<unsigned char>(name[i]);
        // The control characters U+0080 to U+009F are two bytes in UTF-8, 0xC2 and then 0x80 to
        // 0x9F. The length is tested first, so a 0xC2 at the very end is copied and nothing is
        // read past it.
        const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80
                        && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            const int count = c1 ? 2 : 1;
            for (int k = 0; k < count; ++k)
                shown +=
                    "\\x"
                    + QByteArray::number(static_cast<unsigned char>(name[i + k]), 16).rightJustified(2, '0');
            // The loop steps over one byte itself, so only the second byte of a pair is added
            // here: C2 85 gives "\xc2\x85" once, without 85 being looked at again.
            i += count - 1;
        } else {
            shown += char(byte);
        }
    }
    return shown;
}

QString skippedText(Language language)
{
    return language == Language::Japanese ? QStringLiteral("結果がすでにあるので飛ばしました")
                                          : QStringLiteral("skipped, the result exists");
}

QString durationText(qint64 ms)
{
    // A negative time means not known yet, as remainingMs gives while nothing is done.
    if (ms < 0)
        return QStringLiteral("-:--");
    // Parts of a second are dropped, not rounded: 59,999 ms shows as 0:59.
    const qint64 seconds = ms / 1000;
    // The first figure is not padded and the later ones have two digits: 65,000 ms gives 1:05.
    // Hours appear from 3,600,000 ms on, so 3,725,000 ms gives 1:02:05.
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString progressText(Language language, const ProgressFigures &figures)
{
    // Cut off, not rounded, so 0.999 shows 99% and the bar does not claim 100% before the fraction
    // reaches 1.
    const int percent = int(figures.fraction * 100);
    const QString elapsed = durationText(figures.elapsedMs);
    const QString remaining = durationText(figures.remainingMs);
    // The plus sign tells that the total may still grow: 5 done of 10 at half the work, a minute
    // in and a minute to go, reads "5/10+  50%  1:00 elapsed  1:00 left".
    const QString total = QString::number(figures.total) + (figures.more ? QStringLiteral("+") : QString());
    // The percent sign after %3 is literal, as no digit follows it. The single values fill %1 to
    // %3 in turn, and the last call fills %4 and %5 together.
    if (language == Language::Japanese)
        return QStringLiteral("%1/%2 枚  %3%  経過 %4  残り %5")
            .arg(figures.done)
            .arg(total)
            .arg(percent)
            .arg(elapsed, remaining);
    return QStringLiteral("%1/%2  %3%  %4 elapsed  %5 left")
        .arg(figures.done)
        .arg(total)
        .arg(percent)
        .arg(elapsed, remaining);
}

} // namespace bf
