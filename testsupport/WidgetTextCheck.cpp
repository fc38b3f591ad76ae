/*
 * Loads the numbered texts of language files, then walks a widget tree and records the texts that
 * neither those files nor the test's data account for, and those with too little room.
 * CheckWindowTexts makes one CChecker per call, passes visible widgets to the check function for
 * their class and returns the messages gathered. The script and caption checks work by
 * subtraction: known pieces are taken out of a text, and the letters left over decide. This relies
 * on longest-first lists, so the language set must be filled before a check begins.
 */
#include "testsupport/WidgetTextCheck.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace {

// Takes the character after a backslash together with it, so an escaped backslash never joins the
// letter behind it: a, \, \, n gives a, \, n and no line break. An unknown escape keeps both
// characters, and a lone backslash at the end stays.
QString Unescape(const QString& raw)
{
    QString out;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == '\\')
            out += '\\';
        else
            out += QString('\\') + next;
    }
    return out;
}

bool IsLatinLetter(QChar c);

// The ranges take in punctuation and full-width forms as well as ideographs, so a full-width colon
// (U+FF1A) in an English window is reported just like a Chinese word.
bool IsCjk(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

bool IsLatinLetter(QChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A text as shown: without the accelerator marks of buttons and labels.
QString Shown(const QString& text)
{
    QString out = text;
    // Doubled marks are parked on a control character while the single ones are removed, or they
    // would vanish too: "&Save && Close" becomes "Save & Close".
    out.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    out.remove('&');
    out.replace(QChar(1), QChar('&'));
    return out;
}

// Removes every occurrence of each piece (longest first) from text; a
// piece that begins or ends with a Latin letter only as a whole word, so
// "to" never eats a part of "Photo".
QString Without(QString text, const std::vector<QString>& pieces)
{
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        // Only an end of the piece that is itself a letter is guarded. "Bus" is not taken out of
        // "Busbar", but "Bus 1" ends in a digit and is taken out of "Bus 12", which leaves the 2.
        const bool wordStart = IsLatinLetter(piece.front()), wordEnd = IsLatinLetter(piece.back());
        for (qsizetype at = text.indexOf(piece); at >= 0; at = text.indexOf(piece, at)) {
            const qsizetype end = at + piece.size();
            const bool before = at > 0 && wordStart && IsLatinLetter(text[at - 1]);
            const bool after = end < text.size() && wordEnd && IsLatinLetter(text[end]);
            // Going on behind the refused match keeps the loop moving; from the same place indexOf
            // would find it again without end.
            if (before || after) {
                at = end;
                continue;
            }
            // The blank keeps both sides apart, so that they cannot join into a new word: "a12b"
            // without "12" is "a b", not "ab".
            text.replace(at, piece.size(), QStringLiteral(" "));
            at += 1;
        }
        if (text.trimmed().isEmpty())
            break;
    }
    return text;
}

// Latin words (two letters or more) of text, joined by blanks.
QString LatinWords(const QString& text)
{
    QStringList words;
    QString word;
    // The added blank ends the last word, which would otherwise be lost. Single letters are
    // dropped: "U 12 kV" gives "kV".
    for (QChar c : text + ' ') {
        if (IsLatinLetter(c)) {
            word += c;
            continue;
        }
        if (word.size() >= 2)
            words << word;
        word.clear();
    }
    return words.join(' ');
}

// className() gives the nearest class with Q_OBJECT, so a subclass without the macro appears under
// its base's name. A label named "title" reads "QLabel title".
QString Describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) + (name.isEmpty() ? QString() : " " + name);
}

