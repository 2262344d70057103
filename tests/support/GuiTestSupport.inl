#pragma once
#include <QObject>
#include <gtest/gtest.h>

namespace testsupport {
template <typename T> T *child(QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << "no child named " << name.toStdString();
    return found;
}
} // namespace testsupport
