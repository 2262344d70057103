/*
 * Adapts a live QObject tree to TTranslatable so the language-file translator can set texts and
 * lists by name. Caption, Hint and Text are mapped by widget class. Items and Lines are lists, and
 * any other name matches a writable Qt property ignoring case. Components are found by objectName
 * among all descendants, and each adapter handed out is owned by fComponents. TranslateWindow runs
 * a whole translation and shows any EAppError instead of letting it escape.
 */
#include "uWinTranslate.h"

#include "AppError.h"
#include "uWinDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

bool same(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The Qt property that a translation file's property name stands for on this object.
QByteArray qtPropertyFor(const QObject *o, const QString &name)
{
    // When the class fits no branch, the result is empty, with no fall-through to the generic
    // search below. A Caption on a top-level widget of any other class becomes its window title.
    if (same(name, "Caption")) {
        if (qobject_cast<const QAction *>(o) || qobject_cast<const QAbstractButton *>(o) ||
            qobject_cast<const QLabel *>(o))
            return "text";
        if (qobject_cast<const QMenu *>(o) || qobject_cast<const QGroupBox *>(o))
            return "title";
        if (auto w = qobject_cast<const QWidget *>(o); w && w->isWindow())
            return "windowTitle";
        return QByteArray();
    }
    if (same(name, "Hint"))
        return (qobject_cast<const QAction *>(o) || qobject_cast<const QWidget *>(o)) ? "toolTip"
                                                                                     : QByteArray();
    if (same(name, "Text")) {
        if (qobject_cast<const QLineEdit *>(o) || qobject_cast<const QLabel *>(o) ||
            qobject_cast<const QAbstractButton *>(o) || qobject_cast<const QAction *>(o))
            return "text";
        if (qobject_cast<const QPlainTextEdit *>(o))
            return "plainText";
        return QByteArray();
    }
    // Any other name takes the first writable Qt property matching it ignoring case. For example,
    // "Enabled" gives "enabled", and the Qt spelling is returned so setProperty finds it.
    const QMetaObject *mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (p.isWritable() && name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0)
            return p.name();
    }
    return QByteArray();
}

bool isListProperty(const QObject *o, const QString &name)
{
    return (same(name, "Items") && (qobject_cast<const QComboBox *>(o) || qobject_cast<const QListWidget *>(o))) ||
           (same(name, "Lines") && qobject_cast<const QPlainTextEdit *>(o));
}

} // namespace

TObjectTranslatable::TObjectTranslatable(QObject *object, QString unitName)
    : fObject(object), fUnitName(std::move(unitName))
{
}

QString TObjectTranslatable::componentName() const { return fObject ? fObject->objectName() : QString(); }

TTranslatable *TObjectTranslatable::findComponent(const QString &name)
{
    // An empty name is refused because unnamed children would otherwise match it. The first match
    // in the recursive search wins. Each call adds a new adapter that lives until this adapter is
    // destroyed.
    if (!fObject || name.isEmpty())
        return nullptr;
    for (QObject *child : fObject->findChildren<QObject *>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            fComponents.push_back(std::make_unique<TObjectTranslatable>(child));
            return fComponents.back().get();
        }
    }
    return nullptr;
}

TPropertyKind TObjectTranslatable::propertyKind(const QString &name) const
{
    if (!fObject || name.isEmpty())
        return TPropertyKind::pkNone;
    // Items and Lines are checked first because neither is a Qt property. Other kinds come from
    // the mapped property's type: toolTip, a QString, is text, while a bool such as enabled is
    // pkOther.
    if (isListProperty(fObject, name))
        return TPropertyKind::pkList;
    const QByteArray prop = qtPropertyFor(fObject, name);
    if (prop.isEmpty())
        return TPropertyKind::pkNone;
    const QMetaObject *mo = fObject->metaObject();
    const QMetaProperty p = mo->property(mo->indexOfProperty(prop.constData()));
    switch (p.metaType().id()) {
    case QMetaType::Int: return TPropertyKind::pkInteger;
    case QMetaType::QString: return TPropertyKind::pkText;
    case QMetaType::QStringList: return TPropertyKind::pkList;
    default: return TPropertyKind::pkOther;
    }
}

void TObjectTranslatable::setIntegerProperty(const QString &name, int value)
{
    if (fObject)
        fObject->setProperty(qtPropertyFor(fObject, name).constData(), value);
}

void TObjectTranslatable::setTextProperty(const QString &name, const QString &value)
{
    if (!fObject)
        return;
    QString text = value;
    // Windows line ends from the language file become single line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    fObject->setProperty(qtPropertyFor(fObject, name).constData(), text);
    // A hint shows in the status bar as well as in the tool tip.
    if (same(name, "Hint")) {
        if (auto *a = qobject_cast<QAction *>(fObject.data()))
            a->setStatusTip(text);
    }
}

void TObjectTranslatable::setListProperty(const QString &name, const QStringList &value)
{
    if (!fObject)
        return;
    if (auto *c = qobject_cast<QComboBox *>(fObject.data())) {
        // Existing entries are renamed in place, extra ones appended and surplus ones removed from
        // the end. The old selection is then clamped: index 4 with three new items selects 2, and
        // an empty list gives -1.
        const int current = c->currentIndex();
        for (int i = 0; i < value.size(); ++i) {
            if (i < c->count())
                c->setItemText(i, value[i]);
            else
                c->addItem(value[i]);
        }
        while (c->count() > value.size())
            c->removeItem(c->count() - 1);
        c->setCurrentIndex(qMin(current, c->count() - 1));
    } else if (auto *l = qobject_cast<QListWidget *>(fObject.data())) {
        // The list widget is rebuilt instead, so its selection is lost.
        l->clear();
        l->addItems(value);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(fObject.data())) {
        p->setPlainText(value.join(QLatin1Char('\n')));
    } else {
        fObject->setProperty(qtPropertyFor(fObject, name).constData(), value);
    }
}

void TranslateWindow(QObject *window, const QString &unitName)
{
    // The adapter and every component adapter it creates live only for this call.
    TObjectTranslatable adapter(window, unitName);
    try {
        // No file name is passed, so the unit name selects the language file. On an error, the box
        // is parented to window only when it is a widget.
        TranslateForm(adapter);
    } catch (const EAppError &e) {
        ShowError(qobject_cast<QWidget *>(window), e);
    }
}
