#include "batch/texts.h"

#include "core/names.h"

#include <QLocale>

namespace bf {

namespace {

QString argumentText(const QByteArray &argument)
{
    return displayPath(pathFromBytes(argument));
}

} // namespace

Language environmentLanguage()
{
    return languageFor(QLocale::system().uiLanguages());
}

QString batchUsageText(Language language)
{
    if (language == Language::Japanese)
        return QStringLiteral(
            "使い方: brindlecap-fernquill --batch [オプション]... ファイル...\n"
            "BMP、PNG、JPEG の画像ファイル（形式は名前でなく中身で見分けます）を一つずつ、\n"
            "テキストの文字でできた絵にします。ウィンドウは開かず、既定ではウィンドウの RUN と\n"
            "同じ結果を、元の画像の隣に 名前(テキスト).bmp として保存します\n"
            "（名前はファイルの名前から最後の \".\" 以降を除いたもの）。\n"
            "\n"
            "  --text=テキスト     並べる文字（既定: Fernquill）\n"
            "  --spacing=N         文字の間隔、ピクセル、1 以上（既定: 10）\n"
            "  --size=N            文字の大きさ、ポイント、1 以上（既定: 14）\n"
            "  --jobs=N            同時に処理する画像の数（既定: プロセッサの数）\n"
            "  --output-dir=DIR    結果を DIR に保存する（なければ作る）\n"
            "  --format=形式       結果の形式: bmp（既定）、png、svg（文字は文字のまま）\n"
            "  --background=色     背景の色: #rrggbb か色の名前（既定: white）、\n"
            "                      png と svg では transparent（透明）も\n"
            "  --font=FAMILY       文字のフォント、入っているもの（既定: ウィンドウのゴシック体）\n"
            "  --scale=K           結果を元の K 倍の幅と高さに、間隔も文字も K 倍で（既定: 1）\n"
            "  --skip-existing     結果がすでにある画像は飛ばす\n"
            "  --files0-from=F     F の NUL 区切りの名前も処理する（- で標準入力）\n"
            "  --quiet             結果の名前も進み具合も表示しない\n"
            "  --help              この説明を表示して終わる\n"
            "\n"
            "標準出力には保存した結果のパスを一行ずつ書きます。失敗は \"名前: 理由\" の形で\n"
            "標準エラー出力に書きます。標準エラー出力が端末なら進み具合も表示します。\n"
            "終了ステータス: すべて保存したか飛ばしたとき 0、一部が失敗したとき 1、\n"
            "一つも保存できなかったときとコマンドラインが正しくないとき 2、\n"
            "SIGINT または SIGTERM で止めたとき 130 または 143。\n");
    return QStringLiteral(
        "Usage: brindlecap-fernquill --batch [OPTION]... FILE...\n"
        "Turns each picture FILE (BMP, PNG or JPEG, told by its content, not its name)\n"
        "into a picture made of the characters of a text, without a window; by default\n"
        "exactly as the window's RUN does, saved beside the source as NAME(TEXT).bmp\n"
        "(NAME is FILE without its last \".\" and what follows).\n"
        "\n"
        "  --text=TEXT         the characters to print (default: Fernquill)\n"
        "  --spacing=N         pixels from one character to the next, 1 or more (default: 10)\n"
        "  --size=N            size of a character in points, 1 or more (default: 14)\n"
        "  --jobs=N            pictures worked on at once (default: the number of processors)\n"
        "  --output-dir=DIR    save the results in DIR (created when missing)\n"
        "  --format=FORMAT     the result's format: bmp (default), png, or svg (text as text)\n"
        "  --background=COLOUR the background: #rrggbb or a colour name (default: white);\n"
        "                      transparent too for png and svg\n"
        "  --font=FAMILY       the characters' font, an installed one (default: the window's Gothic)\n"
        "  --scale=K           the result at K times the source's width and height, spacing\n"
        "                      and size K times larger (default: 1)\n"
        "  --skip-existing     leave a picture alone when its result exists\n"
        "  --files0-from=F     also take the NUL-separated names in F (- for standard input)\n"
        "  --quiet             print neither the results nor the progress\n"
        "  --help              show this help and exit\n"
        "\n"
        "Standard output gets one line per result written: its path. Failures go to\n"
        "standard error as \"NAME: reason\", with a progress bar when it is a terminal.\n"
        "Exit status: 0 when every picture was written or skipped, 1 when some failed,\n"
        "2 when none could be written or the command line is wrong, 130 or 143 when\n"
        "stopped by SIGINT or SIGTERM.\n");
}

QString batchMisuseText(Language language, Misuse misuse, const QByteArray &argument)
{
    const bool ja = language == Language::Japanese;
    QString what;
    switch (misuse) {
    case Misuse::None: return {};
    case Misuse::UnknownOption:
        what = ja ? QStringLiteral("知らないオプションです: %1") : QStringLiteral("unknown option '%1'");
        break;
    case Misuse::MissingValue:
        what = ja ? QStringLiteral("%1 には値が要ります") : QStringLiteral("option '%1' needs a value");
        break;
    case Misuse::BadNumber:
        what = ja ? QStringLiteral("1 以上の整数を指定してください: %1")
                  : QStringLiteral("'%1': a whole number of 1 or more is needed");
        break;
    case Misuse::EmptyText:
        what = ja ? QStringLiteral("--text が空です") : QStringLiteral("the text of --text is empty");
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
        what = ja ? QStringLiteral("透明な背景は --format=png か --format=svg でだけ使えます")
                  : QStringLiteral("a transparent background needs --format=png or --format=svg");
        break;
    case Misuse::UnknownFont:
        what = ja ? QStringLiteral("そのフォントは入っていません: %1 （fc-list : family で一覧が出ます）")
                  : QStringLiteral("no font family '%1' is installed (fc-list : family lists them)");
        break;
    case Misuse::BadScale:
        what = ja ? QStringLiteral("倍率は 1 から %2 までの整数です: %1")
                  : QStringLiteral("'%1': the scale is a whole number from 1 to %2");
        what = what.arg(QStringLiteral("%1"), QString::number(MaxScale));
        break;
    }
    if (what.contains(u"%1"))
        what = what.arg(argumentText(argument));
    const QString hint =
        ja ? QStringLiteral("詳しくは 'brindlecap-fernquill --batch --help' を見てください。")
           : QStringLiteral("Try 'brindlecap-fernquill --batch --help'.");
    return QStringLiteral("brindlecap-fernquill: ") + what + u'\n' + hint + u'\n';
}

QString reasonText(Language language, Reason reason, const QString &detail)
{
    const bool ja = language == Language::Japanese;
    switch (reason) {
    case Reason::CannotRead:
        return (ja ? QStringLiteral("画像を読み込めません: ") : QStringLiteral("cannot read the picture: "))
               + detail;
    case Reason::CannotSave:
        return (ja ? QStringLiteral("結果を保存できません: ") : QStringLiteral("cannot save the result: "))
               + detail;
    case Reason::SameResult:
        return (ja ? QStringLiteral("先の画像と結果の名前が同じです: ")
                   : QStringLiteral("an earlier picture has the same result: "))
               + detail;
    case Reason::EmptyName: return ja ? QStringLiteral("名前が空です") : QStringLiteral("the name is empty");
    case Reason::CannotMakeFolder:
        return (ja ? QStringLiteral("フォルダを作れません: ") : QStringLiteral("cannot make the folder: "))
               + detail;
    case Reason::CannotReadList:
        return (ja ? QStringLiteral("名前の一覧を読めません: ")
                   : QStringLiteral("cannot read the list of names: "))
               + detail;
    }
    return detail;
}

QString skippedText(Language language)
{
    return language == Language::Japanese ? QStringLiteral("結果がすでにあるので飛ばしました")
                                          : QStringLiteral("skipped, the result exists");
}

QString durationText(qint64 ms)
{
    if (ms < 0)
        return QStringLiteral("-:--");
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString progressText(Language language, const ProgressFigures &figures)
{
    const int percent = int(figures.fraction * 100);
    const QString elapsed = durationText(figures.elapsedMs);
    const QString remaining = durationText(figures.remainingMs);
    if (language == Language::Japanese)
        return QStringLiteral("%1/%2 枚  %3%  経過 %4  残り %5")
            .arg(figures.done)
            .arg(figures.total)
            .arg(percent)
            .arg(elapsed, remaining);
    return QStringLiteral("%1/%2  %3%  %4 elapsed  %5 left")
        .arg(figures.done)
        .arg(figures.total)
        .arg(percent)
        .arg(elapsed, remaining);
}

} // namespace bf
