#pragma once
// aapt files density-qualified resources under folders such as
// "drawable-mdpi-v4", while the package build writes the author's pictures to
// "res/drawable-mdpi/". These rename the paths in resources.arsc to match.
#include <QByteArray>

// Returns resources.arsc with every "res/<folder>-v4/" path written as
// "res/<folder>/". Throws std::runtime_error for a file it cannot read.
QByteArray dropImplicitV4(const QByteArray &arsc);
