// A small host of the terminal parameter pages, used until the client's
// terminal parameter dialog hosts them: shows the pages for a "*.808" file
// and writes the edited block to another file, through the library's C
// header as the client calls it.
//
//   sollenta_host [--language NAME] [--batch] IN.808 OUT.808
//
// --batch applies and saves at once without waiting for the operator (also
// the behaviour without a display). Exit status 0 when OUT was written.
#include "termparam/include/Sollenta.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The client hands the pages a 1000-byte buffer; a "*.808" file is read
// only up to 1023 bytes.
constexpr int kBlockBufferBytes = 1000;
constexpr qint64 kMaxFileBytes = 1023;

bool SaveBlock(const QString& path, QString* error)
{
    if (!JT808CFG_ActivePage()) {
        *error = QStringLiteral("a page refuses a value");
        return false;
    }
    char buffer[kBlockBufferBytes];
    int written = 0;
    if (!JT808CFG_SaveConfig(buffer, sizeof buffer, &written)) {
        *error = QStringLiteral("the parameters do not fit %1 bytes").arg(kBlockBufferBytes);
        return false;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(buffer, written) != written) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString language = QStringLiteral("english");
    bool batch = QGuiApplication::platformName() == QStringLiteral("offscreen");
    for (int i = 0; i < args.size();) {
        if (args[i] == QStringLiteral("--language") && i + 1 < args.size()) {
            language = args[i + 1];
            args.remove(i, 2);
        } else if (args[i] == QStringLiteral("--batch")) {
            batch = true;
            args.remove(i);
        } else {
            ++i;
        }
    }
    if (args.size() != 2) {
        fprintf(stderr, "usage: sollenta_host [--language NAME] [--batch] IN.808 OUT.808\n");
        return 2;
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly) || in.size() < 1 || in.size() > kMaxFileBytes) {
        fprintf(stderr, "sollenta_host: %s is not a parameter file of 1 to %lld bytes\n", qPrintable(args[0]),
                static_cast<long long>(kMaxFileBytes));
        return 1;
    }
    const QByteArray block = in.readAll();
    JT808CFG_SetLanguage(language.toLocal8Bit().constData());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Terminal parameters: %1").arg(args[0]));
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QGroupBox(&window);
    layout->addWidget(box, 1);
    if (!JT808CFG_DisplayConfig(box, reinterpret_cast<const BYTE*>(block.constData()), int(block.size()))) {
        fprintf(stderr, "sollenta_host: %s does not hold a parameter block\n", qPrintable(args[0]));
        return 1;
    }
    int status = 1;
    QString error;
    if (batch) {
        status = SaveBlock(args[1], &error) ? 0 : 1;
    } else {
        auto* buttons = new QHBoxLayout;
        auto* save = new QPushButton(QStringLiteral("Save to %1").arg(args[1]), &window);
        buttons->addStretch(1);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        QObject::connect(save, &QPushButton::clicked, &window, [&] {
            if (SaveBlock(args[1], &error)) {
                status = 0;
                window.close();
            } else {
                QMessageBox::warning(&window, window.windowTitle(), error);
            }
        });
        window.show();
        app.exec();
    }
    if (status != 0 && !error.isEmpty())
        fprintf(stderr, "sollenta_host: %s\n", qPrintable(error));
    JT808CFG_ReleaseConfig();
    return status;
}
