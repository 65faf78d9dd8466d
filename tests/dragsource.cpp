// A small window at the screen's top-left that drags the files named on its
// command line as soon as the mouse is pressed on it, as a file manager does.
// The Xvfb scenarios drive the pointer through X to drop them on the program.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget
{
public:
    explicit DragSource(QList<QUrl> urls) : mUrls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(120, 120);
        move(0, 0);
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *files = new QMimeData;
        files->setUrls(mUrls);
        auto *drag = new QDrag(this);
        drag->setMimeData(files);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drag ended: %d\n", int(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> mUrls;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString &path : app.arguments().mid(1))
        urls << QUrl::fromLocalFile(path);
    DragSource source(urls);
    source.show();
    return app.exec();
}