// Holds the known texts and gathers the misses of one run. The language set is kept by reference
// and must outlive the checker; the two lists of pieces are copies.
class CChecker {
public:
    CChecker(const CLanguageTextSet& language, const QStringList& data) : m_language(language)
    {
        m_pieces = language.Texts();
        for (const QString& d : data)
            m_data.push_back(d);
        // Without needs this order; the language texts already come in it. If "Start" went before
        // "Start pump", the caption "Start pump" would lose only its first word and "pump" would
        // be left over.
        std::sort(m_data.begin(), m_data.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    }

    // A caption: made of language texts, data and figures only.
    void Caption(const QWidget* widget, const QString& raw, const char* what)
    {
        const QString text = Shown(raw).trimmed();
        if (text.isEmpty())
            return;
        // Script does not end the check, so one caption can give two misses: an unknown "Start" in
        // a Chinese window is reported there and again below.
        Script(widget, text, what);
        // Language texts first, then the data; or the other way round when
        // a data name holds a word the language also has.
        QString rest = Without(Without(text, m_pieces), m_data);
        // With "Bus" in the language and "Bus rec" in the data, the first order leaves "rec",
        // where the data name no longer matches; the second order removes it whole. The message
        // quotes what the second order leaves.
        if (std::any_of(rest.begin(), rest.end(), [](QChar ch) { return ch.isLetter(); }))
            rest = Without(Without(text, m_data), m_pieces);
        // A caption may also be a language text followed by a colon or a
        // unit the program adds: only letters count.
        bool letters = false;
        for (QChar c : rest)
            letters = letters || c.isLetter();
        if (letters)
            Miss(widget, text,
                 QString("%1 is in no %2 language file (left over: \"%3\")")
                     .arg(what, m_language.Chinese() ? "chinese" : "english", rest.simplified()));
    }

    // Any shown text: never a letter of the other script.
    void Script(const QWidget* widget, const QString& raw, const char* what)
    {
        const QString text = Shown(raw);
        if (!m_language.Chinese()) {
            // The language texts are not taken out here, so a Chinese character that stands in the
            // English language files is reported too once a widget shows it.
            const QString rest = Without(text, m_data); // a name may well be Chinese
            if (std::any_of(rest.begin(), rest.end(), IsCjk))
                Miss(widget, text, QString("%1 holds Chinese characters in the English window").arg(what));
            return;
        }
        // Latin words that the Chinese files use themselves are taken out and pass. As in Caption,
        // a miss needs something left over in both orders.
        QString words = LatinWords(Without(Without(text, m_pieces), m_data));
        if (!words.isEmpty())
            words = LatinWords(Without(Without(text, m_data), m_pieces));
        if (!words.isEmpty())
            Miss(widget, text, QString("%1 holds English (\"%2\") in the Chinese window").arg(what, words));
    }

    // Cut: the text needs more room than it has.
    void Room(const QWidget* widget, const QString& text, int needed, int room, const char* what)
    {
        // An exact fit passes: 100 pixels needed in 100 is no miss, 101 is.
        if (needed > room)
            Miss(widget, Shown(text),
                 QString("%1 is cut: it needs %2 pixels, it has %3").arg(what).arg(needed).arg(room));
    }

    // A text its widget shows only in part for a reason of its own (cut by
    // a parent, elided in a cell).
    void Cut(const QWidget* widget, const QString& text, const QString& why) { Miss(widget, Shown(text), why); }

    std::vector<std::string> misses;

private:
    void Miss(const QWidget* widget, const QString& text, const QString& why)
    {
        // One arg call with all three strings leaves a marker such as "%3" inside a widget's text
        // alone; chained calls would fill it with the next value.
        misses.push_back(QString("%1: \"%2\": %3").arg(Describe(widget), text, why).toStdString());
    }

    const CLanguageTextSet& m_language;
    std::vector<QString> m_pieces;
    std::vector<QString> m_data;
};

// Measures line by line, because horizontalAdvance treats its text as a single line.
int LongestLine(const QFontMetrics& metrics, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split('\n'))
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

void CheckLabel(CChecker& c, const QLabel* label)
{
    // Tags of rich text would be read as words and measured as if they were shown, so such labels
    // are passed over.
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        return;
    const QString text = Shown(label->text());
    c.Caption(label, label->text(), "the label");
    const QRect room = label->contentsRect();
    const QFontMetrics metrics(label->font());
    if (label->wordWrap()) {
        // The frame's share, label height less contents height, comes off before the comparison. A
        // label 50 high with contents of 46 and a heightForWidth of 54 needs 54 - 4 = 50, so it is
        // cut.
        c.Room(label, text, label->heightForWidth(room.width()) - (label->height() - room.height()), room.height(),
               "the wrapped label's height");
    } else {
        c.Room(label, text, LongestLine(metrics, text), room.width(), "the label");
    }
}

void CheckButton(CChecker& c, const QAbstractButton* button)
{
    if (button->text().isEmpty())
        return;
    // An icon-only tool button does not paint its text, so there is nothing to compare or measure.
    if (auto* tool = qobject_cast<const QToolButton*>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    c.Caption(button, button->text(), "the button");
    // The style's own measure of what the button needs for its text.
    const int needed = button->sizeHint().width();
    c.Room(button, button->text(), needed, button->width(), "the button");
}

void CheckGroupBox(CChecker& c, const QGroupBox* box)
{
    if (box->title().isEmpty())
        return;
    c.Caption(box, box->title(), "the group title");
    // A checkable box needs 20 pixels more beside its title: a title 90 wide asks for 110, in a
    // plain box for 90.
    const QFontMetrics metrics(box->font());
    // The title sits on the frame with a little margin at each end.
    c.Room(box, box->title(), LongestLine(metrics, Shown(box->title())) + (box->isCheckable() ? 20 : 0), box->width(),
           "the group title");
}

void CheckHeader(CChecker& c, const QHeaderView* header)
{
    // isVisible is true only when all parents up to the window are shown, while CheckWindowTexts
    // asks isVisibleTo. In a window that was never shown, the headers are therefore passed over.
    if (!header->model() || !header->isVisible())
        return;
    const QFontMetrics metrics(header->font());
    const int count = header->count();
    for (int i = 0; i < count; ++i) {
        if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
            continue;
        const QString text = header->model()->headerData(i, header->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        c.Caption(header, text, "the column title");
        // A section's text has the style's margin on each side.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        c.Room(header, text, LongestLine(metrics, text) + margin, header->sectionSize(i), "the column title");
    }
}

void CheckTabs(CChecker& c, const QTabBar* tabs)
{
    const QFontMetrics metrics(tabs->font());
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        const QString text = tabs->tabText(i);
        c.Caption(tabs, text, "the tab");
        if (tabs->elideMode() == Qt::ElideNone)
            c.Room(tabs, text, LongestLine(metrics, Shown(text)), tabs->tabRect(i).width(), "the tab");
    }
}

void CheckItems(CChecker& c, const QAbstractItemView* view)
{
    // Reads the model and not the view's state, so cells scrolled away or under a collapsed row
    // are checked as well.
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // Top-level rows and the children of each (enough for the windows'
    // lists and trees); the shown texts only.
    std::vector<QModelIndex> parents{QModelIndex()};
    // The invalid index already in the list stands for the top level; children hang from column 0
    // by Qt's convention. Deeper levels are not visited, and each parent gives at most 500 rows.
    for (int row = 0; row < model->rowCount() && row < 500; ++row)
        parents.push_back(model->index(row, 0));
    for (const QModelIndex& parent : parents) {
        for (int row = 0; row < model->rowCount(parent) && row < 500; ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column)
                c.Script(view, model->index(row, column, parent).data(Qt::DisplayRole).toString(), "the cell");
        }
    }
}

// The cells of a tree whose texts are elided in place (a tree without a
// horizontal scroll bar of its own): the text, its check box and its icon
// need more than the cell's room. Top-level rows and their children.
void CheckTreeCells(CChecker& c, const QTreeView* tree)
{
    const QAbstractItemModel* model = tree->model();
    if (!model || tree->textElideMode() == Qt::ElideNone)
        return;
    const QFontMetrics metrics(tree->font());
    const int check = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tree) + 4;
    // Room at both ends of the text: a style margin of 2 gives 2 * (2 + 1) = 6.
    const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    std::vector<QModelIndex> parents{QModelIndex()};
    for (int row = 0; row < model->rowCount() && row < 500; ++row)
        parents.push_back(model->index(row, 0));
    for (const QModelIndex& parent : parents) {
        // Children of a collapsed row are not on show. The invalid index of the top level has no
        // expanded state and must get through.
        if (parent.isValid() && !tree->isExpanded(parent))
            continue;
        for (int row = 0; row < model->rowCount(parent) && row < 500; ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QRect rect = tree->visualRect(index);
                const QString text = index.data(Qt::DisplayRole).toString();
                // Only cells at least partly inside the viewport are measured, so the result
                // depends on how far the tree is scrolled.
                if (rect.isEmpty() || text.isEmpty() || !tree->viewport()->rect().intersects(rect))
                    continue;
                // Example: text 80, margin 6, an indicator of 13 + 4 and an icon of 16 + 4 need
                // 123 pixels, so a cell of 120 is cut.
                int needed = metrics.horizontalAdvance(text) + margin;
                if (index.data(Qt::CheckStateRole).isValid())
                    needed += check;
                if (!index.data(Qt::DecorationRole).isNull())
                    needed += tree->iconSize().isValid() ? tree->iconSize().width() + 4 : 20;
                if (needed > rect.width())
                    c.Cut(tree, text,
                          QString("the cell is cut: it needs %1 pixels, it has %2").arg(needed).arg(rect.width()));
            }
        }
    }
}

