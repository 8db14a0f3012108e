/*
 * Replaces the numeric ids that a window's widgets carry with texts from a table compiled into the
 * program. The table is parsed from a resource on the first lookup and kept for the life of the
 * process. The pass over a window sorts the widgets by kind, takes the id from the place where
 * that kind keeps it, parses it and looks it up. Every stage hands back nullopt when it has
 * nothing, and the widget then keeps the text it had.
 */
#include "StringTable.h"

#include "WizardLook.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>

namespace tarvelin {

namespace {

// Takes each backslash together with the character after it. An unknown escape yields that
// character alone, so a doubled backslash gives one; a lone backslash at the very end is kept.
QString Unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else
            out += next;
    }
    return out;
}

// When the resource cannot be opened the table stays empty, so no lookup finds an entry.
QHash<int, QString> LoadTable() {
    QHash<int, QString> table;
    EnsureWizardResources();
    QFile file(QStringLiteral(":/tarvelin/stringtable.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString all = QString::fromUtf8(file.readAll());
    // The pieces are views into `all`, which has to outlive the loop. Splitting comes before
    // unescaping, so an escaped line feed does not end an entry.
    for (const QStringView line : QStringView(all).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto tab = line.indexOf(u'\t');
        bool ok = false;
        // A line with no tab, or with nothing before it, leaves `ok` false and is skipped. For an
        // id that occurs twice the later line wins.
        const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (ok)
            table.insert(id, Unescape(line.mid(tab + 1)));
    }
    return table;
}

const QHash<int, QString>& Table() {
    static const QHash<int, QString> table = LoadTable();
    return table;
}

std::optional<QString> EntryForText(const QString& text) {
    if (const auto id = ReadNumericId(text))
        return StringTableEntry(*id);
    return std::nullopt;
}

std::optional<QString> CaptionForText(const QString& text) {
    if (const auto id = ReadNumericId(text))
        return ReadStringTableText(*id);
    return std::nullopt;
}

QString TagOf(const QObject& object) {
    return object.property(kTagProperty).toString();
}

// An action's own text holds the id and is overwritten by the entry, whereas a tab's data keeps
// its id.
void ApplyToMenuActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (const auto text = EntryForText(action->text()))
            action->setText(*text);
    }
}

void ApplyToTabBar(QTabBar& tabs) {
    for (int i = 0; i < tabs.count(); ++i) {
        if (const auto text = EntryForText(tabs.tabData(i).toString()))
            tabs.setTabText(i, *text);
        if (const auto tip = EntryForText(tabs.tabToolTip(i)))
            tabs.setTabToolTip(i, *tip);
    }
}

void ApplyToToolBar(QToolBar& bar) {
    for (QAction* action : bar.actions()) {
        if (const auto tip = EntryForText(TagOf(*action)))
            action->setToolTip(*tip);
    }
}

void ApplyToHeaders(QTreeWidget& list) {
    QTreeWidgetItem* header = list.headerItem();
    for (int column = 0; header != nullptr && column < list.columnCount(); ++column) {
        if (const auto text = EntryForText(header->data(column, kHeaderTagRole).toString()))
            header->setText(column, *text);
    }
}

// The caption of a control that has one; false for controls without a caption (images, panels, text boxes).
bool SetCaption(QWidget& control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
        return true;
    }
    if (auto* frame = qobject_cast<QGroupBox*>(&control)) {
        frame->setTitle(text);
        return true;
    }
    return false;
}

// Only the caption is joined with its continuation entries; a tooltip takes a single entry, with
// any trailing "_" left in.
void ApplyToControl(QWidget& control) {
    if (const auto caption = CaptionForText(TagOf(control)))
        SetCaption(control, *caption);
    if (const auto tip = EntryForText(control.toolTip()))
        control.setToolTip(*tip);
}

} // namespace

std::optional<QString> StringTableEntry(int id) {
    const auto& table = Table();
    const auto found = table.constFind(id);
    if (found == table.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> ReadStringTableText(int id) {
    QString result;
    for (;;) {
        // Checked again for each continuation, so a chain that runs past 32767 gives nullopt. So
        // does a missing next entry: the part gathered so far is dropped. With 10 = "ab_" and 11 =
        // "cd", id 10 gives "abcd".
        if (id < -32768 || id > 32767)
            return std::nullopt;
        const auto text = StringTableEntry(id);
        if (!text)
            return std::nullopt;
        if (!text->endsWith(u'_'))
            return result + *text;
        result += text->chopped(1);
        ++id;
    }
}

std::optional<std::int16_t> ReadNumericId(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Plain decimal notation only: an optional sign, digits, and at most one decimal point with digits around it.
    qsizetype i = 0;
    if (trimmed[0] == u'+' || trimmed[0] == u'-')
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Turns away a bare sign or point.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode sends halves to the even number
    // Tested after rounding and before the cast, which is undefined for a value that does not fit:
    // "32767.4" passes as 32767, "32767.5" becomes 32768 and is refused.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

void ApplyStringTableCaptions(QWidget& window) {
    if (const auto title = EntryForText(TagOf(window)))
        window.setWindowTitle(*title);
    // The search is recursive but leaves out `window` itself, hence the separate title step.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (qobject_cast<QMenu*>(control) != nullptr || qobject_cast<QMenuBar*>(control) != nullptr) {
            ApplyToMenuActions(control->actions());
        } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
            ApplyToTabBar(*tabs);
        } else if (auto* bar = qobject_cast<QToolBar*>(control)) {
            ApplyToToolBar(*bar);
        } else if (auto* list = qobject_cast<QTreeWidget*>(control)) {
            ApplyToHeaders(*list);
        } else {
            ApplyToControl(*control);
        }
    }
}

} // namespace tarvelin
