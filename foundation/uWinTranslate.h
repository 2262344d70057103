#pragma once
// Window translation over real widgets: components are found by object name
// and the usual property names (Caption, Hint, Text, Items, Lines) map onto
// Qt's own properties; any other Qt property is reachable by its name.
#include "uLanguage.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class TObjectTranslatable : public TTranslatable {
public:
    explicit TObjectTranslatable(QObject *object, QString unitName = QString());
    QString componentName() const override;
    QString unitName() const override { return fUnitName; }
    TTranslatable *findComponent(const QString &name) override;
    TPropertyKind propertyKind(const QString &name) const override;
    void setIntegerProperty(const QString &name, int value) override;
    void setTextProperty(const QString &name, const QString &value) override;
    void setListProperty(const QString &name, const QStringList &value) override;

private:
    QPointer<QObject> fObject;
    QString fUnitName;
    std::vector<std::unique_ptr<TObjectTranslatable>> fComponents;
};

// Applies the window's language file (program folder + "Language/" + unitName + ".lng").
// A whole-number value that is not a number is reported through the general error
// handler; the lines after it are not applied.
void TranslateWindow(QObject *window, const QString &unitName);