// A widget its parents show only in part: its rectangle in the window, cut
// down to each parent's, is smaller than the widget. What a scroll area
// holds scrolls, and is left alone.
void CheckNotCutByParents(CChecker& c, const QWidget* root, const QWidget* widget, const QString& text)
{
    if (widget == root)
        return;
    // All rectangles are in root's coordinates, so parents at different depths compare directly.
    // mapTo needs root to be an ancestor of the widget, which holds for the children
    // CheckWindowTexts collects.
    const QRect whole(widget->mapTo(root, QPoint(0, 0)), widget->size());
    QRect visible = whole;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent))
            return;
        visible &= parent == root ? root->rect() : QRect(parent->mapTo(root, QPoint(0, 0)), parent->size());
        // The nearest parent that takes something off is named and ends the search. A widget 40
        // wide at x = 90 in a parent 100 wide shows 10 of its 40 pixels.
        if (visible != whole) {
            c.Cut(widget, text,
                  QString("the widget is cut by %1: %2x%3 of its %4x%5 pixels show")
                      .arg(Describe(parent))
                      .arg(std::max(0, visible.width()))
                      .arg(std::max(0, visible.height()))
                      .arg(whole.width())
                      .arg(whole.height()));
            return;
        }
        if (parent == root)
            return;
    }
}

} // namespace

