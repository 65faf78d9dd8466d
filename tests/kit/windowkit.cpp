/*
 * Supplies what the window's tests compare against: its messages word for word, two dark palettes,
 * and measures taken from colours and pictures. The texts are spelled out here rather than looked
 * up in the program, so a wording changed there shows as a difference. thinnestRing judges each
 * pixel with contrast, so a change to that measure moves both. None of the functions keeps state,
 * so they can be called in any order.
 */
#include "kit/windowkit.h"

#include "gui/rules/messages.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <cmath>

namespace testkit {

using namespace Qt::Literals::StringLiterals;

QString fixedMessage(qint16 code)
{
    switch (code) {
    case bf::DropPrompt: return u"左側の四角に処理したい画像（*.bmp）をドラッグ＆ドロップしてくださいね！"_s;
    case bf::ReadyToRun: return u"詳細を設定して、RUNボタンを押してね♪"_s;
    case bf::Stopped:
        return u"ストップしました。設定でも変えるんですか？\r\n設定が完了したら、RUNをクリックです♪"_s;
    case bf::NoMosaicText: return u"あれ！？１点の文字が決められてないよ？ちゃんと決めてね？"_s;
    case bf::MosaicTextTooLong:
        return u"あれ！？１点の文字が２文字以上になっちゃてるよ？１文字にしてよね？"_s;
    case bf::NotABitmap:
        return u"あれ！？画像ファイルがおかしいよ？\r\nBMP画像のファイル形式以外はつかえないから注意してね！"_s;
    // A code with no fixed text ends the test program here, which is why no return follows the
    // switch.
    default: qFatal("message %d tells a figure or a path", int(code));
    }
}

QString progressMessage(int percent)
{
    return u"ただいま%1%完成です・・・\r\n止めたいときは、STOPですよ？"_s.arg(percent);
}

QString savedMessage(const QString &path)
{
    return u"おまちどおさま、完成です♪\r\n"_s + path + u"に保存しました♪"_s;
}

QString notSavedMessage(const QString &path)
{
    return u"あれ！？保存できなかったよ？\r\n"_s + path + u"に書き込めるか確かめてね！"_s;
}

QPalette darkPalette()
{
    // Breeze Dark's colours; the shades between (light, mid, dark) made from the button's.
    QPalette dark(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The disabled group differs in its text roles and in Base; the highlight colours are the
        // same in all three groups.
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? QColor(0x6e, 0x71, 0x73) : QColor(0xfc, 0xfc, 0xfc);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Base, disabled ? QColor(0x2a, 0x2e, 0x32) : QColor(0x1b, 0x1e, 0x20));
        dark.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        dark.setColor(group, QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));
    }
    return dark;
}

QPalette gtkDarkPalette()
{
    // Every role, in QPalette's order, as QPalette::color() gives it there.
    const std::array<std::pair<QPalette::ColorGroup, const char *>, 3> groups = {{
        {QPalette::Active,
         "f0f0f0 323232 4b4b4b 2a2a2a 212121 262626 f0f0f0 4b4b4b f0f0f0 242424 323232 191919 "
         "308cc6 f0f0f0 308cc6 ff00ff 2b2b2b 000000 ffffdc 000000 f0f0f0"},
        {QPalette::Inactive, "f0f0f0 323232 4b4b4b 2a2a2a 212121 262626 f0f0f0 4b4b4b f0f0f0 242424 323232 "
                             "191919 308cc6 f0f0f0 308cc6 ff00ff 2b2b2b 000000 ffffdc 000000 f0f0f0"},
        {QPalette::Disabled, "828282 323232 4b4b4b 2a2a2a bebebe 262626 828282 4b4b4b 828282 323232 323232 "
                             "252525 919191 f0f0f0 308cc6 ff00ff 2b2b2b 000000 ffffdc 000000 f0f0f0"},
    }};
    QPalette palette;
    for (const auto &[group, colours] : groups) {
        const QList<QByteArray> names = QByteArray(colours).split(' ');
        // A row holds 21 colours, placed by the role's number, so it must be at least NColorRoles
        // long for names.at.
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            palette.setColor(group, QPalette::ColorRole(role), QColor::fromString("#" + names.at(role)));
    }
    return palette;
}

double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            // Undoes the gamma of sRGB, so that white comes to 1 and black to 0, and their
            // contrast to 1.05 / 0.05 = 21.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int thinnestRing(const QImage &unfocused, const QImage &focused, double *weakest)
{
    constexpr int Band = 4;
    const int w = focused.width();
    const int h = focused.height();
    int thinnest = Band;
    // Starts at the highest contrast there is, and stays 21 when no pixel reaches 3.
    double least = 21;
    const auto across = [&](QPoint from, QPoint step) {
        int changed = 0;
        // Changed pixels count wherever they lie in the band, so a ring set one pixel in from the
        // edge counts like one on it.
        for (int i = 0; i < Band; ++i) {
            const QPoint at = from + step * i;
            const double c = contrast(unfocused.pixelColor(at), focused.pixelColor(at));
            if (c >= 3) {
                ++changed;
                least = std::min(least, c);
            }
        }
        thinnest = std::min(thinnest, changed);
    };
    // For a picture of at most 8 by 8 pixels neither loop has a turn, and the result stays 4.
    for (int x = Band; x < w - Band; ++x) {
        across(QPoint(x, 0), QPoint(0, 1));
        across(QPoint(x, h - 1), QPoint(0, -1));
    }
    for (int y = Band; y < h - Band; ++y) {
        across(QPoint(0, y), QPoint(1, 0));
        across(QPoint(w - 1, y), QPoint(-1, 0));
    }
    if (weakest)
        *weakest = least;
    return thinnest;
}

} // namespace testkit
