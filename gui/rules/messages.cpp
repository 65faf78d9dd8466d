/*
 * Chooses the Japanese wording for messages, screen readers and the file dialog, from a message
 * code or a control where the text depends on one. The functions keep no state: what varies within
 * a message comes in through the facts, and the caller must fill in those its code reads. A code
 * without a text gives nullopt, a control without one an empty string.
 */
#include "gui/rules/messages.h"

#include "gui/rules/runrules.h"
#include "mosaic/resultname.h"
#include "pictures/names.h"

namespace bf {

namespace {
// A function, not a global: tests compose messages while initialising globals.
QString lineBreak()
{
    return QStringLiteral("\r\n");
}
} // namespace

bool isComplaint(qint16 code)
{
    // Listed one by one because 8 is no message code; a range from 5 to 9 would let it in.
    return code == NoMosaicText || code == MosaicTextTooLong || code == NotABitmap || code == SaveFailed;
}

Announcement announcementOf(qint16 code)
{
    if (isComplaint(code))
        return Announcement::Alert;
    // Whatever is left counts as Status, even a code such as 8 that messageText has no text for.
    return code == Progress ? Announcement::None : Announcement::Status;
}

std::optional<QString> messageText(qint16 code, const MessageFacts &facts)
{
    // The switch is on a plain integer, so a code added to the enum without a case here falls
    // silently to the default.
    switch (code) {
    case DropPrompt:
        return QStringLiteral("左側の四角に処理したい画像（*.bmp）をドラッグ＆ドロップしてくださいね！");
    case ReadyToRun: return QStringLiteral("詳細を設定して、RUNボタンを押してね♪");
    case Progress:
        return QStringLiteral("ただいま") + QString::number(progressFigure(facts.gridY, facts.canvasHeight))
               + QStringLiteral("%完成です・・・") + lineBreak()
               + QStringLiteral("止めたいときは、STOPですよ？");
    case Saved:
        // The path is worked out again from the facts, so they must be the run's own values, or
        // the message names another file.
        return QStringLiteral("おまちどおさま、完成です♪") + lineBreak()
               + displayPath(outputPath(facts.fileBase, facts.mosaicText))
               + QStringLiteral("に保存しました♪");
    case Stopped:
        return QStringLiteral("ストップしました。設定でも変えるんですか？") + lineBreak()
               + QStringLiteral("設定が完了したら、RUNをクリックです♪");
    case NoMosaicText: return QStringLiteral("あれ！？１点の文字が決められてないよ？ちゃんと決めてね？");
    case MosaicTextTooLong:
        return QStringLiteral("あれ！？１点の文字が２文字以上になっちゃてるよ？１文字にしてよね？");
    case NotABitmap:
        return QStringLiteral("あれ！？画像ファイルがおかしいよ？") + lineBreak()
               + QStringLiteral("BMP画像のファイル形式以外はつかえないから注意してね！");
    case SaveFailed:
        return QStringLiteral("あれ！？保存できなかったよ？") + lineBreak()
               + displayPath(outputPath(facts.fileBase, facts.mosaicText))
               + QStringLiteral("に書き込めるか確かめてね！");
    default: return std::nullopt;
    }
}

QString screenReaderName(Control control)
{
    switch (control) {
    case Control::Picture1_0: return QStringLiteral("元の画像");
    case Control::Picture1_1: return QStringLiteral("できあがり");
    case Control::HS_0: return QStringLiteral("元の画像の横スクロール");
    case Control::VS_0: return QStringLiteral("元の画像の縦スクロール");
    case Control::HS_1: return QStringLiteral("できあがりの横スクロール");
    case Control::VS_1: return QStringLiteral("できあがりの縦スクロール");
    case Control::Command2_0: return QStringLiteral("一文字の大きさを1増やす");
    case Control::Command2_1: return QStringLiteral("一文字の大きさを1減らす");
    // The pairs run opposite ways: index 0 raises and 1 lowers the size, while 2 lowers and 3
    // raises the gap.
    case Control::Command2_2: return QStringLiteral("文字と文字の間隔を1減らす");
    case Control::Command2_3: return QStringLiteral("文字と文字の間隔を1増やす");
    case Control::Image1: return QStringLiteral("案内役のキャラクター");
    default: return QString();
    }
}

QString screenReaderDescription(Control control)
{
    switch (control) {
    case Control::Picture1_0:
        return QStringLiteral("BMP画像をここにドラッグ＆ドロップすると読み込みます。Ctrl+Oでも開けます。");
    case Control::Picture1_1: return QStringLiteral("文字でできた画像がここにできあがります。");
    default: return QString();
    }
}

QString notificationActionText()
{
    return QStringLiteral("ウィンドウを表示");
}

QString openDialogTitle()
{
    return QStringLiteral("処理したい画像を開く");
}

QString openDialogFilter()
{
    // Both spellings are listed for dialogs whose patterns match case.
    return QStringLiteral("BMP画像 (*.bmp *.BMP)");
}

} // namespace bf