CLanguageTextSet::CLanguageTextSet(const std::string& folder)
{
    AddFolder(folder);
}

// May be called for several folders: the texts add up, duplicates merge, and the sorted list is
// rebuilt from all of them. A folder named "chinese" in any letter case turns the whole set
// Chinese, and a later folder does not turn it back. A file that does not open is skipped.
void CLanguageTextSet::AddFolder(const std::string& folder)
{
    const QDir dir(QString::fromStdString(folder));
    if (dir.dirName().compare(QStringLiteral("chinese"), Qt::CaseInsensitive) == 0)
        m_chinese = true;
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).remove('\r');
            const int equals = line.indexOf('=');
            // Only the first equals sign splits the line, so "12=a=b" gives the text "a=b". The
            // part before it must be a whole number.
            if (equals <= 0 || line.startsWith('#'))
                continue;
            bool number = false;
            line.left(equals).toInt(&number);
            if (!number)
                continue;
            const QString text = Unescape(line.mid(equals + 1));
            // A text used as a format counts by its fixed parts.
            for (const QString& part : text.split(QRegularExpression(QStringLiteral("%[-+ #0-9.]*[a-zA-Z]|%[0-9]")))) {
                const QString trimmed = part.trimmed();
                if (!trimmed.isEmpty())
                    m_texts.insert(trimmed);
            }
        }
    }
    m_byLength.assign(m_texts.begin(), m_texts.end());
    // Equal lengths are ordered by their text, which makes the order the same on each run.
    std::sort(m_byLength.begin(), m_byLength.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
}

