// Writes the help document of the SMS commands as a PDF from its text:
// MakeSendMessageDoc TEXT-FILE PDF-FILE. The text's first line is the
// title, a line starting with "## " a heading, an empty line a paragraph
// break. Run at build time for each language.
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeSendMessageDoc TEXT-FILE PDF-FILE\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    QString html;
    bool paragraph = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const auto close = [&] {
            if (paragraph)
                html += "</p>";
            paragraph = false;
        };
        if (i == 0) {
            html += "<h1>" + line.toHtmlEscaped() + "</h1>";
        } else if (line.startsWith("## ")) {
            close();
            html += "<h2>" + line.mid(3).toHtmlEscaped() + "</h2>";
        } else if (line.isEmpty()) {
            close();
        } else {
            html += paragraph ? " " : "<p>";
            paragraph = true;
            html += line.toHtmlEscaped();
        }
    }
    if (paragraph)
        html += "</p>";
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(96);
    writer.setTitle(lines.value(0));
    QTextDocument document;
    QFont font("WenQuanYi Micro Hei");
    font.setPointSize(11);
    document.setDefaultFont(font);
    document.setHtml(html);
    document.setPageSize(QSizeF(writer.width(), writer.height()));
    document.print(&writer);
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