std::vector<std::string> CheckWindowTexts(const QWidget* root, const CLanguageTextSet& language,
                                          const QStringList& data)
{
    // An empty language set is not refused: captions with letters then become misses unless the
    // data covers them.
    CChecker c(language, data);
    // A missing window counts as a miss, so a test that expects none fails instead of passing with
    // nothing checked.
    if (!root)
        return {"no window"};
    if (root->isWindow() && !root->windowTitle().isEmpty())
        c.Caption(root, root->windowTitle(), "the window title");
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<const QWidget*>())
        widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        // Visibility is judged relative to root, so root itself need not be on screen.
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (auto* label = qobject_cast<const QLabel*>(widget))
            CheckNotCutByParents(c, root, widget, label->text());
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            CheckNotCutByParents(c, root, widget, button->text());
        else if (auto* box = qobject_cast<const QGroupBox*>(widget))
            CheckNotCutByParents(c, root, widget, box->title());
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
                 qobject_cast<const QAbstractItemView*>(widget))
            CheckNotCutByParents(c, root, widget, QString());
        // Stands apart from the chain below, which sends the same tree to CheckItems: here its
        // cells' room is checked, there their script.
        if (auto* tree = qobject_cast<const QTreeView*>(widget))
            CheckTreeCells(c, tree);
        // The order matters: a QHeaderView is also a QAbstractItemView, so it has to be tested
        // first, or its titles would be checked as cells and not as captions.
        if (auto* label = qobject_cast<const QLabel*>(widget))
            CheckLabel(c, label);
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            CheckButton(c, button);
        else if (auto* box = qobject_cast<const QGroupBox*>(widget))
            CheckGroupBox(c, box);
        else if (auto* header = qobject_cast<const QHeaderView*>(widget))
            CheckHeader(c, header);
        else if (auto* tabs = qobject_cast<const QTabBar*>(widget))
            CheckTabs(c, tabs);
        else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            c.Script(edit, edit->text(), "the edit");
            // A read-only field shows a value the operator cannot scroll
            // through by typing: all of it, inside its frame and margins.
            if (edit->isReadOnly() && !edit->text().isEmpty() && edit->echoMode() == QLineEdit::Normal)
                c.Room(edit, edit->text(), QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 8,
                       edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right(),
                       "the read-only field");
        } else if (auto* text = qobject_cast<const QTextEdit*>(widget))
            c.Script(text, text->toPlainText(), "the text");
        else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // Goes through all choices, not just the current one. They get the script check alone
            // and need not come from the language files.
            for (int i = 0; i < combo->count(); ++i)
                c.Script(combo, combo->itemText(i), "the choice");
        } else if (auto* view = qobject_cast<const QAbstractItemView*>(widget))
            CheckItems(c, view);
    }
    return c.misses;
}

std::string JoinMisses(const std::vector<std::string>& misses)
{
    // Each miss begins with a line break and an indent, so the list stands below the test's own
    // message; without misses the result is empty.
    std::string out;
    for (const std::string& miss : misses)
        out += "\n  " + miss;
    return out;
}
